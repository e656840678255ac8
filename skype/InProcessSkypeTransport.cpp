/*
 * Plays Skype for the link's tests by recording what the link does and replaying the test's
 * choices. open answers as set by setOpenResult, and deliver fails or goes unanswered for counted
 * numbers of calls. The attach, send and loseApiWindow calls reach whichever listener open
 * registered. One mutex guards every field, because the sender thread calls deliver while the test
 * thread reads the counters and the delivered list.
 */
#include "skype/InProcessSkypeTransport.h"

bool InProcessSkypeTransport::open(Listener* listener)
{
    std::lock_guard lock(m_mutex);
    // A refused open leaves the previous listener and open flag as they were.
    if (!m_openResult)
        return false;
    m_listener = listener;
    m_open = true;
    return true;
}

void InProcessSkypeTransport::close()
{
    std::lock_guard lock(m_mutex);
    m_listener = nullptr;
    m_open = false;
}

void InProcessSkypeTransport::discover()
{
    std::lock_guard lock(m_mutex);
    ++m_discovers;
}

SkypeTransport::Delivery InProcessSkypeTransport::deliver(const QByteArray& utf8)
{
    std::lock_guard lock(m_mutex);
    // Counted before the open check, so attempts on a closed transport also show in
    // deliveryAttempts.
    ++m_attempts;
    if (!m_open)
        return Delivery::NotDelivered;
    // Failures are used up before unanswered ones and leave nothing in the delivered list. For
    // example, failDeliveries(1) and leaveUnanswered(1) give NotDelivered, then Unanswered with
    // the text recorded, then Delivered.
    if (m_failures > 0) {
        --m_failures;
        return Delivery::NotDelivered;
    }
    // Recorded before the unanswered check: a command left unanswered still counts as one Skype
    // took.
    m_delivered.append(utf8);
    if (m_unanswered > 0) {
        --m_unanswered;
        return Delivery::Unanswered;
    }
    return Delivery::Delivered;
}

// The listener is called without the lock: the link may deliver from its own thread meanwhile.
void InProcessSkypeTransport::attach(int status)
{
    if (Listener* listener = currentListener())
        listener->onAttachStatus(status);
}

void InProcessSkypeTransport::send(const QString& text)
{
    if (Listener* listener = currentListener())
        listener->onText(text);
}

void InProcessSkypeTransport::loseApiWindow()
{
    if (Listener* listener = currentListener())
        listener->onApiWindowGone();
}

void InProcessSkypeTransport::setOpenResult(bool result)
{
    std::lock_guard lock(m_mutex);
    m_openResult = result;
}

void InProcessSkypeTransport::failDeliveries(int count)
{
    std::lock_guard lock(m_mutex);
    // A new count replaces any count left over rather than adding to it.
    m_failures = count;
}

void InProcessSkypeTransport::leaveUnanswered(int count)
{
    std::lock_guard lock(m_mutex);
    m_unanswered = count;
}

SkypeTransport::Listener* InProcessSkypeTransport::currentListener() const
{
    std::lock_guard lock(m_mutex);
    return m_listener;
}

bool InProcessSkypeTransport::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_open;
}

int InProcessSkypeTransport::discoverCount() const
{
    std::lock_guard lock(m_mutex);
    return m_discovers;
}

int InProcessSkypeTransport::deliveryAttempts() const
{
    std::lock_guard lock(m_mutex);
    return m_attempts;
}

// Copies into a list of its own: the sender thread goes on appending meanwhile.
QByteArrayList InProcessSkypeTransport::delivered() const
{
    std::lock_guard lock(m_mutex);
    QByteArrayList copy;
    copy.reserve(m_delivered.size());
    for (const QByteArray& utf8 : m_delivered)
        copy.append(utf8);
    return copy;
}

QStringList InProcessSkypeTransport::deliveredTexts() const
{
    QStringList texts;
    // Converts a copy taken under the lock, so the UTF-8 decoding runs without holding it.
    const QByteArrayList all = delivered();
    for (const QByteArray& utf8 : all)
        texts.append(QString::fromUtf8(utf8));
    return texts;
}
