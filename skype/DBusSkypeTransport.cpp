#include "skype/DBusSkypeTransport.h"

#include "platform/ProductName.h"
#include "skype/DBusSkypeCall.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QStringList>

#include <chrono>

namespace {
const QString skypeService = QStringLiteral("com.Skype.API");
const QString skypePath = QStringLiteral("/com/Skype");
const QString skypeInterface = QStringLiteral("com.Skype.API");
const QString clientPath = QStringLiteral("/com/Skype/Client");
const QString clientInterface = QStringLiteral("com.Skype.API.Client");
const QString nameCommand = QStringLiteral("NAME ") + productName();

enum class Connection { Unknown, LoggedOut, LoggedIn };

// What a "CONNSTATUS word" text says about the client's user.
Connection connectionIn(const QString& text)
{
    const QStringList words = text.simplified().split(QLatin1Char(' '));
    if (words.size() != 2 || words[0].compare(QLatin1String("CONNSTATUS"), Qt::CaseInsensitive) != 0)
        return Connection::Unknown;
    const QString state = words[1].toUpper();
    if (state == QLatin1String("OFFLINE") || state == QLatin1String("LOGGEDOUT"))
        return Connection::LoggedOut;
    return Connection::LoggedIn;
}

QDBusMessage invokeCall(const QString& destination, const QString& command)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(destination, skypePath, skypeInterface, QStringLiteral("Invoke"));
    call << command;
    call.setAutoStartService(false);
    return call;
}

// No answer came: Skype did not answer in time, or left without answering.
bool noAnswer(const QDBusError& error)
{
    const QDBusError::ErrorType type = error.type();
    return type == QDBusError::NoReply || type == QDBusError::Timeout || type == QDBusError::TimedOut;
}

// The call may have reached Skype, which did not answer (or the program's own bus connection
// broke while it waited): Skype may have acted on it.
bool mayHaveReachedSkype(const QDBusError& error)
{
    return noAnswer(error) || error.type() == QDBusError::Disconnected;
}
} // namespace

DBusSkypeTransport::DBusSkypeTransport(const QDBusConnection& bus) : m_bus(bus) {}

DBusSkypeTransport::~DBusSkypeTransport()
{
    close();
    DBusSkypeCall::dropCallsOf(this);
}

bool DBusSkypeTransport::open(Listener* listener)
{
    if (!m_bus.isConnected())
        return false;
    if (!m_bus.registerObject(clientPath, clientInterface, this, QDBusConnection::ExportScriptableSlots))
        return false;
    m_ownerWatcher = new QDBusServiceWatcher(skypeService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_ownerWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &DBusSkypeTransport::onOwnerChanged);
    m_listener = listener;
    std::lock_guard lock(m_deliveryMutex);
    m_closed = false;
    return true;
}

// Nothing here waits for the bus: answers still on their way find no listener, and a sender
// thread waiting for one is let go at once.
void DBusSkypeTransport::close()
{
    {
        std::lock_guard lock(m_deliveryMutex);
        m_closed = true;
    }
    m_deliveryDone.notify_all();
    if (!m_listener)
        return;
    m_listener = nullptr;
    m_bus.unregisterObject(clientPath);
    delete m_ownerWatcher;
    m_ownerWatcher = nullptr;
    setSkypeWindow({});
    m_loggedOutSkype.clear();
    forgetName();
    m_askAgain = false;
}

void DBusSkypeTransport::setTimeouts(int answerMs, int nameMs)
{
    m_answerTimeoutMs.store(answerMs);
    m_nameTimeoutMs = nameMs;
}

void DBusSkypeTransport::discover()
{
    if (!m_listener)
        return;
    if (m_nameOut) {
        m_askAgain = true;
        return;
    }
    askName();
}

void DBusSkypeTransport::askName()
{
    m_nameOut = true;
    m_askAgain = false;
    m_nameAsked.start();
    const quint64 name = ++m_lastName;
    const auto answered = [this, name](const QDBusMessage& reply) {
        if (name == m_lastName)
            onNameAnswer(reply);
    };
    const auto failed = [this, name](const QDBusError& error) {
        if (name == m_lastName)
            onNameError(error);
    };
    if (!DBusSkypeCall::send(m_bus, invokeCall(skypeService, nameCommand), m_nameTimeoutMs, this, answered, failed))
        m_nameOut = false;
}

// The NAME still out no longer counts: its answer or error, whenever it comes, is let go.
void DBusSkypeTransport::forgetName()
{
    ++m_lastName;
    m_nameOut = false;
}

void DBusSkypeTransport::onNameAnswer(const QDBusMessage& reply)
{
    m_nameOut = false;
    if (!m_listener)
        return;
    const QString answer = reply.arguments().value(0).toString().trimmed();
    nameAnswered(reply.service(), answer);
    // Asked again meanwhile (Skype announced its API while this NAME was out): an answer that
    // only says "wait" may be older than the announcement, so the question is put again.
    if (m_listener && m_askAgain && !m_nameOut)
        askName();
}

void DBusSkypeTransport::nameAnswered(const QString& skype, const QString& answer)
{
    if (answer == QLatin1String("OK")) {
        m_askAgain = false;
        setSkypeWindow(skype);
        m_loggedOutSkype.clear();
        m_listener->onAttachStatus(SKYPE_ATTACH_SUCCESS);
    } else if (answer == QLatin1String("ERROR 68")) {
        m_askAgain = false;
        m_listener->onAttachStatus(SKYPE_ATTACH_REFUSED);
    } else {
        m_loggedOutSkype = skype;
        const bool noUser = connectionIn(answer) == Connection::LoggedOut;
        m_listener->onAttachStatus(noUser ? SKYPE_ATTACH_NOT_AVAILABLE : SKYPE_ATTACH_PENDING_AUTHORIZATION);
    }
}

// No Skype on the bus: nothing happens until it announces itself (or a discover came meanwhile).
// No answer in time: Skype's user has not decided yet, so the program asks again; a Skype that
// left without answering is found again when a client takes the name. (Only a wait that really
// lasted is followed by another: an error that comes at once is never asked into a loop.)
void DBusSkypeTransport::onNameError(const QDBusError& error)
{
    m_nameOut = false;
    if (!m_listener)
        return;
    const bool timedOut = noAnswer(error) && m_nameAsked.elapsed() >= m_nameTimeoutMs / 2;
    if (m_askAgain || timedOut)
        askName();
}

void DBusSkypeTransport::onOwnerChanged(const QString&, const QString& oldOwner, const QString& newOwner)
{
    if (!m_listener)
        return;
    if (oldOwner == m_loggedOutSkype)
        m_loggedOutSkype.clear();
    if (!oldOwner.isEmpty() && oldOwner == skypeWindow()) {
        setSkypeWindow({});
        m_listener->onApiWindowGone();
    }
    // A NAME still out went to the former owner: it may never be answered, and an answer would
    // come from a client that no longer owns the API. It no longer counts, and a new owner is
    // asked afresh. (With no former owner it went nowhere, and its error asks again.)
    if (!oldOwner.isEmpty())
        forgetName();
    if (m_listener && !newOwner.isEmpty())
        m_listener->onAttachStatus(SKYPE_ATTACH_API_AVAILABLE);
}

void DBusSkypeTransport::Notify(const QString& text)
{
    receive(message().service(), text);
}

// Runs on the sender thread. The answer itself is handed over on the user-interface thread by
// onCommandAnswer (see the class comment for the order); here the thread only waits for the
// outcome, at most AnswerTimeoutMs, or until the transport closes. The call stays open after
// that: a late answer is still handed over, but no longer ends this wait or another one.
SkypeTransport::Delivery DBusSkypeTransport::deliver(const QByteArray& utf8)
{
    const QString skype = skypeWindow();
    if (skype.isEmpty())
        return Delivery::NotDelivered;
    std::unique_lock lock(m_deliveryMutex);
    if (m_closed)
        return Delivery::NotDelivered;
    const quint64 command = ++m_lastCommand;
    m_outcome = Outcome::Waiting;
    lock.unlock();
    const bool sent = DBusSkypeCall::send(
        m_bus, invokeCall(skype, QString::fromUtf8(utf8)), DBusSkypeCall::NoTimeout, this,
        [this, command](const QDBusMessage& reply) { onCommandAnswer(command, reply); },
        [this, command](const QDBusError& error) { onCommandError(command, error); });
    lock.lock();
    if (!sent) {
        m_outcome = Outcome::None;
        return Delivery::NotDelivered;
    }
    m_deliveryDone.wait_for(lock, std::chrono::milliseconds(m_answerTimeoutMs.load()),
                            [this] { return m_outcome == Outcome::Done || m_closed; });
    const Delivery delivery = m_outcome == Outcome::Done ? m_delivery : Delivery::Unanswered;
    m_outcome = Outcome::None;
    return delivery;
}

// On this API the answer to a command comes back as the call's reply; it is handled like any
// notification, here on the user-interface thread, in its place among Skype's texts, even when
// the sender thread has stopped waiting for it.
void DBusSkypeTransport::onCommandAnswer(quint64 command, const QDBusMessage& reply)
{
    receive(reply.service(), reply.arguments().value(0).toString());
    finishDelivery(command, Delivery::Delivered);
}

void DBusSkypeTransport::onCommandError(quint64 command, const QDBusError& error)
{
    finishDelivery(command, mayHaveReachedSkype(error) ? Delivery::Unanswered : Delivery::NotDelivered);
}

void DBusSkypeTransport::finishDelivery(quint64 command, Delivery outcome)
{
    {
        std::lock_guard lock(m_deliveryMutex);
        if (m_outcome != Outcome::Waiting || command != m_lastCommand)
            return; // the sender stopped waiting for this command (it took too long, or the transport closed)
        m_outcome = Outcome::Done;
        m_delivery = outcome;
    }
    m_deliveryDone.notify_all();
}

void DBusSkypeTransport::receive(const QString& sender, const QString& text)
{
    if (!m_listener || sender.isEmpty())
        return;
    const Connection connection = connectionIn(text);
    if (sender == skypeWindow()) {
        m_listener->onText(text);
        if (connection == Connection::LoggedOut)
            m_loggedOutSkype = sender;
    }
    if (m_listener && sender == m_loggedOutSkype && connection == Connection::LoggedIn) {
        m_loggedOutSkype.clear();
        m_listener->onAttachStatus(SKYPE_ATTACH_API_AVAILABLE);
    }
}

QString DBusSkypeTransport::skypeWindow() const
{
    std::lock_guard lock(m_windowMutex);
    return m_skypeWindow;
}

void DBusSkypeTransport::setSkypeWindow(const QString& uniqueName)
{
    std::lock_guard lock(m_windowMutex);
    m_skypeWindow = uniqueName;
}
