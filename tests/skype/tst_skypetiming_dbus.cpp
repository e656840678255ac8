#include "ExpectedCommands.h"
#include "skype/DBusSkypeTransport.h"
#include "skype/SkypeLink.h"
#include "skype/StatusCodes.h"
#include "support/StandInProcess.h"
#include "support/WindowMessageRecorder.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QTest>

using ExpectedCommands::name;

namespace {
// Generous: the machine running the tests may be busy.
constexpr int longWaitMs = 60000;
} // namespace

// The link with its session-bus transport against a stand-in Skype client that keeps a real
// client's timing: it answers late, notifies right after a reply, answers NAME before it
// announces a login, and its user takes a while to allow the program.
class TestSkypeTimingDBus : public QObject {
    Q_OBJECT

    WindowMessageRecorder m_owner;
    QStringList m_received;
    std::unique_ptr<StandInProcess> m_skype;
    DBusSkypeTransport* m_transport = nullptr; // owned by the link

    static SkypeLink& link() { return SkypeLink::LinkInstance(); }

    void startSkype(const QStringList& arguments)
    {
        m_skype = std::make_unique<StandInProcess>(TSR_SKYPE_STANDIN, arguments);
        QVERIFY(m_skype->waitUntilReady());
    }

    // Starts the link; a wait of 0 keeps the transport's own.
    void startLink(int answerTimeoutMs = 0, int nameTimeoutMs = 0)
    {
        auto transport = std::make_unique<DBusSkypeTransport>();
        transport->setTimeouts(answerTimeoutMs ? answerTimeoutMs : DBusSkypeTransport::AnswerTimeoutMs,
                               nameTimeoutMs ? nameTimeoutMs : DBusSkypeTransport::NameTimeoutMs);
        m_transport = transport.get();
        QVERIFY(SkypeLink::StartLink(&m_owner, std::move(transport)));
        connect(&link(), &SkypeLink::textReceived, this, [this](const QString& text) { m_received.append(text); });
    }

    void attach(const QStringList& standInArguments)
    {
        startSkype(standInArguments);
        startLink();
        QTRY_VERIFY_WITH_TIMEOUT(m_skype->commands().contains("search friends"), longWaitMs);
    }

    // Whether Skype has answered every command the link queued so far: a ping pushed behind
    // them has been answered.
    bool skypeHasCaughtUp()
    {
        const qsizetype pongs = m_skype->lines("reply").count("PONG");
        link().PushCommand(QStringLiteral("ping"));
        return QTest::qWaitFor([&] { return m_skype->lines("reply").count("PONG") > pongs; }, longWaitMs);
    }

    // The first-attach queries among the commands after the last NAME (texts queued before the
    // logout may still come first).
    QStringList firstAttachAfterLastName()
    {
        const QStringList commands = m_skype->commands();
        QStringList found = commands.mid(commands.lastIndexOf(name) + 1);
        found.removeIf([](const QString& command) { return !ExpectedCommands::firstAttach.contains(command); });
        return found;
    }

    QStringList events(const QString& start, StandInProcess* skype = nullptr)
    {
        QStringList found = (skype ? skype : m_skype.get())->lines(QStringLiteral("event"));
        found.removeIf([&start](const QString& line) { return !line.startsWith(start); });
        return found;
    }

    // Skype's texts starting with `start`, replies and notifications, in the order Skype sent them.
    QStringList sentBySkype(const QString& start)
    {
        QStringList found;
        for (const QString& line : m_skype->log()) {
            const QString text = line.section(QLatin1Char(' '), 1);
            if ((line.startsWith("reply ") || line.startsWith("notify ")) && text.startsWith(start))
                found.append(text);
        }
        return found;
    }

    QStringList receivedByLink(const QString& start)
    {
        QStringList found = m_received;
        found.removeIf([&start](const QString& text) { return !text.startsWith(start); });
        return found;
    }

    // Asks the client with this unique bus name something and waits for its answer. Whatever that
    // client sent the program before answering has reached the program's event queue by then.
    static bool answeredBy(const QString& client)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(client, "/com/Skype", "com.Skype.API", "Invoke");
        call << QStringLiteral("PING");
        return QDBusConnection::sessionBus().call(call, QDBus::Block, longWaitMs).type() == QDBusMessage::ReplyMessage;
    }

private slots:
    void initTestCase() { QVERIFY(QDBusConnection::sessionBus().isConnected()); }

    void cleanup()
    {
        SkypeLink::ShutdownLink();
        m_transport = nullptr;
        m_skype.reset();
        m_received.clear();
        m_owner.clear();
    }

    // The user logs out and in again. The keep-alive's NAME, asked while nobody was logged in, is
    // answered "OK" before the login is announced: the link sends its first queries again and
    // can send commands again.
    void readyAgainWhenNameIsAnsweredBeforeTheLogin()
    {
        attach({"--login-order", "name-first"});
        m_skype->send("logout");
        QTRY_VERIFY_WITH_TIMEOUT(!link().isApiReady(), longWaitMs);

        link().onKeepAliveTick(); // the ping cannot go out
        link().onKeepAliveTick(); // Skype silent: the link asks for it again
        QTRY_COMPARE_WITH_TIMEOUT(m_skype->commands().count(name), 2, longWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!events("NAME of").isEmpty(), longWaitMs); // held until the login

        m_skype->send("login");
        QTRY_COMPARE_WITH_TIMEOUT(firstAttachAfterLastName(), ExpectedCommands::firstAttach, longWaitMs);
        QVERIFY(link().isApiReady());
        const QStringList log = m_skype->log();
        QVERIFY(log.lastIndexOf("reply OK") < log.lastIndexOf("notify CONNSTATUS ONLINE"));

        link().PlaceCall("carol");
        QTRY_VERIFY_WITH_TIMEOUT(m_skype->commands().contains("call carol"), longWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(link().ownStatusCode(), int(UserOnline), longWaitMs);
    }

    // Skype answers the chat message after 7 s: the message reaches Skype once, its answer is
    // taken, and the commands behind it wait their turn.
    void aSlowAnswerDeliversTheCommandOnce()
    {
        attach({});
        m_skype->send("answer-delay 7000 chatmessage");
        link().PushCommand("chat create bob");
        const QString chat = "#bob/$tallowin.tester;2a01";
        QTRY_VERIFY_WITH_TIMEOUT(m_received.contains("CHAT " + chat + " STATUS DIALOG"), longWaitMs);

        link().SendChatMessage(chat, "Back in a minute");
        link().PushCommand("get userstatus");
        QTRY_VERIFY_WITH_TIMEOUT(m_received.contains("CHATMESSAGE 1001 STATUS SENDING"), longWaitMs);
        QVERIFY(skypeHasCaughtUp());

        QCOMPARE(events("chat message to "), QStringList{"chat message to " + chat + ": Back in a minute"});
        const QStringList commands = m_skype->commands();
        QCOMPARE(commands.count("chatmessage  " + chat + " Back in a minute"), 1);
        // The next command went out only once the answer had come.
        const QStringList log = m_skype->log();
        QVERIFY(log.indexOf("reply CHATMESSAGE 1001 STATUS SENDING") < log.lastIndexOf("command get userstatus"));
    }

    // Skype does not answer within the program's wait: the command counts as unanswered, is not
    // sent again, and the queue goes on. Its answer is still taken when it comes, in its place
    // among the notifications about the call that Skype sent before and after it.
    void anUnansweredCommandIsNeverSentAgain()
    {
        startSkype({});
        startLink(1500);
        QTRY_VERIFY_WITH_TIMEOUT(m_skype->commands().contains("search friends"), longWaitMs);
        m_skype->send("answer-delay 8000 call");
        QVERIFY(skypeHasCaughtUp());

        link().PlaceCall("carol");
        QVERIFY(skypeHasCaughtUp());
        QCOMPARE(m_skype->commands().count("call carol"), 1);
        QTRY_COMPARE_WITH_TIMEOUT(events("call 101 outgoing").size(), 1, longWaitMs);

        const QString answer = "CALL 101 STATUS ROUTING";
        QTRY_VERIFY_WITH_TIMEOUT(m_received.contains(answer), longWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_skype->lines("reply").contains(answer), longWaitMs);
        const QStringList log = m_skype->log();
        const qsizetype ping = log.lastIndexOf("command ping");
        QVERIFY(ping >= 0 && ping < log.indexOf("reply " + answer)); // the queue did not wait for it
        const QStringList received = receivedByLink("CALL 101 STATUS");
        QTRY_COMPARE_WITH_TIMEOUT(sentBySkype("CALL 101 STATUS").mid(0, received.size()), received, longWaitMs);
        QCOMPARE(m_skype->commands().count("call carol"), 1);
    }

    // A call picked up through DURATION reaches FINISHED right after Skype answered its status
    // query with INPROGRESS: the answer is handled first, so the call ends FINISHED. Repeated,
    // since handling them the wrong way round would be a race.
    void anAnswerIsHandledBeforeTheNotificationsAfterIt()
    {
        attach({"--no-audio"});
        for (int trial = 0; trial < 20; ++trial) {
            const QString id = QString::number(101 + trial);
            m_skype->send(QStringLiteral("after-reply get call %1 status => hangup %1").arg(id));
            m_skype->send("running-call alice -");
            const QString finished = "CALL " + id + " STATUS FINISHED";
            QTRY_VERIFY_WITH_TIMEOUT(m_received.contains(finished), longWaitMs);
            QVERIFY(skypeHasCaughtUp()); // the queries the answer asked for are answered too

            const CallTable& table = link().callTable();
            QCOMPARE(table.KnownCallCount(), 1);
            QCOMPARE(table.CallIdAt(0), id);
            QVERIFY2(table.StatusAt(0) == CallFinished, qPrintable("trial " + QString::number(trial)));
            link().ResetCallState();
        }
    }

    void aSlowApprovalStillAttaches_data()
    {
        QTest::addColumn<QStringList>("standInArguments");
        QTest::addColumn<int>("nameTimeoutMs");
        QTest::addColumn<bool>("approveByHand");

        // The user allows the program after 5 s, while the program gives up waiting after 2 s.
        QTest::newRow("approval outlasts the program's wait") << QStringList{"--approval-delay", "5"} << 2000 << false;
        QTest::newRow("approval when the user gets to it") << QStringList{"--approval-delay", "-"} << 0 << true;
    }

    void aSlowApprovalStillAttaches()
    {
        QFETCH(QStringList, standInArguments);
        QFETCH(int, nameTimeoutMs);
        QFETCH(bool, approveByHand);
        startSkype(standInArguments);
        startLink(0, nameTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!events("NAME of").isEmpty(), longWaitMs);
        if (approveByHand) {
            QTest::qWait(1000); // the user reads the question first
            m_skype->send("approve");
        }

        QTRY_VERIFY_WITH_TIMEOUT(m_skype->commands().contains("search friends"), longWaitMs);
        QVERIFY(link().isApiReady());
        if (!approveByHand)
            QVERIFY(m_skype->commands().count(name) >= 2); // asked again after each wait
    }

    // A second client takes Skype's API over while the first holds the program's NAME: the new
    // one is asked. The former one's NAME ending later (here without an answer) no longer counts:
    // it leaves the NAME to the new owner out, so the program never has two NAMEs out, and
    // attaches once when the user allows it, without asking again.
    void aNameOfAFormerOwnerEndsWithoutEffect()
    {
        startSkype({"--approval-delay", "-"});
        const QString formerOwner = QDBusConnection::sessionBus().interface()->serviceOwner("com.Skype.API");
        startLink();
        QTRY_VERIFY_WITH_TIMEOUT(!events("NAME of").isEmpty(), longWaitMs);

        const std::unique_ptr<StandInProcess> former = std::exchange(m_skype, {});
        startSkype({"--approval-delay", "-", "--take-over"});
        QTRY_VERIFY_WITH_TIMEOUT(!events("NAME of").isEmpty(), longWaitMs);
        former->send("release");
        QTRY_VERIFY_WITH_TIMEOUT(!events("released", former.get()).isEmpty(), longWaitMs);
        QVERIFY(answeredBy(formerOwner));
        QCoreApplication::processEvents(); // the end of the former NAME
        m_transport->discover();           // as the link does when Skype announces its API meanwhile

        m_skype->send("approve");
        QTRY_VERIFY_WITH_TIMEOUT(m_skype->commands().contains("search friends"), longWaitMs);
        QVERIFY(skypeHasCaughtUp());
        QCOMPARE(m_skype->commands().count(name), 1);
        QCOMPARE(m_skype->commands().count("search friends"), 1);
        QVERIFY(link().isApiReady());
    }

    // The program ends while Skype keeps it waiting: the link ends at once.
    void shutdownDoesNotWaitForSkype_data()
    {
        QTest::addColumn<QStringList>("standInArguments");
        QTest::addColumn<bool>("attached");

        QTest::newRow("NAME held for the user's approval") << QStringList{"--approval-delay", "-"} << false;
        QTest::newRow("command answered in ten minutes") << QStringList{"--answer-delay", "600000"} << true;
    }

    void shutdownDoesNotWaitForSkype()
    {
        QFETCH(QStringList, standInArguments);
        QFETCH(bool, attached);
        startSkype(standInArguments);
        startLink();
        if (attached) // the first query waits for its answer, the rest of the queue behind it
            QTRY_VERIFY_WITH_TIMEOUT(m_skype->commands().contains("get currentuserhandle"), longWaitMs);
        else
            QTRY_VERIFY_WITH_TIMEOUT(!events("NAME of").isEmpty(), longWaitMs);

        QElapsedTimer shutdown;
        shutdown.start();
        SkypeLink::ShutdownLink();
        QVERIFY2(shutdown.elapsed() < 30000, qPrintable(QString::number(shutdown.elapsed()) + " ms"));
    }
};

QTEST_GUILESS_MAIN(TestSkypeTimingDBus)
#include "tst_skypetiming_dbus.moc"
