#include "ScenarioScript.h"

#include "SkypeStandIn.h"
#include "StandInLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

ScenarioScript::ScenarioScript(SkypeStandIn& skype, StandInLog& log, QObject* parent)
    : QObject(parent), m_skype(skype), m_log(log)
{
    // One timer serves every wait; a new wait restarts it.
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, [this] {
        m_paused = false;
        runPending();
    });
    connect(&m_skype, &SkypeStandIn::commandReceived, this, &ScenarioScript::onCommandReceived);
    connect(&m_skype, &SkypeStandIn::answered, this, &ScenarioScript::onAnswered);

    addCommand(QStringLiteral("access"), [this](const QString& a) {
        // Only these exact lowercase words are taken.
        if (a != QLatin1String("accept") && a != QLatin1String("refuse"))
            return false;
        m_skype.setAccess(a == QLatin1String("accept") ? SkypeStandIn::Access::Accept : SkypeStandIn::Access::Refuse);
        return true;
    });
    addCommand(QStringLiteral("login"), [this](const QString& a) {
        m_skype.login(a);
        return true;
    });
    addCommand(QStringLiteral("logout"), [this](const QString&) {
        m_skype.logout();
        return true;
    });
    addCommand(QStringLiteral("pongs"), [this](const QString& a) {
        if (a != QLatin1String("on") && a != QLatin1String("off"))
            return false;
        m_skype.setAnswerPings(a == QLatin1String("on"));
        return true;
    });
    addCommand(QStringLiteral("release"), [this](const QString&) {
        m_skype.releaseName();
        return true;
    });
    addCommand(QStringLiteral("acquire"), [this](const QString&) {
        m_skype.acquireName();
        return true;
    });
    addCommand(QStringLiteral("notify"), [this](const QString& a) {
        if (a.isEmpty())
            return false;
        m_skype.notifyAttached(a);
        return true;
    });
    addCommand(QStringLiteral("status"), [this](const QString& a) {
        if (a.isEmpty())
            return false;
        m_skype.setUserStatus(a);
        return true;
    });
    addCommand(QStringLiteral("friends"), [this](const QString& a) {
        // "friends alice,,bob" gives alice and bob; with no argument the list is empty.
        m_skype.setFriends(a.split(QLatin1Char(','), Qt::SkipEmptyParts));
        return true;
    });
    addCommand(QStringLiteral("fullname"), [this](const QString& a) {
        // "fullname bob Bob Smith" splits at the first blank into handle bob and name "Bob Smith";
        // no blank, or one at the start, is refused.
        const qsizetype blank = a.indexOf(QLatin1Char(' '));
        if (blank <= 0)
            return false;
        m_skype.setFullName(a.left(blank), a.mid(blank + 1).trimmed());
        return true;
    });
    addCallCommands();
    addTimingCommands();
    addCommand(QStringLiteral("chat-from"), [this](const QString& a) {
        const qsizetype blank = a.indexOf(QLatin1Char(' '));
        if (blank <= 0)
            return false;
        m_skype.chatFrom(a.left(blank), a.mid(blank + 1).trimmed());
        return true;
    });
    addCommand(QStringLiteral("window"), [this](const QString& a) {
        static const QStringList states = {QStringLiteral("minimized"), QStringLiteral("normal"),
                                           QStringLiteral("hidden"), QStringLiteral("maximized")};
        // Checked case-insensitively, but passed on as written.
        if (!states.contains(a.toLower()))
            return false;
        m_skype.setWindowState(a);
        return true;
    });
    addCommand(QStringLiteral("wait"), [this](const QString& a) {
        double seconds = 0;
        if (!StandInCalls::readNumber(a, seconds))
            return false;
        pauseFor(seconds);
        return true;
    });
    addCommand(QStringLiteral("wait-command"), [this](const QString& a) {
        if (a.isEmpty())
            return false;
        pauseUntilCommand(a);
        return true;
    });
    addCommand(QStringLiteral("say"), [this](const QString& a) {
        m_log.write(QStringLiteral("say"), a);
        return true;
    });
    addCommand(QStringLiteral("quit"), [this](const QString& a) {
        m_log.write(QStringLiteral("event"), QStringLiteral("quitting"));
        // exit() ends the event loop with this code; an argument that is not a number gives 0.
        QCoreApplication::exit(a.toInt());
        return true;
    });
}

namespace {
// "HANDLE [RING [TALK]]" (or "HANDLE [TALK]" for a call that does not ring), the times
// defaulting to the stand-in's.
bool readCall(const QString& arguments, bool rings, QString& handle, double& ring, double& talk)
{
    const QStringList words = arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Ringing calls take up to three words, the running one up to two.
    if (words.isEmpty() || words.size() > (rings ? 3 : 2))
        return false;
    handle = words[0];
    if (rings && words.size() > 1 && !StandInCalls::readNumber(words[1], ring))
        return false;
    const qsizetype talkAt = rings ? 2 : 1;
    // "incoming-call bob 5 30" gives handle bob, ring 5 and talk 30, while "running-call bob 30"
    // reads 30 as talk. Omitted times keep the values passed in.
    return words.size() <= talkAt || StandInCalls::readSeconds(words[talkAt], talk);
}
} // namespace

void ScenarioScript::addCallCommands()
{
    enum class Start { Incoming, Outgoing, Running };
    const std::pair<QString, Start> starts[] = {{QStringLiteral("incoming-call"), Start::Incoming},
                                                {QStringLiteral("outgoing-call"), Start::Outgoing},
                                                {QStringLiteral("running-call"), Start::Running}};
    for (const auto& [word, start] : starts) {
        addCommand(word, [this, start = start](const QString& a) {
            QString handle;
            double ring = m_skype.ringSeconds(), talk = m_skype.talkSeconds();
            if (!readCall(a, start != Start::Running, handle, ring, talk))
                return false;
            StandInCalls& calls = m_skype.calls();
            if (start == Start::Incoming)
                calls.startIncoming(handle, ring, talk);
            else if (start == Start::Outgoing)
                calls.startOutgoing(handle, ring, talk);
            else
                calls.startRunning(handle, talk);
            return true;
        });
    }
    addCommand(QStringLiteral("hangup"), [this](const QString& a) {
        // With no argument the latest active call is meant; an id that is not a number becomes 0.
        const int id = a.isEmpty() ? m_skype.calls().latestActive() : a.toInt();
        // setStatus's result decides whether the line counts as understood.
        return m_skype.calls().setStatus(id, QStringLiteral("FINISHED"));
    });
    addCommand(QStringLiteral("call-status"), [this](const QString& a) {
        const QStringList words = a.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Exactly an id and a status are needed.
        return words.size() == 2 && m_skype.calls().setStatus(words[0].toInt(), words[1]);
    });
    addCommand(QStringLiteral("conference"), [this](const QString& a) {
        const qsizetype blank = a.indexOf(QLatin1Char(' '));
        if (blank <= 0)
            return false;
        QStringList people;
        // "conference 3 alice, bob" gives call 3 with alice and bob.
        for (const QString& handle : a.mid(blank + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
            people.append(handle.trimmed());
        return m_skype.calls().setParticipants(a.left(blank).toInt(), people);
    });
    addCommand(QStringLiteral("audio-drop"), [this](const QString& a) {
        const int id = a.isEmpty() ? m_skype.calls().latestActive() : a.toInt();
        // Refused when no such call exists.
        if (!m_skype.calls().find(id))
            return false;
        m_skype.audio().closeCall(id, QStringLiteral("dropped by the script"));
        return true;
    });
    addAudioCommands();
}

namespace {
// "SIDE [NUMBER] [WORD] [ID]": the side, the number and word when the command takes them, and
// the call (default: the latest one in progress or held).
struct AudioLine {
    AudioStreams::Side side = AudioStreams::Side::Mic;
    double seconds = 0;
    QString word;
    int id = 0;
};

bool readAudioLine(const QString& arguments, bool takesSeconds, const QStringList& words, int latest, AudioLine& line)
{
    QStringList parts = arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // "audio-stall mic 2 burst 4" gives side mic, seconds 2, word burst and call 4; each part is
    // taken off the front in that order.
    if (parts.isEmpty() || !AudioStreams::readSide(parts.takeFirst().toLower(), line.side))
        return false;
    if (takesSeconds && (parts.isEmpty() || !StandInCalls::readNumber(parts.takeFirst(), line.seconds)))
        return false;
    if (!words.isEmpty()) {
        if (parts.isEmpty() || !words.contains(parts.first().toLower()))
            return false;
        line.word = parts.takeFirst().toLower();
    }
    // Without an id the call is the one given as latest.
    line.id = latest;
    if (!parts.isEmpty()) {
        bool ok = false;
        line.id = parts.takeFirst().toInt(&ok);
        if (!ok)
            return false;
    }
    // Leftover words make the line invalid.
    return parts.isEmpty();
}
} // namespace

void ScenarioScript::addAudioCommands()
{
    // Each command's settings are copied into its handler, which runs long after this function
    // returns.
    const auto add = [this](const QString& command, bool takesSeconds, const QStringList& words, auto action) {
        addCommand(command, [this, takesSeconds, words, action](const QString& a) {
            AudioLine line;
            // The latest call is looked up when the line runs, not when the command is registered.
            return readAudioLine(a, takesSeconds, words, m_skype.calls().latestActive(), line) &&
                   action(m_skype.audio(), line);
        });
    };
    add(QStringLiteral("audio-late"), true, {}, [](AudioStreams& audio, const AudioLine& line) {
        // Lateness is set per side and holds for all calls.
        audio.setLate(line.side, line.seconds);
        return true;
    });
    add(QStringLiteral("audio-absent"), false, {QStringLiteral("on"), QStringLiteral("off")},
        [](AudioStreams& audio, const AudioLine& line) {
            audio.setAbsent(line.side, line.word == QLatin1String("on"));
            return true;
        });
    add(QStringLiteral("audio-stall"), true, {QStringLiteral("drop"), QStringLiteral("burst")},
        [](AudioStreams& audio, const AudioLine& line) {
            return audio.stall(line.id, line.side, line.seconds, line.word == QLatin1String("burst"));
        });
    add(QStringLiteral("audio-reopen"), true, {},
        [](AudioStreams& audio, const AudioLine& line) { return audio.reopen(line.id, line.side, line.seconds); });
    add(QStringLiteral("audio-reset"), false, {},
        [](AudioStreams& audio, const AudioLine& line) { return audio.reset(line.id, line.side); });
    add(QStringLiteral("audio-second"), false, {},
        [](AudioStreams& audio, const AudioLine& line) { return audio.openSecond(line.id, line.side); });
}

// How a real client's timing differs from answering everything at once.
void ScenarioScript::addTimingCommands()
{
    addCommand(QStringLiteral("answer-delay"), [this](const QString& a) {
        const qsizetype blank = a.indexOf(QLatin1Char(' '));
        bool ok = false;
        // "answer-delay 200" has no blank, so left(-1) takes the whole argument and the second
        // part is empty; with more after a blank, that rest is passed along. Negative delays are
        // refused.
        const int ms = a.left(blank).toInt(&ok);
        if (!ok || ms < 0)
            return false;
        m_skype.setAnswerDelay(ms, blank < 0 ? QString() : a.mid(blank + 1));
        return true;
    });
    addCommand(QStringLiteral("approval-delay"), [this](const QString& a) {
        double seconds = 0;
        if (!StandInCalls::readSeconds(a, seconds))
            return false;
        m_skype.setApprovalDelay(seconds);
        return true;
    });
    addCommand(QStringLiteral("approve"), [this](const QString&) {
        m_skype.approve();
        return true;
    });
    addCommand(QStringLiteral("login-order"), [this](const QString& a) {
        if (a != QLatin1String("name-first") && a != QLatin1String("status-first"))
            return false;
        m_skype.setLoginOrder(a == QLatin1String("name-first") ? SkypeStandIn::LoginOrder::NameFirst
                                                               : SkypeStandIn::LoginOrder::StatusFirst);
        return true;
    });
    addCommand(QStringLiteral("after-reply"), [this](const QString& a) {
        // "after-reply ping => say pong" holds "say pong" until the reply to ping; the arrow
        // cannot open the line.
        const qsizetype arrow = a.indexOf(QLatin1String("=>"));
        if (arrow <= 0)
            return false;
        const QString command = a.left(arrow).trimmed().toLower();
        const QString line = a.mid(arrow + 2).trimmed();
        if (command.isEmpty() || line.isEmpty())
            return false;
        // Entries are kept in the order given.
        m_afterReply.append({command, line});
        return true;
    });
}

// Runs at once, before the stand-in sends anything else: what these lines notify follows the
// reply directly on the bus.
void ScenarioScript::onAnswered(const QString& command)
{
    const QString answered = command.trimmed().toLower();
    for (qsizetype i = 0; i < m_afterReply.size();) {
        // A matching entry is taken out before it runs, so it fires once; i stays put because
        // takeAt moved the next entry into its place.
        if (m_afterReply[i].first == answered)
            runLine(m_afterReply.takeAt(i).second);
        else
            ++i;
    }
}

void ScenarioScript::addCommand(const QString& word, Command command)
{
    m_commands.insert(word, std::move(command));
}

bool ScenarioScript::loadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    while (!in.atEnd())
        m_pending.append(in.readLine());
    // Queued so the lines run from the event loop after the caller returns; lines already pending
    // run first.
    QMetaObject::invokeMethod(this, &ScenarioScript::runPending, Qt::QueuedConnection);
    return true;
}

void ScenarioScript::addLine(const QString& line)
{
    m_pending.append(line);
    // Runs at once unless a wait is in progress, in which case it joins the queue.
    runPending();
}

void ScenarioScript::runPending()
{
    // A wait run by runLine sets m_paused and leaves the remaining lines queued.
    while (!m_paused && !m_pending.isEmpty())
        runLine(m_pending.takeFirst().trimmed());
}

void ScenarioScript::runLine(const QString& line)
{
    // Blank lines and lines starting with # are skipped unlogged.
    if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
        return;
    m_log.write(QStringLiteral("script"), line);
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    // With no blank, left(-1) makes the whole line the word and the arguments empty.
    const QString word = line.left(blank).toLower();
    const QString arguments = blank < 0 ? QString() : line.mid(blank + 1).trimmed();
    const auto command = m_commands.constFind(word);
    // An unknown word and a handler returning false give the same error.
    if (command == m_commands.constEnd() || !(*command)(arguments))
        m_log.write(QStringLiteral("error"), QStringLiteral("script line not understood: ") + line);
}

void ScenarioScript::pauseFor(double seconds)
{
    m_paused = true;
    // Fractions of a millisecond are cut off.
    m_wait.start(static_cast<int>(seconds * 1000));
}

void ScenarioScript::pauseUntilCommand(const QString& command)
{
    m_paused = true;
    // Only one command can be awaited; a later wait-command replaces it.
    m_awaitedCommand = command;
}

void ScenarioScript::onCommandReceived(const QString& command)
{
    // Matches ignore case and surrounding blanks; with nothing awaited nothing happens.
    if (m_awaitedCommand.isEmpty() || command.trimmed().compare(m_awaitedCommand, Qt::CaseInsensitive) != 0)
        return;
    m_awaitedCommand.clear();
    m_paused = false;
    // Carry on after the stand-in has answered the command.
    QMetaObject::invokeMethod(this, &ScenarioScript::runPending, Qt::QueuedConnection);
}
