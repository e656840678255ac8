/*
 * Holds at most one open recording question, its call id and text, until it is answered, withdrawn
 * or timed out. A timeout answers Skip. ask on an open question replaces it without emitting
 * closed.
 */
#include "recording/RecordingQuestion.h"

#include <atomic>

namespace {
// Shared by every instance and atomic, so a test can set it from any thread.
std::atomic<int> questionTimeoutMs{RecordingQuestion::DefaultTimeoutMs};
} // namespace

RecordingQuestion::RecordingQuestion(QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { answer(false); });
}

QString RecordingQuestion::questionText(const QString& names)
{
    return QStringLiteral("Record the call with ") + names + QLatin1Char('?');
}

void RecordingQuestion::ask(const QString& callId, const QString& names)
{
    if (callId.isEmpty())
        return;
    m_callId = callId;
    m_text = questionText(names);
    m_timer.start(timeoutMs());
    emit opened(m_text);
}

void RecordingQuestion::answer(bool record)
{
    if (!isOpen())
        return;
    // Copied before close clears m_callId, so recordChosen carries the answered call's id and
    // follows closed.
    const QString callId = m_callId;
    close();
    if (record)
        emit recordChosen(callId);
}

void RecordingQuestion::withdraw()
{
    if (isOpen())
        close();
}

void RecordingQuestion::close()
{
    m_timer.stop();
    m_callId.clear();
    m_text.clear();
    emit closed();
}

void RecordingQuestion::setTimeoutMs(int ms)
{
    questionTimeoutMs.store(ms > 0 ? ms : DefaultTimeoutMs);
}

int RecordingQuestion::timeoutMs()
{
    return questionTimeoutMs.load();
}
