/*
 * Plays a Skype desktop client on the D-Bus session bus, answering text commands that programs
 * send to Invoke. The constructor fills an ordered list of case-insensitive regex rules, and
 * answerCommand replies with the first rule that matches. NAME requests go through answerName,
 * which attaches the program, refuses it, or holds the reply for a login or for the user's
 * approval. The sets m_attached, m_waiting and m_approved, and the held NAMEs, are shared by
 * Invoke, login, logout, approve, releaseName and forgetClient, which move programs between them.
 * Replies to bus calls are sent through sendReply, optionally after a delay, and sendReply emits
 * answered() once the reply has gone out.
 */
#include "SkypeStandIn.h"

#include "StandInLog.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusServiceWatcher>

namespace {
const QString apiName = QStringLiteral("com.Skype.API");
const QString apiPath = QStringLiteral("/com/Skype");
const QString clientPath = QStringLiteral("/com/Skype/Client");
const QString clientInterface = QStringLiteral("com.Skype.API.Client");
// These error texts are the replies when a rule matches but the call, chat or message id it names
// is not known.
const QString invalidCall = QStringLiteral("ERROR 11 Invalid call id");
const QString invalidChat = QStringLiteral("ERROR 105 Invalid chat name");
const QString invalidMessage = QStringLiteral("ERROR 14 Invalid message id");
} // namespace

// m_calls reports call changes through the callback, which forwards each text to every attached
// program. The watcher starts empty and only learns program names through watchClient.
SkypeStandIn::SkypeStandIn(StandInLog& log, const QDBusConnection& bus)
    : m_log(log), m_bus(bus),
      m_clientWatcher(new QDBusServiceWatcher(QString(), m_bus, QDBusServiceWatcher::WatchForUnregistration, this)),
      m_calls(log, [this](const QString& text) { notifyAttached(text); }), m_audio(log)
{
    // Skype closes the audio connections of a call that has ended.
    connect(&m_calls, &StandInCalls::statusChanged, this, [this](int id, const QString& status) {
        // A status that is no longer active closes that call's audio, with a reason built from the
        // status. For example "FINISHED" gives "call finished".
        if (!StandInCalls::isActive(status))
            m_audio.closeCall(id, QStringLiteral("call ") + status.toLower());
    });

    // When a watched unique name leaves the bus, forgetClient drops that program from every set.
    connect(m_clientWatcher, &QDBusServiceWatcher::serviceUnregistered, this, &SkypeStandIn::forgetClient);
    m_approvalTimer.setSingleShot(true);
    connect(&m_approvalTimer, &QTimer::timeout, this, &SkypeStandIn::approve);

    // The commands the stand-in understands, with the answers a Skype client gives.
    addRule(QStringLiteral("ping"), [this](const auto&) { return m_answerPings ? QStringLiteral("PONG") : QString(); });
    addRule(QStringLiteral("get currentuserhandle"),
            [this](const auto&) { return QStringLiteral("CURRENTUSERHANDLE ") + m_user.handle; });
    addRule(QStringLiteral("get connstatus"), [](const auto&) { return QStringLiteral("CONNSTATUS ONLINE"); });
    addRule(QStringLiteral("get userstatus"),
            [this](const auto&) { return QStringLiteral("USERSTATUS ") + m_user.status; });
    addRule(QStringLiteral("search friends"),
            [this](const auto&) { return QStringLiteral("USERS ") + m_user.friends.join(QStringLiteral(", ")); });
    // A handle with no full name is still answered, without the trailing name. For example "get
    // user dave fullname" gives "USER dave FULLNAME".
    addRule(QStringLiteral("get user (\\S+) fullname"), [this](const QRegularExpressionMatch& m) {
        const QString handle = m.captured(1);
        const QString name = m_user.fullNames.value(handle);
        return QStringLiteral("USER ") + handle + QStringLiteral(" FULLNAME") +
               (name.isEmpty() ? QString() : " " + name);
    });
    // Rules are matched in the order they were added, so the rules added here come after the user
    // rules above.
    addCallRules();
    addChatRules();
}

void SkypeStandIn::addCallRules()
{
    addRule(
        QStringLiteral("get call (\\d+) (partner_handle|target_identity|type|status|duration|conf_participants_count)"),
        [this](const QRegularExpressionMatch& m) {
            // The property is upper-cased before the lookup, so "status" asks for "STATUS". An
            // empty answer, which is what an unknown id gives here, becomes ERROR 11.
            const QString answer = m_calls.property(m.captured(1).toInt(), m.captured(2).toUpper());
            return answer.isEmpty() ? invalidCall : answer;
        });
    addRule(QStringLiteral("get call (\\d+) conf_participant (\\d+)"), [this](const QRegularExpressionMatch& m) {
        const QString answer = m_calls.participant(m.captured(1).toInt(), m.captured(2).toInt());
        return answer.isEmpty() ? invalidCall : answer;
    });
    addRule(QStringLiteral("alter call (\\d+) set_capture_mic port=\"(\\d+)\""),
            [this](const QRegularExpressionMatch& m) { return redirectAudio(m, AudioStreams::Side::Mic); });
    addRule(QStringLiteral("alter call (\\d+) set_output soundcard=\"default\", port=\"(\\d+)\""),
            [this](const QRegularExpressionMatch& m) { return redirectAudio(m, AudioStreams::Side::Output); });
    // Only the first comma-separated target is called. "call alice, bob" calls "alice" with the
    // default ring and talk times, and the reply is always ROUTING with the new id.
    addRule(QStringLiteral("call (\\S.*)"), [this](const QRegularExpressionMatch& m) {
        const QString partner = m.captured(1).section(QLatin1Char(','), 0, 0).trimmed();
        const int id = m_calls.startOutgoing(partner, m_ringSeconds, m_talkSeconds, true);
        return QStringLiteral("CALL %1 STATUS ROUTING").arg(id);
    });
}

// The audio goes to the port named in the command, for a call in progress only.
QString SkypeStandIn::redirectAudio(const QRegularExpressionMatch& match, AudioStreams::Side side)
{
    // The port is accepted only in 1..65535. toUInt yields 0 for digits that do not fit, so an
    // oversized number is also answered with ERROR 570.
    const int id = match.captured(1).toInt();
    const StandInCall* call = m_calls.find(id);
    if (!call)
        return invalidCall;
    const uint port = match.captured(2).toUInt();
    if (port == 0 || port > 65535)
        return QStringLiteral("ERROR 570 Invalid port");
    // A call that exists but has ended still gets the success reply; only the log shows that no
    // audio was redirected.
    if (StandInCalls::isActive(call->status))
        m_audio.redirect(id, side, static_cast<quint16>(port));
    else
        m_log.write(QStringLiteral("event"), QStringLiteral("call %1 is not in progress: no audio").arg(id));
    return QStringLiteral("ALTER CALL %1 %2")
        .arg(id)
        .arg(side == AudioStreams::Side::Mic ? QStringLiteral("SET_CAPTURE_MIC") : QStringLiteral("SET_OUTPUT"));
}

void SkypeStandIn::addChatRules()
{
    // The handles are trimmed and rejoined as "a, b" before dialogWith is called, so "alice,bob"
    // and "alice , bob" give the same text.
    addRule(QStringLiteral("chat create (\\S.*)"), [this](const QRegularExpressionMatch& m) {
        QStringList handles;
        for (const QString& handle : m.captured(1).split(QLatin1Char(','), Qt::SkipEmptyParts))
            handles.append(handle.trimmed());
        const QString chat = m_chats.dialogWith(handles.join(QStringLiteral(", ")), m_user.handle);
        return QStringLiteral("CHAT ") + chat + QStringLiteral(" STATUS DIALOG");
    });
    addRule(QStringLiteral("open chat (\\S+)"), [this](const QRegularExpressionMatch& m) {
        const QString chat = m.captured(1);
        if (!m_chats.exists(chat))
            return invalidChat;
        m_log.write(QStringLiteral("event"), QStringLiteral("chat window of ") + chat + QStringLiteral(" opened"));
        return QStringLiteral("OPEN CHAT ") + chat;
    });
    // The body pattern [\s\S]* also accepts line breaks, and one or more spaces may follow the
    // word chatmessage.
    addRule(QStringLiteral("chatmessage +(\\S+) ([\\s\\S]*)"), [this](const QRegularExpressionMatch& m) {
        const QString chat = m.captured(1);
        if (!m_chats.exists(chat))
            return invalidChat;
        const int id = m_chats.addMessage(chat, m_user.handle, m.captured(2));
        m_log.write(QStringLiteral("event"),
                    QStringLiteral("chat message to ") + chat + QStringLiteral(": ") + m.captured(2));
        return QStringLiteral("CHATMESSAGE %1 STATUS SENDING").arg(id);
    });
    addRule(QStringLiteral("get chatmessage (\\d+) (chatname|body|from_handle)"),
            [this](const QRegularExpressionMatch& m) {
                const StandInChats::Message* message = m_chats.message(m.captured(1).toInt());
                if (!message)
                    return invalidMessage;
                const QString property = m.captured(2).toUpper();
                // Only three property names can reach this point, so anything other than CHATNAME
                // or BODY is FROM_HANDLE.
                const QString value = property == QLatin1String("CHATNAME") ? message->chat
                                      : property == QLatin1String("BODY")   ? message->body
                                                                            : message->from;
                return QStringLiteral("CHATMESSAGE ") + m.captured(1) + QLatin1Char(' ') + property + QLatin1Char(' ') +
                       value;
            });
}

// The friend list is replaced, but full names are only added or overwritten, never removed.
// "bob=Bob B" adds bob and his name, "=x" is skipped, and "dave" adds dave without touching any
// name.
void SkypeStandIn::setFriends(const QStringList& friends)
{
    m_user.friends.clear();
    for (const QString& item : friends) {
        const QString handle = item.section(QLatin1Char('='), 0, 0).trimmed();
        if (handle.isEmpty())
            continue;
        m_user.friends.append(handle);
        if (item.contains(QLatin1Char('=')))
            m_user.fullNames.insert(handle, item.section(QLatin1Char('='), 1).trimmed());
    }
}

void SkypeStandIn::setCallTimes(double ringSeconds, double talkSeconds)
{
    m_ringSeconds = ringSeconds;
    m_talkSeconds = talkSeconds;
}

// The message goes into the dialog between the contact and the user. Programs only get its id and
// must fetch the body with "get chatmessage".
void SkypeStandIn::chatFrom(const QString& handle, const QString& text)
{
    const QString chat = m_chats.dialogWith(handle, m_user.handle);
    const int id = m_chats.addMessage(chat, handle, text);
    m_log.write(QStringLiteral("event"), QStringLiteral("chat message %1 from %2 in %3").arg(id).arg(handle, chat));
    notifyAttached(QStringLiteral("CHATMESSAGE %1 STATUS RECEIVED").arg(id));
}

void SkypeStandIn::setWindowState(const QString& state)
{
    notifyAttached(QStringLiteral("WINDOWSTATE ") + state.toUpper());
}

// Each pattern is anchored at both ends, so a command must match it as a whole, and letter case is
// ignored. Patterns therefore must not carry their own ^ or $.
void SkypeStandIn::addRule(const QString& pattern, Answer answer)
{
    m_rules.append({QRegularExpression(QStringLiteral("^") + pattern + QStringLiteral("$"),
                                       QRegularExpression::CaseInsensitiveOption),
                    std::move(answer)});
}

bool SkypeStandIn::start()
{
    if (!m_bus.isConnected()) {
        m_log.write(QStringLiteral("error"), QStringLiteral("no session bus"));
        return false;
    }
    // Only scriptable slots are exported, which here means Invoke.
    return m_bus.registerObject(apiPath, apiName, this, QDBusConnection::ExportScriptableSlots);
}

bool SkypeStandIn::acquireName()
{
    const auto reply = m_bus.interface()->registerService(apiName,
                                                          m_takeOver ? QDBusConnectionInterface::ReplaceExistingService
                                                                     : QDBusConnectionInterface::DontQueueService,
                                                          QDBusConnectionInterface::AllowReplacement);
    // Any result other than ServiceRegistered, such as the name already being owned elsewhere,
    // counts as not owned.
    const bool owned = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    m_log.write(QStringLiteral("event"),
                owned ? QStringLiteral("took ") + apiName : QStringLiteral("could not take ") + apiName);
    return owned;
}

void SkypeStandIn::releaseName()
{
    // Held NAMEs end as they do when Skype quits: without an answer.
    for (const HeldName& held : std::exchange(m_heldNames, {}))
        m_bus.send(held.call.createErrorReply(QDBusError::NoReply, QStringLiteral("Skype left")));
    m_approvalTimer.stop();
    m_bus.interface()->unregisterService(apiName);
    // The attached and waiting sets are cleared, but approvals are kept, so an approved program is
    // not held for approval again after the name is taken back.
    m_attached.clear();
    m_waiting.clear();
    m_log.write(QStringLiteral("event"), QStringLiteral("released ") + apiName);
}

void SkypeStandIn::login(const QString& handle)
{
    if (!handle.isEmpty())
        m_user.handle = handle;
    m_loggedIn = true;
    m_log.write(QStringLiteral("event"), QStringLiteral("user ") + m_user.handle + QStringLiteral(" logged in"));
    // The waiting set is taken before the held NAMEs are answered, because decideName removes
    // programs from it. Those programs then still hear CONNSTATUS ONLINE after their NAME reply,
    // which is the NameFirst order.
    const QSet<QString> waiting = std::exchange(m_waiting, {});
    answerHeldNames(true);
    for (const QString& client : waiting)
        sendNotify(client, QStringLiteral("CONNSTATUS ONLINE"));
}

void SkypeStandIn::logout()
{
    m_loggedIn = false;
    m_log.write(QStringLiteral("event"), QStringLiteral("user ") + m_user.handle + QStringLiteral(" logged out"));
    // Attached programs are told before the set is cleared; moving them to m_waiting means the
    // next login tells them CONNSTATUS ONLINE.
    notifyAttached(QStringLiteral("CONNSTATUS LOGGEDOUT"));
    m_waiting.unite(m_attached);
    m_attached.clear();
}

void SkypeStandIn::setUserStatus(const QString& status)
{
    m_user.status = status.toUpper();
    notifyAttached(QStringLiteral("USERSTATUS ") + m_user.status);
}

void SkypeStandIn::notifyAttached(const QString& text)
{
    if (m_attached.isEmpty())
        m_log.write(QStringLiteral("event"), QStringLiteral("no program attached for: ") + text);
    for (const QString& client : std::as_const(m_attached))
        sendNotify(client, text);
}

void SkypeStandIn::sendNotify(const QString& client, const QString& text)
{
    QDBusMessage notify = QDBusMessage::createMethodCall(client, clientPath, clientInterface, QStringLiteral("Notify"));
    notify << text;
    m_bus.send(notify); // never waits for the program
    m_log.write(QStringLiteral("notify"), text);
}

// Over the bus every reply is sent here rather than by returning it, so that it can come late
// and so that what follows a reply (the answered() signal) goes out after it.
QString SkypeStandIn::Invoke(const QString& command)
{
    // A direct call, such as one from a scenario, has an empty client name. A direct NAME attaches
    // that empty name, after which direct commands pass the attached check.
    const QString client = calledFromDBus() ? message().service() : QString();
    m_log.write(QStringLiteral("command"), command);
    emit commandReceived(command);

    if (command.startsWith(QLatin1String("NAME "), Qt::CaseInsensitive))
        return answerName(client, command);
    // A command from a program that has not attached gets ERROR 68; other commands are trimmed
    // before rule matching.
    const QString reply = m_attached.contains(client) ? answerCommand(command.trimmed()) : QStringLiteral("ERROR 68");
    return answer(command, reply, answerDelayFor(command));
}

QString SkypeStandIn::answer(const QString& command, const QString& reply, int delayMs)
{
    // Direct calls get the reply returned at once, with no delay and no answered() signal.
    if (!calledFromDBus()) {
        m_log.write(QStringLiteral("reply"), reply.isEmpty() ? QStringLiteral("(nothing)") : reply);
        return reply;
    }
    setDelayedReply(true);
    const QDBusMessage call = message();
    if (delayMs <= 0)
        sendReply(call, command, reply);
    else
        QTimer::singleShot(delayMs, this, [this, call, command, reply] { sendReply(call, command, reply); });
    return {};
}

void SkypeStandIn::sendReply(const QDBusMessage& call, const QString& command, const QString& reply)
{
    m_bus.send(call.createReply(reply));
    m_log.write(QStringLiteral("reply"), reply.isEmpty() ? QStringLiteral("(nothing)") : reply);
    emit answered(command);
}

void SkypeStandIn::setAnswerDelay(int ms, const QString& commandStart)
{
    const QString start = commandStart.trimmed().toLower();
    // Setting a delay for a start replaces any earlier delay for the same start, and a ms of 0 or
    // less just removes it.
    m_answerDelays.removeIf([&start](const auto& delay) { return delay.first == start; });
    if (ms > 0)
        m_answerDelays.append({start, ms});
}

// The longest matching start decides.
int SkypeStandIn::answerDelayFor(const QString& command) const
{
    const QString text = command.trimmed().toLower();
    qsizetype longest = -1;
    int ms = 0;
    for (const auto& [start, delay] : m_answerDelays) {
        // With "get" at 500 and "get call" at 2000, "GET CALL 3 STATUS" matches both and takes
        // 2000, because "get call" is longer. An empty start matches every command.
        if (text.startsWith(start) && start.size() > longest) {
            longest = start.size();
            ms = delay;
        }
    }
    return ms;
}

// A NAME may wait: for a login (when the login answers it first) or for the user to allow a
// program that asks for the first time.
QString SkypeStandIn::answerName(const QString& client, const QString& command)
{
    watchClient(client);
    if (calledFromDBus()) {
        // With StatusFirst, a NAME sent while logged out is answered CONNSTATUS OFFLINE at once by
        // decideName instead of being held.
        const bool untilLogin = !m_loggedIn && m_loginOrder == LoginOrder::NameFirst;
        // Any nonzero approval delay holds a first-time NAME, and a negative one holds it until
        // approve(). Programs already in m_approved are answered at once.
        const bool forApproval = m_loggedIn && m_approvalSeconds != 0 && !m_approved.contains(client);
        if (untilLogin || forApproval) {
            holdName(command, untilLogin);
            return {};
        }
    }
    return answer(command, decideName(client), 0);
}

QString SkypeStandIn::decideName(const QString& client)
{
    if (!m_loggedIn) {
        m_waiting.insert(client);
        return QStringLiteral("CONNSTATUS OFFLINE");
    }
    // A refused program also loses any earlier attachment, so its later commands get ERROR 68.
    if (m_access == Access::Refuse) {
        m_attached.remove(client);
        return QStringLiteral("ERROR 68");
    }
    m_attached.insert(client);
    m_approved.insert(client);
    m_waiting.remove(client);
    return QStringLiteral("OK");
}

void SkypeStandIn::holdName(const QString& command, bool untilLogin)
{
    setDelayedReply(true);
    m_heldNames.append({message(), command, untilLogin});
    m_log.write(QStringLiteral("event"), QStringLiteral("NAME of ") + message().service() +
                                             (untilLogin ? QStringLiteral(" held until a login")
                                                         : QStringLiteral(" held for the user's approval")));
    // One timer serves every NAME held for approval. A NAME held while the timer runs is answered
    // with the earlier ones when it fires, and 2.5 seconds gives 2500 ms.
    if (!untilLogin && m_approvalSeconds > 0 && !m_approvalTimer.isActive())
        m_approvalTimer.start(static_cast<int>(m_approvalSeconds * 1000));
}

void SkypeStandIn::approve()
{
    m_approvalTimer.stop();
    m_log.write(QStringLiteral("event"), QStringLiteral("the user approves"));
    answerHeldNames(false);
}

void SkypeStandIn::answerHeldNames(bool untilLogin)
{
    QList<HeldName> due;
    // i only advances when nothing was taken, because takeAt shifts the next entry into slot i.
    for (qsizetype i = 0; i < m_heldNames.size();) {
        if (m_heldNames[i].untilLogin == untilLogin)
            due.append(m_heldNames.takeAt(i));
        else
            ++i;
    }
    for (const HeldName& held : std::as_const(due))
        sendReply(held.call, held.command, decideName(held.call.service()));
}

QString SkypeStandIn::answerCommand(const QString& command)
{
    for (const Rule& rule : std::as_const(m_rules)) {
        const QRegularExpressionMatch match = rule.pattern.match(command);
        if (match.hasMatch())
            return rule.answer(match);
    }
    // A command reaches this reply when no rule matched it as a whole.
    return QStringLiteral("ERROR 2 Unknown command");
}

void SkypeStandIn::watchClient(const QString& client)
{
    // An empty name, from a direct call, is never watched.
    if (!client.isEmpty() && !m_clientWatcher->watchedServices().contains(client))
        m_clientWatcher->addWatchedService(client);
}

void SkypeStandIn::forgetClient(const QString& client)
{
    m_clientWatcher->removeWatchedService(client);
    m_approved.remove(client);
    // The bitwise | removes the program from both sets, where || would skip m_waiting once
    // m_attached had removed it.
    if (m_attached.remove(client) | m_waiting.remove(client))
        m_log.write(QStringLiteral("event"), QStringLiteral("program ") + client + QStringLiteral(" left"));
}
