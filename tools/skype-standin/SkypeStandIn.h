#pragma once

#include "AudioStreams.h"
#include "StandInCalls.h"
#include "StandInChats.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QHash>
#include <QObject>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>

class QDBusServiceWatcher;
class StandInLog;

// What the stand-in's Skype user looks like to a program.
struct StandInUser {
    QString handle = QStringLiteral("tallowin.tester");
    QString status = QStringLiteral("ONLINE");
    QStringList friends = {QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("carol")};
    QHash<QString, QString> fullNames = {
        {QStringLiteral("tallowin.tester"), QStringLiteral("Tallowin Tester")},
        {QStringLiteral("alice"), QStringLiteral("Alice Archer")},
        {QStringLiteral("bob"), QStringLiteral("Bob Baker")},
        {QStringLiteral("carol"), QStringLiteral("Carol Cooper")},
    };
};

// A Skype desktop client on the session bus: owns com.Skype.API, offers Invoke(command) on
// /com/Skype and sends its notifications to the programs it attached with Notify on
// /com/Skype/Client. Every command it receives is logged.
class SkypeStandIn : public QObject, protected QDBusContext {
    Q_OBJECT

public:
    enum class Access { Accept, Refuse };
    // What a user logging in does first for a program that asked for the API meanwhile: tell it
    // "CONNSTATUS ONLINE" so that it asks again (StatusFirst), or answer its held NAME "OK"
    // first and announce the login after (NameFirst).
    enum class LoginOrder { StatusFirst, NameFirst };

    SkypeStandIn(StandInLog& log, const QDBusConnection& bus = QDBusConnection::sessionBus());

    // Offers the API object; false when the bus is not there.
    bool start();

    // Takes com.Skype.API; with take-over set, also from another client that holds it (which
    // keeps running, and keeps the NAMEs it holds, as a second Skype started beside a first).
    bool acquireName();
    void setTakeOver(bool takeOver) { m_takeOver = takeOver; }
    void releaseName();
    void setAccess(Access access) { m_access = access; }
    // A user logs in: programs that waited for one hear that the API can be used.
    void login(const QString& handle = {});
    // The user logs out: attached programs hear it and have to ask again.
    void logout();
    void setAnswerPings(bool answer) { m_answerPings = answer; }
    void setLoginOrder(LoginOrder order) { m_loginOrder = order; }
    // Answers commands starting with `commandStart` (case ignored; every command when empty)
    // only after `ms` milliseconds. NAME is not delayed by this (see setApprovalDelay).
    void setAnswerDelay(int ms, const QString& commandStart = {});
    // The user takes this long to allow a program that asks for the API for the first time:
    // its NAME is answered only then. Negative: until approve().
    void setApprovalDelay(double seconds) { m_approvalSeconds = seconds; }
    // The user allows the programs waiting for approval: their held NAMEs are answered now.
    void approve();
    void setUserStatus(const QString& status);
    // Items "handle" or "handle=Full Name".
    void setFriends(const QStringList& friends);
    void setFullName(const QString& handle, const QString& name) { m_user.fullNames.insert(handle, name); }
    void setLoggedIn(bool loggedIn) { m_loggedIn = loggedIn; }
    void setUserHandle(const QString& handle) { m_user.handle = handle; }
    // Sends the text to every attached program, without waiting for them.
    void notifyAttached(const QString& text);

    StandInCalls& calls() { return m_calls; }
    AudioStreams& audio() { return m_audio; }
    // How long a call rings and how long it is talked in, when nothing else says.
    void setCallTimes(double ringSeconds, double talkSeconds);
    double ringSeconds() const { return m_ringSeconds; }
    double talkSeconds() const { return m_talkSeconds; }
    // A contact writes to the user: the message is reported as received in the dialog with them.
    void chatFrom(const QString& handle, const QString& text);
    // Skype's main window changes its state (MINIMIZED, NORMAL, HIDDEN, MAXIMIZED).
    void setWindowState(const QString& state);

public slots:
    Q_SCRIPTABLE QString Invoke(const QString& command);

signals:
    void commandReceived(const QString& command);
    // Emitted right after the reply to the command went out, before anything else is sent.
    void answered(const QString& command);

private:
    using Answer = std::function<QString(const QRegularExpressionMatch&)>;
    struct Rule {
        QRegularExpression pattern;
        Answer answer;
    };

    // A NAME whose answer waits for a login or for the user's approval.
    struct HeldName {
        QDBusMessage call;
        QString command;
        bool untilLogin;
    };

    void addRule(const QString& pattern, Answer answer);
    QString answer(const QString& command, const QString& reply, int delayMs);
    void sendReply(const QDBusMessage& call, const QString& command, const QString& reply);
    int answerDelayFor(const QString& command) const;
    QString answerName(const QString& client, const QString& command);
    QString decideName(const QString& client);
    void holdName(const QString& command, bool untilLogin);
    void answerHeldNames(bool untilLogin);
    QString answerCommand(const QString& command);
    void sendNotify(const QString& client, const QString& text);
    void forgetClient(const QString& client);
    void watchClient(const QString& client);
    void addCallRules();
    void addChatRules();
    QString redirectAudio(const QRegularExpressionMatch& match, AudioStreams::Side side);

    StandInLog& m_log;
    QDBusConnection m_bus;
    QDBusServiceWatcher* m_clientWatcher;
    QList<Rule> m_rules;

    StandInUser m_user;
    Access m_access = Access::Accept;
    bool m_loggedIn = true;
    bool m_answerPings = true;
    bool m_takeOver = false;
    LoginOrder m_loginOrder = LoginOrder::StatusFirst;
    QList<std::pair<QString, int>> m_answerDelays; // command start (lower case), milliseconds
    double m_approvalSeconds = 0;
    QTimer m_approvalTimer;
    QList<HeldName> m_heldNames;
    QSet<QString> m_approved; // programs the user has allowed
    QSet<QString> m_attached; // unique bus names of the attached programs
    QSet<QString> m_waiting;  // programs that asked while no user was logged in

    StandInCalls m_calls;
    StandInChats m_chats;
    AudioStreams m_audio;
    double m_ringSeconds = 1;
    double m_talkSeconds = 10;
};
