/*
 * Tests the SkypeLink singleton by playing Skype's side through an in-process transport. Each test
 * starts a link owned by a WindowMessageRecorder in init() and shuts it down in cleanup(), so
 * every test begins before the first attach, with one discovery already made. Steps push attach
 * statuses, texts from Skype and keep-alive ticks. The tests then check the commands the transport
 * received (through DeliveredCommands), the link's state flags, discovery counts and the window
 * messages sent to the owner. The helpers start(), play() and tick() share m_skype and
 * m_delivered, which start() sets before the transport is moved into the link.
 */
#include "DeliveredCommands.h"
#include "ExpectedCommands.h"
#include "platform/WindowMessages.h"
#include "skype/InProcessSkypeTransport.h"
#include "skype/SkypeLink.h"
#include "support/WindowMessageRecorder.h"

#include <QStringDecoder>
#include <QTest>

using ExpectedCommands::firstAttach;

// The link against a Skype played by the test through the in-process transport. Timer-driven
// steps are driven by calling onKeepAliveTick() directly: each call is one 30 s period.
class TestSkypeLink : public QObject {
    Q_OBJECT

    WindowMessageRecorder* m_owner = nullptr;
    // Non-owning pointer to the transport after StartLink takes ownership; only used between
    // start() and the ShutdownLink in cleanup().
    InProcessSkypeTransport* m_skype = nullptr;
    // Every text the link emitted through textReceived since init(), in arrival order.
    QStringList m_received;
    // Reads deliveries from the same transport as m_skype; it is rebuilt on each start() and reset
    // after shutdown.
    std::unique_ptr<DeliveredCommands> m_delivered;

    // Every check goes through the singleton; aNewLinkStartsAfresh relies on a call after
    // ShutdownLink yielding an instance with default state.
    static SkypeLink& link() { return SkypeLink::LinkInstance(); }

    // The raw pointer and DeliveredCommands are taken before the move, because after std::move the
    // unique_ptr no longer reaches the transport. On failure it returns before connecting
    // textReceived.
    bool start(std::unique_ptr<InProcessSkypeTransport> transport = std::make_unique<InProcessSkypeTransport>())
    {
        m_skype = transport.get();
        m_delivered = std::make_unique<DeliveredCommands>(*m_skype);
        if (!SkypeLink::StartLink(m_owner, std::move(transport)))
            return false;
        connect(&link(), &SkypeLink::textReceived, this, [this](const QString& text) { m_received.append(text); });
        return true;
    }

    // Returns only what arrived since the previous call, so tests call it once to discard earlier
    // deliveries, such as the first-attach queries, before the step they check.
    QStringList newlyDelivered() { return m_delivered->newlyDelivered(); }

    void tick(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            link().onKeepAliveTick();
    }

    // Plays Skype's part: "ok" (attach success), "refuse", "available" (API available),
    // "gone" (Skype's window went away), "pong", "loggedout" (the user logged out), "tick" (30 s pass).
    void play(const QString& steps)
    {
        // SkipEmptyParts makes play("") a no-op and tolerates doubled blanks.
        for (const QString& step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // An unknown step fails the test through QFAIL, which returns only from play(), so the
            // calling test goes on after it.
            if (step == QLatin1String("ok"))
                m_skype->attach(SKYPE_ATTACH_SUCCESS);
            else if (step == QLatin1String("refuse"))
                m_skype->attach(SKYPE_ATTACH_REFUSED);
            else if (step == QLatin1String("available"))
                m_skype->attach(SKYPE_ATTACH_API_AVAILABLE);
            else if (step == QLatin1String("gone"))
                m_skype->loseApiWindow();
            else if (step == QLatin1String("pong"))
                m_skype->send(QStringLiteral("pong"));
            else if (step == QLatin1String("loggedout"))
                m_skype->send(QStringLiteral("CONNSTATUS LOGGEDOUT"));
            else if (step == QLatin1String("tick"))
                tick();
            else
                QFAIL(qPrintable("unknown step " + step));
        }
    }

private slots:
    // Each test gets a new owner and a started link, so discoverCount() is 1 before any step.
    void init()
    {
        m_owner = new WindowMessageRecorder;
        m_received.clear();
        QVERIFY(start());
    }

    // The link is shut down before the owner is deleted and the pointers are cleared, so it no
    // longer uses the recorder or the transport once they go.
    void cleanup()
    {
        SkypeLink::ShutdownLink();
        m_skype = nullptr;
        m_delivered.reset();
        delete m_owner;
        m_owner = nullptr;
    }

    // Before any attach the queue is closed, so the pushed command is rejected and is not among
    // the first-attach queries delivered after success.
    void firstAttachSendsTheFourQueriesAndDropsEarlierCommands()
    {
        QVERIFY(!link().PushCommand("get call 5 status"));
        QVERIFY(!link().isApiReady());
        QVERIFY(!link().friendsRequested());
        QCOMPARE(m_skype->discoverCount(), 1);

        m_skype->attach(SKYPE_ATTACH_SUCCESS);
        QVERIFY(link().isApiReady());
        QVERIFY(link().isQueueOpen());
        QVERIFY(link().isKeepAliveRunning());
        QVERIFY(link().friendsRequested());
        QCOMPARE(newlyDelivered(), firstAttach);
    }

    // A text pushed while the sender is idle goes at once, not at the sender's next look at the
    // queue: the first attach's queries, and a command long after them.
    void aPushedTextWakesTheIdleSender()
    {
        // With an hour between idle polls, a delivery within the test can only come from the push
        // waking the sender.
        link().setIdlePoll(std::chrono::hours(1));
        m_skype->attach(SKYPE_ATTACH_SUCCESS);
        QCOMPARE(newlyDelivered(), firstAttach);
        // Gives the sender time to finish the first batch and go idle before the next push.
        QTest::qWait(100);
        QVERIFY(link().PushCommand(QStringLiteral("get call 7 status")));
        QCOMPARE(newlyDelivered(), QStringList{QStringLiteral("get call 7 status")});
    }

    // Pending authorization and not-available leave the queue closed and start no discovery. API
    // available starts one only while not attached.
    void waitingStatusesChangeNothing()
    {
        play("");
        m_skype->attach(SKYPE_ATTACH_PENDING_AUTHORIZATION);
        m_skype->attach(SKYPE_ATTACH_NOT_AVAILABLE);
        QVERIFY(!link().isQueueOpen());
        QCOMPARE(m_skype->discoverCount(), 1);

        m_skype->attach(SKYPE_ATTACH_API_AVAILABLE);
        QCOMPARE(m_skype->discoverCount(), 2); // not attached yet: ask again

        play("ok available");
        QCOMPARE(m_skype->discoverCount(), 2); // attached: the announcement is ignored
        QCOMPARE(newlyDelivered(), firstAttach);
    }

    // Only the exact text "pong", in any letter case, counts as the answer to a ping and is not
    // handed on. A leading blank makes it an ordinary text. An empty text is neither counted nor
    // handed on.
    void textsFromSkype_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("countsAsPong");
        QTest::addColumn<bool>("handedOn");

        QTest::newRow("pong") << "pong" << true << false;
        QTest::newRow("PONG") << "PONG" << true << false;
        QTest::newRow("Pong") << "Pong" << true << false;
        QTest::newRow("blank before pong") << " pong" << false << true;
        QTest::newRow("notification") << "CALL 17 STATUS FINISHED" << false << true;
        QTest::newRow("notification with trailing blank") << "USERSTATUS ONLINE " << false << true;
        QTest::newRow("empty") << "" << false << false;
    }

    void textsFromSkype()
    {
        QFETCH(QString, text);
        QFETCH(bool, countsAsPong);
        QFETCH(bool, handedOn);

        // One tick after the attach sends the first ping.
        play("ok tick"); // "ping" sent, waiting for its answer
        QCOMPARE(newlyDelivered(), firstAttach + QStringList{"ping"});

        m_skype->send(text);
        QCOMPARE(m_received, handedOn ? QStringList{text} : QStringList{});

        // On the second tick, a counted pong lets another ping go without discovery. An unanswered
        // ping counts a miss and starts a second discovery, with no new ping.
        tick();
        if (countsAsPong) {
            QCOMPARE(newlyDelivered(), QStringList{"ping"});
            QCOMPARE(m_skype->discoverCount(), 1);
        } else {
            QCOMPARE(newlyDelivered(), QStringList{});
            QCOMPARE(m_skype->discoverCount(), 2);
        }
    }

    // Trace: tick 1 sends a ping; ticks 2 to 4 each count a miss and rediscover while the queue
    // stays open; tick 5 at 150 s drops the link without a fifth discovery and without telling the
    // owner.
    void silentSkypeIsLostAtTheFifthTick()
    {
        play("ok");
        QCOMPARE(newlyDelivered(), firstAttach);

        tick(); // 30 s
        QCOMPARE(newlyDelivered(), QStringList{"ping"});
        QCOMPARE(m_skype->discoverCount(), 1);

        // At tick n (n = 2, 3, 4), discoverCount() is n and missCount() is n - 1; no second ping
        // is sent.
        for (int discovers = 2; discovers <= 4; ++discovers) { // 60, 90, 120 s
            tick();
            QCOMPARE(m_skype->discoverCount(), discovers);
            QCOMPARE(link().missCount(), discovers - 1);
            QVERIFY(link().isQueueOpen());
            QVERIFY(link().isApiReady());
        }
        QCOMPARE(newlyDelivered(), QStringList{});

        tick(); // 150 s
        QVERIFY(!link().isQueueOpen());
        QVERIFY(!link().isApiReady());
        QVERIFY(!link().isKeepAliveRunning());
        QCOMPARE(m_skype->discoverCount(), 4);
        QVERIFY(!link().PushCommand("ping"));
        QCOMPARE(m_owner->messages().size(), 0); // the owner is not told
    }

    // A pong or a new attach success, arriving either right after the first ping or after three
    // misses, must reset the miss count.
    void anAnswerBeforeTheFifthTickKeepsTheLink_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::newRow("pong at 45 s") << "ok tick pong";
        QTest::newRow("pong at 130 s") << "ok tick tick tick tick pong";
        QTest::newRow("attach at 70 s") << "ok tick tick ok";
        QTest::newRow("attach at 130 s") << "ok tick tick tick tick ok";
    }

    void anAnswerBeforeTheFifthTickKeepsTheLink()
    {
        QFETCH(QString, steps);
        play(steps);
        // Drops what the steps delivered, including the first ping and any repeated queries.
        newlyDelivered();

        // The next tick must send a fresh ping with missCount() back to 0.
        tick();
        QCOMPARE(newlyDelivered(), QStringList{"ping"});
        QCOMPARE(link().missCount(), 0);
        QVERIFY(link().isKeepAliveRunning());
        QVERIFY(link().isApiReady());
    }

    // firstAttachCommandsAgain is false only when the link was still attached while rediscovering,
    // so the next success does not repeat the four queries.
    void attachAgain_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("firstAttachCommandsAgain");

        // Steps between the first attach and the next one.
        QTest::newRow("during re-discovery") << "tick tick" << false;
        // Five ticks lose the link; "available" then asks for discovery again so the final "ok"
        // can attach.
        QTest::newRow("after lost") << "tick tick tick tick tick available" << true;
        QTest::newRow("after refusal") << "refuse" << true;
        QTest::newRow("after refusal during re-discovery") << "tick tick refuse" << true;
        QTest::newRow("after Skype's window went away") << "gone available" << true;
        // Skype takes the program back before it announces the user's new login.
        QTest::newRow("after a logout, during re-discovery") << "loggedout tick tick" << true;
        // A logout alone, with no ticks, also makes the next attach repeat the first-attach
        // queries.
        QTest::newRow("after a logout") << "loggedout" << true;
    }

    void attachAgain()
    {
        QFETCH(QString, steps);
        QFETCH(bool, firstAttachCommandsAgain);

        play("ok");
        newlyDelivered();
        // The rows hold no empty steps, so splitting without SkipEmptyParts still yields one step
        // per word.
        for (const QString& step : steps.split(QLatin1Char(' '))) {
            play(step);
            newlyDelivered(); // let the sender deliver what the step queued
        }
        play("ok");

        QCOMPARE(newlyDelivered(), firstAttachCommandsAgain ? firstAttach : QStringList{});
        QVERIFY(link().isApiReady());
        QVERIFY(link().isKeepAliveRunning());
        tick();
        QCOMPARE(newlyDelivered(), QStringList{"ping"});
    }

    // Losing Skype's window drops the link at once, with no ticks; a later API-available status
    // starts a second discovery.
    void lostWhenSkypeWindowGoes()
    {
        play("ok gone");
        QVERIFY(!link().isApiReady());
        QVERIFY(!link().isQueueOpen());
        QVERIFY(!link().isKeepAliveRunning());

        m_skype->attach(SKYPE_ATTACH_API_AVAILABLE);
        QCOMPARE(m_skype->discoverCount(), 2);
    }

    // A refusal must reach the owner exactly once, whether it arrives before the first attach,
    // while attached or during re-discovery.
    void refusalReachesTheOwnerOnce_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::newRow("while discovering") << "refuse";
        QTest::newRow("while attached") << "ok refuse";
        QTest::newRow("during re-discovery") << "ok tick tick refuse";
    }

    void refusalReachesTheOwnerOnce()
    {
        QFETCH(QString, steps);
        play(steps);
        const int discovers = m_skype->discoverCount();

        // The refusal message reaches the recorder asynchronously, so QTRY_COMPARE spins the event
        // loop until exactly one WM_LINK_REFUSED with zero parameters is recorded.
        QTRY_COMPARE(m_owner->messages(), (QList<WindowMessageRecorder::Message>{{WM_LINK_REFUSED, 0, 0}}));
        QVERIFY(!link().isApiReady());
        QVERIFY(!link().isQueueOpen());
        QVERIFY(!link().PushCommand("ping"));
        QVERIFY(!link().isKeepAliveRunning());

        // Refused, the link does not keep asking: a refusal is shown once.
        tick(5);
        // Five ticks, 150 s, start no discovery after a refusal.
        QCOMPARE(m_skype->discoverCount(), discovers);
        // Flushes any late message so that a second refusal notice would be counted.
        QCoreApplication::processEvents();
        QCOMPARE(m_owner->count(WM_LINK_REFUSED), 1);

        // An API-available status after a refusal starts discovery again.
        m_skype->attach(SKYPE_ATTACH_API_AVAILABLE);
        QCOMPARE(m_skype->discoverCount(), discovers + 1);
    }

    // A null text is rejected outright. Texts holding a zero character are accepted by
    // PushCommand, but cutting at the first zero leaves nothing, so nothing is delivered.
    void emptyTextsAreNeverSent_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("queued");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("only a zero character") << QString(QChar(0)) << true;
        QTest::newRow("zero character first") << QString(QChar(0)) + "ping" << true;
    }

    void emptyTextsAreNeverSent()
    {
        QFETCH(QString, text);
        QFETCH(bool, queued);
        play("ok");
        newlyDelivered();
        // Baseline for the attempt count; every row expects exactly one more attempt and no
        // delivered text.
        const int attempts = m_skype->deliveryAttempts();

        QCOMPARE(link().PushCommand(text), queued);
        QCOMPARE(newlyDelivered(), QStringList{});
        QCOMPARE(m_skype->deliveryAttempts(), attempts + 1); // the marker only
    }

    // The text is cut at its first zero character, so only "ping" arrives.
    void textIsCutAtItsFirstZeroCharacter()
    {
        play("ok");
        newlyDelivered();
        link().PushCommand(QStringLiteral("ping") + QChar(0) + QStringLiteral("garbage"));
        QCOMPARE(newlyDelivered(), QStringList{"ping"});
    }

    // A text is sent only if its UTF-8 form stays below 1024 bytes. For example, 1021 'a' plus é
    // (2 bytes) is 1023 and is sent; 1022 plus é is 1024 and is not; 1021 plus the euro sign is
    // 1024; 1019 plus the emoji is 1023; 600 é make 1200.
    void commandSizeLimit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("sent");

        const QString euro = QStringLiteral("\u20AC");             // 3 bytes in UTF-8
        const QString smile = QString::fromUcs4(U"\U0001F600", 1); // 4 bytes in UTF-8
        QTest::newRow("1023 bytes") << QString(1023, 'a') << true;
        QTest::newRow("1024 bytes") << QString(1024, 'a') << false;
        QTest::newRow("two-byte character ends at 1023") << QString(1021, 'a') + QChar(0xE9) << true;
        QTest::newRow("two-byte character reaches 1024") << QString(1022, 'a') + QChar(0xE9) << false;
        QTest::newRow("three-byte character reaches 1024") << QString(1021, 'a') + euro << false;
        QTest::newRow("four-byte character ends at 1023") << QString(1019, 'a') + smile << true;
        QTest::newRow("four-byte character reaches 1024") << QString(1020, 'a') + smile << false;
        QTest::newRow("600 characters, 1200 bytes") << QString(600, QChar(0xE9)) << false;
        QTest::newRow("lone surrogate") << QStringLiteral("chatmessage  c1 ") + QChar(0xD800) << true;
    }

    void commandSizeLimit()
    {
        QFETCH(QString, text);
        QFETCH(bool, sent);
        play("ok");
        newlyDelivered();

        // PushCommand accepts oversize texts; they are refused only when the sender reaches them.
        QVERIFY(link().PushCommand(text));
        link().PushCommand("ping");
        const QStringList delivered = newlyDelivered();
        QCOMPARE(delivered.size(), sent ? 2 : 1);
        QCOMPARE(delivered.last(), "ping"); // a refused text does not hold up the ones behind it

        // Each byte array the transport holds must stay under MaxCommandBytes and decode as valid
        // UTF-8, including the lone-surrogate row.
        const QByteArrayList bytes = m_skype->delivered();
        for (const QByteArray& utf8 : bytes) {
            QVERIFY(utf8.size() < SkypeLink::MaxCommandBytes);
            // A stateless decoder judges each command on its own, so hasError() reflects only that
            // array.
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            static_cast<void>(decoder(utf8));
            QVERIFY2(!decoder.hasError(), "invalid UTF-8 sent");
        }
        if (sent)
            QVERIFY(bytes.contains(text.toUtf8()));
    }

    // A chat message too long for one command goes out cut between two characters, as much of it
    // as fits. The command "chatmessage  c1 " takes 16 bytes, the terminator 1: 1007 are left.
    void longChatMessageIsCut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sentText");

        const QString zhe = QStringLiteral("\u0416");              // 2 bytes in UTF-8
        const QString han = QStringLiteral("\u4E2D");              // 3 bytes
        const QString smile = QString::fromUcs4(U"\U0001F600", 1); // 4 bytes, a surrogate pair
        QTest::newRow("512 ASCII") << QString(512, 'a') << QString(512, 'a');
        QTest::newRow("512 Cyrillic") << zhe.repeated(512) << zhe.repeated(503);
        QTest::newRow("400 CJK") << han.repeated(400) << han.repeated(335);
        QTest::newRow("emoji ends at the limit") << QString(1003, 'a') + smile << QString(1003, 'a') + smile;
        // 1005 + 4 = 1009 bytes, so the cut falls before the surrogate pair, never between its
        // halves, and the trailing "b" is dropped as well.
        QTest::newRow("emoji across the limit") << QString(1005, 'a') + smile + "b" << QString(1005, 'a');
        QTest::newRow("emoji after the limit") << QString(1007, 'a') + smile << QString(1007, 'a');
        QTest::newRow("emojis only") << smile.repeated(300) << smile.repeated(251);
    }

    void longChatMessageIsCut()
    {
        QFETCH(QString, text);
        QFETCH(QString, sentText);
        play("ok");
        newlyDelivered();

        link().SendChatMessage("c1", text);
        QCOMPARE(newlyDelivered(), QStringList{"chatmessage  c1 " + sentText});

        const QByteArrayList bytes = m_skype->delivered();
        const auto sent = std::find_if(bytes.cbegin(), bytes.cend(),
                                       [](const QByteArray& utf8) { return utf8.startsWith("chatmessage  c1 "); });
        QVERIFY(sent != bytes.cend());
        const QByteArray& utf8 = *sent;
        // The +1 accounts for the terminator, which must also fit within MaxCommandBytes.
        QVERIFY(utf8.size() + 1 <= SkypeLink::MaxCommandBytes);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        static_cast<void>(decoder(utf8));
        QVERIFY2(!decoder.hasError(), "invalid UTF-8 sent");
    }

    // Each text gets one try and five retries, six attempts in all. With 5 failures "a" succeeds
    // on attempt 6 and "b" on 7. With 6, "a" is dropped and "b" succeeds on 7. With 11, "b"
    // succeeds on 12. With 12, both are dropped after 12.
    void eachTextHasItsOwnRetries_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<QStringList>("delivered");
        QTest::addColumn<int>("attempts");

        // Two texts "a" and "b" queued together; the next `failures` deliveries fail.
        QTest::newRow("first taken at its last retry") << 5 << QStringList{"a", "b"} << 7;
        QTest::newRow("first dropped after five retries") << 6 << QStringList{"b"} << 7;
        QTest::newRow("first dropped, second at its last retry") << 11 << QStringList{"b"} << 12;
        QTest::newRow("both dropped") << 12 << QStringList{} << 12;
    }

    void eachTextHasItsOwnRetries()
    {
        QFETCH(int, failures);
        QFETCH(QStringList, delivered);
        QFETCH(int, attempts);
        play("ok");
        newlyDelivered();
        const int before = m_skype->deliveryAttempts();

        // Makes the next `failures` deliveries fail, counted across both texts.
        m_skype->failDeliveries(failures);
        link().PushCommand("a");
        link().PushCommand("b");
        QCOMPARE(newlyDelivered(), delivered);
        QCOMPARE(m_skype->deliveryAttempts() - before - 1, attempts); // without the marker
    }

    // A command Skype may have acted on without answering is not sent again; the next one goes.
    void anUnansweredTextIsNeverSentAgain()
    {
        play("ok");
        newlyDelivered();
        const int before = m_skype->deliveryAttempts();

        // The first delivery, "call carol", gets no answer; the sender moves on to the next
        // command instead of retrying, so exactly two attempts are made.
        m_skype->leaveUnanswered(1);
        link().PlaceCall("carol");
        link().PushCommand("get userstatus");
        QCOMPARE(newlyDelivered(), (QStringList{"call carol", "get userstatus"}));
        QCOMPARE(m_skype->deliveryAttempts() - before - 1, 2); // without the marker
    }

    // A second StartLink while a link runs returns true but keeps the first owner and transport:
    // no new discovery is made, and the refusal reaches only the first owner.
    void startLinkTwice()
    {
        WindowMessageRecorder otherOwner;
        QVERIFY(SkypeLink::StartLink(&otherOwner, std::make_unique<InProcessSkypeTransport>()));
        QCOMPARE(m_skype->discoverCount(), 1);

        m_skype->attach(SKYPE_ATTACH_REFUSED);
        QTRY_COMPARE(m_owner->count(WM_LINK_REFUSED), 1);
        QCOMPARE(otherOwner.messages().size(), 0);
    }

    // When the transport fails to open, StartLink returns false and commands are rejected; a later
    // start() with a working transport begins discovery normally.
    void startLinkFailsWithoutTransport()
    {
        SkypeLink::ShutdownLink();
        auto transport = std::make_unique<InProcessSkypeTransport>();
        transport->setOpenResult(false);
        QVERIFY(!SkypeLink::StartLink(m_owner, std::move(transport)));
        QVERIFY(!link().PushCommand("ping"));

        QVERIFY(start()); // a later start may still succeed
        QCOMPARE(m_skype->discoverCount(), 1);
    }

    void shutdownEndsTheSenderThread_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("waiting for the first attach") << "waiting";
        QTest::newRow("retrying a failing delivery") << "retrying";
        QTest::newRow("idle") << "idle";
    }

    // Shutdown must end the sender thread in each of its three states: before any attach, inside a
    // retry loop and idle.
    void shutdownEndsTheSenderThread()
    {
        QFETCH(QString, situation);
        if (situation != QLatin1String("waiting")) {
            play("ok");
            newlyDelivered();
        }
        if (situation == QLatin1String("retrying")) {
            const int attempts = m_skype->deliveryAttempts();
            // With 1000 failures queued, the sender is still retrying when shutdown comes; the
            // QTRY waits for at least two new attempts so the retry loop is running.
            m_skype->failDeliveries(1000);
            link().PushCommand("get userstatus");
            QTRY_VERIFY(m_skype->deliveryAttempts() > attempts + 1);
        }
        SkypeLink::ShutdownLink(); // returns only once the sender thread has ended
        // After shutdown no instance remains until link() is called again.
        QVERIFY(!SkypeLink::HasInstance());
    }

    // State set on one link must not survive shutdown. The next link() has no owner, is not ready,
    // has an empty handle and chat name, status code 0, IsIncomingCall() true and chatCreated()
    // unset.
    void aNewLinkStartsAfresh()
    {
        play("ok");
        link().setCurrentUserHandle("alice");
        link().setOwnStatusCode(3);
        link().setIncomingCall(false);
        link().setChatName("#alice/$bob;1");
        link().chatCreated().set();
        SkypeLink::ShutdownLink();

        SkypeLink& fresh = link();
        QVERIFY(!fresh.isApiReady());
        QVERIFY(!fresh.isQueueOpen());
        QVERIFY(!fresh.friendsRequested());
        QVERIFY(fresh.IsIncomingCall());
        QCOMPARE(fresh.CurrentUserHandle(), QString());
        QCOMPARE(fresh.ownStatusCode(), 0);
        QCOMPARE(fresh.chatName(), QString());
        QVERIFY(!fresh.chatCreated().isSet());
        QCOMPARE(fresh.owner(), nullptr);
    }
};

// Runs the tests under a QCoreApplication without a GUI. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestSkypeLink)
#include "tst_skypelink.moc"
