#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// The question whether a call with a contact whose rule says "ask" is to be recorded. It never
// blocks: the main window shows it beside everything else while the call goes on, and answers
// it with answer(). No answer within the timeout counts as Skip. Withdrawn when its call ends
// or a recording starts otherwise. One question at a time; a new one replaces the old.
//
// Used on the user-interface thread only.
class RecordingQuestion : public QObject {
    Q_OBJECT

public:
    static constexpr int DefaultTimeoutMs = 15000;

    explicit RecordingQuestion(QObject* parent = nullptr);

    // "Record the call with <names>?"
    static QString questionText(const QString& names);

    void ask(const QString& callId, const QString& names);
    // Record or Skip. Does nothing when no question is open.
    void answer(bool record);
    void withdraw();

    bool isOpen() const { return !m_callId.isEmpty(); }
    const QString& callId() const { return m_callId; }
    const QString& text() const { return m_text; }
    bool isTimerRunning() const { return m_timer.isActive(); }

    // How long a question waits for its answer; the tests shorten it.
    static void setTimeoutMs(int ms);
    static int timeoutMs();

signals:
    void opened(const QString& text);
    void closed();
    // The user chose Record for the call.
    void recordChosen(const QString& callId);

private:
    void close();

    QTimer m_timer;
    QString m_callId;
    QString m_text;
};
