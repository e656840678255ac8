// skype-standin: a Skype desktop client on the session bus for demos, tests and trials of
// Tallowin Skype Recorder. See README.md beside this file for its options and script commands.

#include "ScenarioScript.h"
#include "SkypeStandIn.h"
#include "StandInLog.h"
#include "StandInWindow.h"
#include "StdinReader.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {
// Holds references to option objects that are locals of main, so a CallOptions built from a brace
// list at the call must not be kept past main's scope; main fills the members in declaration
// order.
struct CallOptions {
    const QCommandLineOption& ring;
    const QCommandLineOption& talk;
    const QCommandLineOption& noAudio;
    const QCommandLineOption& oddPieces;
    const QCommandLineOption& micTone;
    const QCommandLineOption& outputTone;
    const QCommandLineOption& speech;
    const QCommandLineOption& clicks;
    const QCommandLineOption& secondTone;
    const QCommandLineOption& lateMic;
    const QCommandLineOption& lateOutput;
    const QCommandLineOption& absent;
};

// Reads both delays with StandInCalls::readNumber and then every --absent word. It returns false
// at the first bad word, but by then the delays and any earlier absent sides are already set on
// audio. A false result makes main exit with code 2, through setUpCalls.
bool setUpMisbehaviour(const QCommandLineParser& parser, AudioStreams& audio, const CallOptions& options)
{
    // Both stay 0 unless given, because parser.value returns each option's default "0" when the
    // option is absent.
    double lateMic = 0, lateOutput = 0;
    if (!StandInCalls::readNumber(parser.value(options.lateMic), lateMic) ||
        !StandInCalls::readNumber(parser.value(options.lateOutput), lateOutput)) {
        std::fprintf(stderr, "skype-standin: --late-mic and --late-output take seconds\n");
        return false;
    }
    audio.setLate(AudioStreams::Side::Mic, lateMic);
    audio.setLate(AudioStreams::Side::Output, lateOutput);
    // parser.values yields each occurrence of --absent. With none the loop does nothing and both
    // sides connect. Naming the same side twice just sets it absent twice.
    for (const QString& word : parser.values(options.absent)) {
        AudioStreams::Side side;
        if (!AudioStreams::readSide(word, side)) {
            std::fprintf(stderr, "skype-standin: --absent takes mic or output\n");
            return false;
        }
        audio.setAbsent(side, true);
    }
    return true;
}

// All five numbers are parsed before anything is applied, so a single bad value prints one message
// and leaves skype untouched. Only after that are call times, audio switches and signals set. Its
// result is setUpMisbehaviour's result.
bool setUpCalls(const QCommandLineParser& parser, SkypeStandIn& skype, StandInLog& log, const CallOptions& options)
{
    double ring = 0, talk = 0, mic = 0, output = 0, second = 0;
    // --talk goes through readSeconds, the reader --approval-delay also uses; the help texts of
    // both options allow "-". The tones and --ring go through readNumber.
    if (!StandInCalls::readNumber(parser.value(options.secondTone), second) ||
        !StandInCalls::readNumber(parser.value(options.ring), ring) ||
        !StandInCalls::readSeconds(parser.value(options.talk), talk) ||
        !StandInCalls::readNumber(parser.value(options.micTone), mic) ||
        !StandInCalls::readNumber(parser.value(options.outputTone), output)) {
        std::fprintf(stderr, "skype-standin: --ring, --talk and the tones take numbers\n");
        return false;
    }
    skype.setCallTimes(ring, talk);
    AudioStreams& audio = skype.audio();
    audio.setEnabled(!parser.isSet(options.noAudio));
    audio.setOddPieces(parser.isSet(options.oddPieces));
    // --clicks switches both sides together, each keeping its own frequency; there is no per-side
    // choice.
    const bool clicks = parser.isSet(options.clicks);
    audio.setSignal(AudioStreams::Side::Mic, clicks ? AudioSignal::clicks(mic) : AudioSignal::tone(mic));
    audio.setSignal(AudioStreams::Side::Output, clicks ? AudioSignal::clicks(output) : AudioSignal::tone(output));
    // The second connection's signal is always a steady tone, even with --clicks or --speech.
    audio.setSecondSignal(AudioSignal::tone(second));
    // Speech replaces the signals only when both phrases were rendered. If either fails, both
    // sides keep their tones and an event is logged, so the two sides never mix speech and tone.
    if (parser.isSet(options.speech)) {
        const std::optional<AudioSignal> mine = AudioSignal::speech(QStringLiteral("This is my side of the call."));
        const std::optional<AudioSignal> theirs = AudioSignal::speech(QStringLiteral("This is the remote side."));
        if (mine && theirs) {
            audio.setSignal(AudioStreams::Side::Mic, *mine);
            audio.setSignal(AudioStreams::Side::Output, *theirs);
        } else {
            log.write(QStringLiteral("event"), QStringLiteral("espeak-ng did not speak: playing tones"));
        }
    }
    // Misbehaviour is set after the signals, and a failure there still returns false from here.
    return setUpMisbehaviour(parser, audio, options);
}
// References to main's option objects, in the same way as CallOptions.
struct TimingOptions {
    const QCommandLineOption& answerDelay;
    const QCommandLineOption& approvalDelay;
    const QCommandLineOption& loginOrder;
};

// Validates all three values before applying any. The answer delay must parse as an int and be at
// least 0. The login order must be exactly one of the two words, and the comparison is
// case-sensitive.
bool setUpTiming(const QCommandLineParser& parser, SkypeStandIn& skype, const TimingOptions& options)
{
    bool ok = false;
    // For example "250" gives 250 with ok true, "-5" parses but is rejected as negative, and "1.5"
    // or "abc" leave ok false.
    const int delay = parser.value(options.answerDelay).toInt(&ok);
    double approval = 0;
    const QString order = parser.value(options.loginOrder);
    if (!ok || delay < 0 || !StandInCalls::readSeconds(parser.value(options.approvalDelay), approval) ||
        (order != QLatin1String("status-first") && order != QLatin1String("name-first"))) {
        std::fprintf(stderr, "skype-standin: --answer-delay takes milliseconds, --approval-delay seconds or -, "
                             "--login-order status-first or name-first\n");
        return false;
    }
    skype.setAnswerDelay(delay);
    skype.setApprovalDelay(approval);
    // The order is already validated, so anything but "name-first" here is "status-first".
    skype.setLoginOrder(order == QLatin1String("name-first") ? SkypeStandIn::LoginOrder::NameFirst
                                                             : SkypeStandIn::LoginOrder::StatusFirst);
    return true;
}
} // namespace

// Steps run in this order: parse options, open the log, configure skype, start it, take the bus
// name, open the window, load scripts, then enter the event loop. Bad options, files or window
// give exit code 2; a failed start or name acquisition gives 1; otherwise the result is
// app.exec's.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("skype-standin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A stand-in Skype client speaking the desktop API on the session bus."));
    parser.addHelpOption();
    // Defaults to "accept"; any other value than the two words is rejected after parsing.
    const QCommandLineOption access(QStringLiteral("access"), QStringLiteral("Answer NAME with accept or refuse."),
                                    QStringLiteral("accept|refuse"), QStringLiteral("accept"));
    const QCommandLineOption loggedOut(QStringLiteral("logged-out"),
                                       QStringLiteral("Start without a logged-in user (until the script says login)."));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Handle of the logged-in user."),
                                  QStringLiteral("handle"));
    const QCommandLineOption friends(QStringLiteral("friends"),
                                     QStringLiteral("Friend list, e.g. \"alice=Alice Archer, bob\"."),
                                     QStringLiteral("list"));
    const QCommandLineOption noPongs(QStringLiteral("no-pongs"), QStringLiteral("Do not answer ping."));
    const QCommandLineOption answerDelay(QStringLiteral("answer-delay"),
                                         QStringLiteral("Answer every command (but NAME) after this many ms."),
                                         QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption approvalDelay(
        QStringLiteral("approval-delay"),
        QStringLiteral("Seconds the user takes to allow a new program (- until the script says approve)."),
        QStringLiteral("seconds"), QStringLiteral("0"));
    const QCommandLineOption loginOrder(
        QStringLiteral("login-order"), QStringLiteral("At a login: status-first or name-first (default status-first)."),
        QStringLiteral("order"), QStringLiteral("status-first"));
    const QCommandLineOption noName(QStringLiteral("no-name"),
                                    QStringLiteral("Do not take com.Skype.API at start (the script's acquire does)."));
    const QCommandLineOption takeOver(
        QStringLiteral("take-over"),
        QStringLiteral(
            "Take com.Skype.API from a client that holds it; that one keeps running and holding its NAMEs."));
    const QCommandLineOption script(QStringLiteral("script"), QStringLiteral("Run the scenario in this file."),
                                    QStringLiteral("file"));
    const QCommandLineOption readStdin(QStringLiteral("stdin"),
                                       QStringLiteral("Also take scenario lines from standard input."));
    const QCommandLineOption logFile(QStringLiteral("log"), QStringLiteral("Also write the log to this file."),
                                     QStringLiteral("file"));
    const QCommandLineOption ring(QStringLiteral("ring"), QStringLiteral("Seconds a call rings (default 1)."),
                                  QStringLiteral("seconds"), QStringLiteral("1"));
    const QCommandLineOption talk(QStringLiteral("talk"),
                                  QStringLiteral("Seconds a call is talked in (default 10; - until hung up)."),
                                  QStringLiteral("seconds"), QStringLiteral("10"));
    const QCommandLineOption noAudio(QStringLiteral("no-audio"),
                                     QStringLiteral("Take the alter call commands without sending audio."));
    const QCommandLineOption oddPieces(QStringLiteral("odd-pieces"),
                                       QStringLiteral("Write the audio in pieces of odd sizes."));
    const QCommandLineOption micTone(QStringLiteral("mic-tone"),
                                     QStringLiteral("Tone of the microphone (my side), Hz (default 440)."),
                                     QStringLiteral("hz"), QStringLiteral("440"));
    const QCommandLineOption outputTone(QStringLiteral("output-tone"),
                                        QStringLiteral("Tone of the call's output (remote side), Hz (default 880)."),
                                        QStringLiteral("hz"), QStringLiteral("880"));
    const QCommandLineOption speech(QStringLiteral("speech"),
                                    QStringLiteral("Speak with espeak-ng instead of the tones, when it is there."));
    const QCommandLineOption clicks(QStringLiteral("clicks"),
                                    QStringLiteral("Play 20 ms of each side's tone at every second of the stand-in's "
                                                   "clock instead of the steady tones."));
    const QCommandLineOption secondTone(QStringLiteral("second-tone"),
                                        QStringLiteral("Tone of a second connection on a side, Hz (default 660)."),
                                        QStringLiteral("hz"), QStringLiteral("660"));
    const QCommandLineOption lateMic(QStringLiteral("late-mic"),
                                     QStringLiteral("The microphone connects this many seconds after it is asked."),
                                     QStringLiteral("seconds"), QStringLiteral("0"));
    const QCommandLineOption lateOutput(
        QStringLiteral("late-output"),
        QStringLiteral("The call's output connects this many seconds after it is asked."), QStringLiteral("seconds"),
        QStringLiteral("0"));
    const QCommandLineOption absent(QStringLiteral("absent"), QStringLiteral("This side never connects."),
                                    QStringLiteral("mic|output"));
    const QCommandLineOption window(QStringLiteral("window"),
                                    QStringLiteral("Show a main window on the X11 display (for sticking to it)."));
    const QCommandLineOption windowClass(QStringLiteral("window-class"), QStringLiteral("The main window's class."),
                                         QStringLiteral("name"), QStringLiteral("tSkMainForm"));
    const QCommandLineOption windowGeometry(QStringLiteral("window-geometry"),
                                            QStringLiteral("The main window's size and place."),
                                            QStringLiteral("WxH+X+Y"), QStringLiteral("640x480+80+60"));
    // An option missing from this list is unknown to the parser. process handles --help and
    // unknown or malformed options by printing and exiting before any set-up runs.
    parser.addOptions({access,     loggedOut,  user,    friends,    noPongs,     answerDelay,    approvalDelay,
                       loginOrder, noName,     script,  readStdin,  logFile,     ring,           talk,
                       noAudio,    oddPieces,  micTone, outputTone, speech,      clicks,         secondTone,
                       lateMic,    lateOutput, absent,  window,     windowClass, windowGeometry, takeOver});
    parser.process(app);

    // The log comes first because skype, the window and both scripts take it by reference;
    // declared earliest, it is destroyed last. Without --log it writes only to its default output.
    StandInLog log;
    if (parser.isSet(logFile) && !log.openFile(parser.value(logFile))) {
        std::fprintf(stderr, "skype-standin: cannot write %s\n", qPrintable(parser.value(logFile)));
        return 2;
    }

    // Built before --access is checked, so an invalid value still exits with 2, just after
    // construction.
    SkypeStandIn skype(log);
    const QString accessValue = parser.value(access);
    if (accessValue != QLatin1String("accept") && accessValue != QLatin1String("refuse")) {
        std::fprintf(stderr, "skype-standin: --access takes accept or refuse\n");
        return 2;
    }
    skype.setAccess(accessValue == QLatin1String("accept") ? SkypeStandIn::Access::Accept
                                                           : SkypeStandIn::Access::Refuse);
    // The flags are inverted: without --logged-out a user is logged in, and without --no-pongs
    // pings are answered.
    skype.setLoggedIn(!parser.isSet(loggedOut));
    skype.setAnswerPings(!parser.isSet(noPongs));
    skype.setTakeOver(parser.isSet(takeOver));
    // Timing failures exit with 2 before user, friends or call settings are applied.
    if (!setUpTiming(parser, skype, {answerDelay, approvalDelay, loginOrder}))
        return 2;
    if (parser.isSet(user))
        skype.setUserHandle(parser.value(user));
    // Split on commas with empty pieces dropped, so "a,,b" gives two entries. Pieces are not
    // trimmed here, so " bob" keeps its space.
    if (parser.isSet(friends))
        skype.setFriends(parser.value(friends).split(QLatin1Char(','), Qt::SkipEmptyParts));
    if (!setUpCalls(parser, skype, log,
                    {ring, talk, noAudio, oddPieces, micTone, outputTone, speech, clicks, secondTone, lateMic,
                     lateOutput, absent}))
        return 2;

    // start must succeed before the name is taken. With --no-name the name is left to the script's
    // acquire command.
    if (!skype.start())
        return 1;
    if (!parser.isSet(noName) && !skype.acquireName())
        return 1;

    // Always constructed but opened only with --window. A geometry that does not parse and a
    // window that fails to open share one message.
    StandInWindow mainWindow(skype, log);
    if (parser.isSet(window)) {
        const std::optional<QRect> geometry = StandInWindow::parseGeometry(parser.value(windowGeometry));
        if (!geometry || !mainWindow.open(parser.value(windowClass), *geometry)) {
            std::fprintf(stderr, "skype-standin: cannot open the window %s on the display\n",
                         qPrintable(parser.value(windowGeometry)));
            return 2;
        }
    }

    // Two scripts act on the same skype and log: one is loaded from the file and one is fed line
    // by line from standard input.
    ScenarioScript fileScript(skype, log);
    if (parser.isSet(script) && !fileScript.loadFile(parser.value(script))) {
        std::fprintf(stderr, "skype-standin: cannot read %s\n", qPrintable(parser.value(script)));
        return 2;
    }
    ScenarioScript liveScript(skype, log);
    if (parser.isSet(readStdin)) {
        // Parented to app, so app deletes it. Each line read goes to liveScript through addLine,
        // and liveScript lives until main returns, after app.exec.
        auto* reader = new StdinReader(&app);
        QObject::connect(reader, &StdinReader::lineRead, &liveScript, &ScenarioScript::addLine);
    }

    // "ready" is logged only once every set-up step has succeeded, just before the event loop
    // starts.
    log.write(QStringLiteral("event"), QStringLiteral("ready"));
    return app.exec();
}
