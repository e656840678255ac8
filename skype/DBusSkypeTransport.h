#pragma once

#include "skype/SkypeTransport.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <mutex>

class QDBusServiceWatcher;

// The Skype desktop API on the session bus. Skype owns the name com.Skype.API and offers
// Invoke(command) -> reply on /com/Skype; the program offers Notify(text) on /com/Skype/Client.
//
// Attaching: discover() sends "NAME Tallowin Skype Recorder" without waiting. "OK" attaches the
// program, and the unique bus name that answered becomes Skype's API window: only its texts
// are taken. "ERROR 68" is a refusal; any other answer means "wait". Skype (re)appearing on the
// bus, or a client without a logged-in user reporting that one logged in, announces that the
// API is available. Skype may hold the NAME answer back until its user has allowed the program;
// the program waits for it as long as it takes, asking again whenever a wait times out.
//
// Order: Skype's texts are handled in the order Skype sent them. An answer comes back as the
// reply to Invoke, a notification as a call of Notify; Skype sends both on its one connection,
// and the bus hands them to the program's connection in that order. Qt's D-Bus thread reads them
// one by one and, for each, posts an event to this object's thread (the user-interface thread):
// the reply because the Invoke's DBusSkypeCall lives there (and is set up before the call goes
// out, so no reply can come before it), the Notify because this object lives there. Events
// posted from one thread to another run in the order they were posted, so an answer is handled
// before any notification Skype sent after answering, and after every one it sent before. The
// sender thread only waits for the outcome: it never hands texts over itself.
//
// A slow answer: the sender thread waits for it at most AnswerTimeoutMs, then counts the command
// as unanswered (never sending it again) and lets the next one go. The call itself stays open,
// so an answer that comes later is still handed over when it comes, in its place.
class DBusSkypeTransport : public QObject, public SkypeTransport, protected QDBusContext {
    Q_OBJECT

public:
    // How long the sender thread waits for an answer to a command before the command counts as
    // unanswered (and the next one goes); the queue waits that long behind a slow Skype. The
    // answer itself is taken whenever it comes.
    static constexpr int AnswerTimeoutMs = 2 * 60 * 1000;
    // How long a NAME answer is waited for before the program asks again.
    static constexpr int NameTimeoutMs = 10 * 60 * 1000;

    explicit DBusSkypeTransport(const QDBusConnection& bus = QDBusConnection::sessionBus());
    ~DBusSkypeTransport() override;

    bool open(Listener* listener) override;
    void close() override;
    void discover() override;
    Delivery deliver(const QByteArray& utf8) override;

    // Shorter waits, for trials of a slow Skype.
    void setTimeouts(int answerMs, int nameMs);

public slots:
    // Called by Skype over the bus.
    Q_SCRIPTABLE void Notify(const QString& text);

private:
    void askName();
    void forgetName();
    void onNameAnswer(const QDBusMessage& reply);
    void onNameError(const QDBusError& error);
    void onCommandAnswer(quint64 command, const QDBusMessage& reply);
    void onCommandError(quint64 command, const QDBusError& error);
    void nameAnswered(const QString& skype, const QString& answer);
    void finishDelivery(quint64 command, Delivery outcome);
    void onOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);
    void receive(const QString& sender, const QString& text);
    QString skypeWindow() const;
    void setSkypeWindow(const QString& uniqueName);

    QDBusConnection m_bus;
    Listener* m_listener = nullptr;
    QDBusServiceWatcher* m_ownerWatcher = nullptr;
    // Skype's API window: the unique bus name that accepted the program. Read by the sender thread.
    mutable std::mutex m_windowMutex;
    QString m_skypeWindow;
    // A client that has no user logged in; its report of a login announces the API.
    QString m_loggedOutSkype;
    // One NAME is out at a time; a discover meanwhile asks again once it is answered, unless
    // that answer attached or refused the program. Each NAME has its number: only the end of
    // the latest one counts (one asked of a former owner of Skype's API is forgotten).
    bool m_nameOut = false;
    bool m_askAgain = false;
    quint64 m_lastName = 0;
    QElapsedTimer m_nameAsked;

    std::atomic<int> m_answerTimeoutMs{AnswerTimeoutMs};
    int m_nameTimeoutMs = NameTimeoutMs;

    // The command the sender thread waits for: one at a time, known by its number.
    enum class Outcome { None, Waiting, Done };
    std::mutex m_deliveryMutex;
    std::condition_variable m_deliveryDone;
    Outcome m_outcome = Outcome::None;
    quint64 m_lastCommand = 0;
    Delivery m_delivery = Delivery::NotDelivered;
    bool m_closed = true;
};
