#include "audio/AudioServer.h"
#include "audio/CallTimeline.h"

#include <QTest>
#include <algorithm>
#include <map>

using Samples = std::vector<std::int16_t>;

namespace {

constexpr int PerMs = SideTimeline::SamplesPerMs;
constexpr std::int64_t Origin = 7'000'000; // the steady clock's reading at the recording's start, in µs
constexpr int WorkerStepMs = 40;
constexpr int ReadBlocks = AudioServer::MaxReceive / AudioServer::BlockBytes; // the most one read takes
constexpr int Marker = 7;     // the constant a second connection sends, so the sum can be told apart

// One connection of a side as a sender plays it. Its samples are numbered by where they belong
// on the recording: a sample that belongs at position p carries p / 4 + 1, so where it lands in
// the output tells how far it was moved. Block k belongs to [fromMs + 10 k, fromMs + 10 k + 10).
struct Send {
    int side = CallTimeline::MySide;
    int connection = 1;
    int fromMs = 0;
    int toMs = 0;
    int stallFromMs = -1; // blocks of [stallFromMs, stallToMs) are lost, or come at stallToMs
    int stallToMs = -1;
    bool burst = false;
    int firstDelayMs = 0; // the first read comes this much late, the next ones on time
    int jitterMs = 0;     // every seventh block comes this much late, the backlog right after it
    bool closes = false;  // the connection ends after its last block
    bool marker = false;  // sends Marker instead of numbered samples
};

struct Expect {
    int maxStepMs = 1;    // how far any sample may land from where it belongs
    int maxDroppedMs = 0; // of the samples that arrived, how many may be missing
    bool absent = false;  // the side's channel is all silence
};

} // namespace

Q_DECLARE_METATYPE(Send)
Q_DECLARE_METATYPE(QList<Send>)
Q_DECLARE_METATYPE(Expect)

namespace {

struct Event {
    std::int64_t timeMs = 0;
    int order = 0; // keeps each connection's reads in order at equal times
    enum Kind { Read, Close, Pause, Resume } kind = Read;
    int side = 0;
    int connection = 0;
    Samples samples;
    bool numbered = false;
};

class Scenario {
public:
    Scenario(int pauseFromMs, int pauseToMs) : m_pauseFrom(pauseFromMs), m_pauseTo(pauseToMs) {}

    // Where a moment of the sender's belongs on the recording, which leaves the pause out.
    std::int64_t positionOf(std::int64_t ms) const
    {
        if (m_pauseFrom >= 0 && ms >= m_pauseTo)
            ms -= m_pauseTo - m_pauseFrom;
        return ms * PerMs;
    }
    bool inPause(std::int64_t ms) const { return m_pauseFrom >= 0 && ms >= m_pauseFrom && ms < m_pauseTo; }

    void add(const Send& send)
    {
        std::vector<std::pair<std::int64_t, Samples>> blocks; // delivery time, block
        std::int64_t earliest = 0;
        int n = 0;
        for (int ms = send.fromMs; ms < send.toMs; ms += 10, ++n) {
            const bool stalled = ms >= send.stallFromMs && ms < send.stallToMs;
            if (stalled && !send.burst)
                continue;
            std::int64_t delivery = ms + 10;
            if (stalled)
                delivery = send.stallToMs;
            if (n == 0)
                delivery += send.firstDelayMs;
            if (send.jitterMs && n % 7 == 3)
                delivery += send.jitterMs;
            delivery = std::max(delivery, earliest);
            earliest = delivery;
            if (inPause(delivery) || inPause(ms))
                continue; // not taken while paused
            Samples block(CallTimeline::BlockSamples);
            for (int i = 0; i < CallTimeline::BlockSamples; ++i)
                block[std::size_t(i)] = send.marker ? Marker : std::int16_t((positionOf(ms) + i) / 4 + 1);
            blocks.emplace_back(delivery, std::move(block));
        }
        // Blocks due at the same moment come in reads as large as the servers take.
        for (std::size_t i = 0; i < blocks.size();) {
            Event read{blocks[i].first, m_order++, Event::Read, send.side, send.connection, {}, !send.marker};
            for (int k = 0; k < ReadBlocks && i < blocks.size() && blocks[i].first == read.timeMs; ++k, ++i)
                read.samples.insert(read.samples.end(), blocks[i].second.begin(), blocks[i].second.end());
            m_events.push_back(std::move(read));
        }
        if (send.closes)
            m_events.push_back({earliest + 1, m_order++, Event::Close, send.side, send.connection, {}});
    }

    // Plays the events against the timeline, the worker writing every 40 ms, and returns both
    // sides as written.
    std::array<Samples, 2> play(CallTimeline& timeline, int endMs, bool finish = true)
    {
        if (m_pauseFrom >= 0) {
            m_events.push_back({m_pauseFrom, m_order++, Event::Pause, 0, 0, {}});
            m_events.push_back({m_pauseTo, m_order++, Event::Resume, 0, 0, {}});
        }
        std::stable_sort(m_events.begin(), m_events.end(), [](const Event& a, const Event& b) {
            return a.timeMs != b.timeMs ? a.timeMs < b.timeMs : a.order < b.order;
        });
        timeline.start(Origin);
        std::array<Samples, 2> out;
        std::int64_t next = 0;
        auto writeUpTo = [&](std::int64_t end) {
            Samples mine(CallTimeline::BlockSamples), theirs(CallTimeline::BlockSamples);
            for (; next < end; ++next) {
                timeline.takeBlock(next, mine.data(), theirs.data());
                out[0].insert(out[0].end(), mine.begin(), mine.end());
                out[1].insert(out[1].end(), theirs.begin(), theirs.end());
            }
        };
        std::size_t e = 0;
        for (int now = 0; now <= endMs; ++now) {
            for (; e < m_events.size() && m_events[e].timeMs <= now; ++e) {
                const Event& event = m_events[e];
                const std::int64_t time = Origin + event.timeMs * 1000;
                const auto side = CallTimeline::Side(event.side);
                switch (event.kind) {
                case Event::Read:
                    if (event.numbered)
                        m_expected[event.side] += int(event.samples.size());
                    timeline.place(side, std::uint64_t(event.connection), time, event.samples.data(),
                                   int(event.samples.size()));
                    break;
                case Event::Close:
                    timeline.close(side, std::uint64_t(event.connection));
                    break;
                case Event::Pause:
                    timeline.pause(time);
                    break;
                case Event::Resume:
                    timeline.resume(time);
                    break;
                }
            }
            if (now % WorkerStepMs == 0)
                writeUpTo(timeline.writableBlocks(Origin + now * 1000LL, true, true));
        }
        if (finish)
            writeUpTo(timeline.finalBlocks(Origin + endMs * 1000LL));
        return out;
    }

    // The numbered samples delivered before the end.
    int expectedSamples(int side) const { return m_expected[side]; }

private:
    int m_pauseFrom;
    int m_pauseTo;
    int m_order = 0;
    int m_expected[2] = {0, 0};
    std::vector<Event> m_events;
};

// How far the samples of a side landed from where they belong (in samples), and how many came out.
struct Placement {
    std::int64_t worstStep = 0;
    int numbered = 0;
};

Placement measure(const Samples& channel, const std::vector<std::pair<std::int64_t, std::int64_t>>& markerSpans)
{
    Placement result;
    for (std::size_t p = 0; p < channel.size(); ++p) {
        int value = channel[p];
        for (const auto& [from, to] : markerSpans) {
            if (std::int64_t(p) >= from && std::int64_t(p) < to)
                value -= Marker;
        }
        if (value <= 0)
            continue;
        ++result.numbered;
        const std::int64_t step = std::int64_t(p) - std::int64_t(value - 1) * 4;
        if (std::abs(step) > std::abs(result.worstStep))
            result.worstStep = step < 0 ? step : std::max<std::int64_t>(step - 3, 0);
    }
    return result;
}

} // namespace

class TestCallTimeline : public QObject {
    Q_OBJECT

private slots:
    // Each side's samples land where they belong on the recording's clock, whatever the streams
    // do; a side that is not there is silence.
    void samplesLandWhereTheyBelong_data()
    {
        QTest::addColumn<QList<Send>>("sends");
        QTest::addColumn<int>("pauseFromMs");
        QTest::addColumn<int>("pauseToMs");
        QTest::addColumn<int>("endMs");
        QTest::addColumn<Expect>("mySide");
        QTest::addColumn<Expect>("remoteSide");

        const int my = CallTimeline::MySide, remote = CallTimeline::RemoteSide;
        auto both = [&](int toMs, Send remoteSend) {
            Send mine{my, 1, 0, toMs};
            remoteSend.side = remote;
            if (remoteSend.toMs == 0)
                remoteSend.toMs = toMs;
            return QList<Send>{mine, remoteSend};
        };
        const Expect exact;

        QTest::newRow("steady") << both(3000, Send{}) << -1 << -1 << 3000 << exact << exact;
        QTest::newRow("remote side starts 1.5 s late")
            << both(4000, Send{remote, 1, 1500}) << -1 << -1 << 4000 << exact << exact;
        QTest::newRow("remote side stalls 1 s, that audio lost")
            << both(4000, Send{remote, 1, 0, 0, 1000, 2000}) << -1 << -1 << 4000 << exact << exact;
        QTest::newRow("remote side stalls 1 s, then the backlog in a burst")
            << both(4000, Send{remote, 1, 0, 0, 1000, 2000, true}) << -1 << -1 << 4000 << exact << exact;
        QTest::newRow("remote side stalls 5 s, that audio lost")
            << both(8000, Send{remote, 1, 0, 0, 1000, 6000}) << -1 << -1 << 8000 << exact << exact;
        // The writing waits 2 s for a quiet side: the backlog's older part comes too late and is
        // dropped; the rest is in place.
        QTest::newRow("remote side stalls 3 s, then the backlog in a burst")
            << both(6000, Send{remote, 1, 0, 0, 1000, 4000, true}) << -1 << -1 << 6000 << exact
            << Expect{1, 1100, false};
        QTest::newRow("jittery delivery, backlog right after")
            << both(3000, Send{remote, 1, 0, 0, -1, -1, false, 0, 60}) << -1 << -1 << 3000 << exact << exact;
        // The connection moves back as a whole once the reads after it show where it belongs.
        QTest::newRow("first read comes 40 ms late")
            << both(3000, Send{remote, 1, 0, 0, -1, -1, false, 40}) << -1 << -1 << 3000 << exact << exact;
        QTest::newRow("the remote side starts late with a backlog")
            << both(3000, Send{remote, 1, 1000, 0, -1, -1, false, 200}) << -1 << -1 << 3000 << exact << exact;
        // Two full reads of backlog and a last read of a single block, which must move too.
        QTest::newRow("a late start's backlog ends in a short read")
            << both(3000, Send{remote, 1, 1000, 0, -1, -1, false, 20 * ReadBlocks}) << -1 << -1 << 3000 << exact
            << exact;
        QTest::newRow("remote side reconnects 0.5 s later")
            << (both(4000, Send{remote, 1, 0, 1000, -1, -1, false, 0, 0, true}) << Send{remote, 2, 1500, 4000}) << -1
            << -1 << 4000 << exact << exact;
        QTest::newRow("remote side never connects")
            << QList<Send>{Send{my, 1, 0, 3000}} << -1 << -1 << 3000 << exact << Expect{0, 0, true};
        QTest::newRow("my side never connects")
            << QList<Send>{Send{remote, 1, 0, 3000}} << -1 << -1 << 3000 << Expect{0, 0, true} << exact;
        QTest::newRow("pause 1 s to 2.5 s") << both(5000, Send{}) << 1000 << 2500 << 5000 << exact << exact;
    }

    void samplesLandWhereTheyBelong()
    {
        QFETCH(QList<Send>, sends);
        QFETCH(int, pauseFromMs);
        QFETCH(int, pauseToMs);
        QFETCH(int, endMs);
        QFETCH(Expect, mySide);
        QFETCH(Expect, remoteSide);

        Scenario scenario(pauseFromMs, pauseToMs);
        for (const Send& send : sends)
            scenario.add(send);
        CallTimeline timeline;
        const std::array<Samples, 2> out = scenario.play(timeline, endMs);

        // The recording is as long as its clock ran, or as the last samples placed (which may be
        // up to AheadLimit later than they arrived).
        const int pausedMs = pauseFromMs >= 0 ? pauseToMs - pauseFromMs : 0;
        const std::int64_t length = std::int64_t(endMs - pausedMs) * PerMs;
        QVERIFY(std::int64_t(out[0].size()) >= length);
        QVERIFY(std::int64_t(out[0].size()) <= length + SideTimeline::AheadLimit + CallTimeline::BlockSamples);
        const Expect expects[2] = {mySide, remoteSide};
        for (int side = 0; side < 2; ++side) {
            const Samples& channel = out[std::size_t(side)];
            if (expects[side].absent) {
                QVERIFY(std::all_of(channel.begin(), channel.end(), [](std::int16_t s) { return s == 0; }));
                continue;
            }
            const Placement placement = measure(channel, {});
            QVERIFY2(std::abs(placement.worstStep) <= std::int64_t(expects[side].maxStepMs) * PerMs,
                     qPrintable(QStringLiteral("side %1 moved by %2 samples").arg(side).arg(placement.worstStep)));
            const int missing = scenario.expectedSamples(side) - placement.numbered;
            QVERIFY2(missing >= 0 && missing <= expects[side].maxDroppedMs * PerMs,
                     qPrintable(QStringLiteral("side %1 lost %2 samples").arg(side).arg(missing)));
        }
        QCOMPARE(timeline.side(CallTimeline::MySide).heldBlocks(), 0);
        QCOMPARE(timeline.side(CallTimeline::RemoteSide).heldBlocks(), 0);
    }

    // Connections of one side that stream at the same time are summed, each at its own place.
    void concurrentConnectionsAreSummed_data()
    {
        QTest::addColumn<int>("secondFromMs");
        QTest::addColumn<int>("secondToMs");
        QTest::newRow("a second call joins for a second") << 1000 << 2000;
        QTest::newRow("a reconnection overlaps the old connection") << 2400 << 3400;
    }

    void concurrentConnectionsAreSummed()
    {
        QFETCH(int, secondFromMs);
        QFETCH(int, secondToMs);
        const int remote = CallTimeline::RemoteSide;
        Scenario scenario(-1, -1);
        scenario.add(Send{CallTimeline::MySide, 1, 0, 4000});
        scenario.add(Send{remote, 1, 0, 3000, -1, -1, false, 0, 0, true});
        scenario.add(Send{remote, 2, secondFromMs, secondToMs, -1, -1, false, 0, 0, true, true});
        CallTimeline timeline;
        const std::array<Samples, 2> out = scenario.play(timeline, 4000);

        const Samples& theirs = out[1];
        QCOMPARE(int(theirs.size()), 4000 * PerMs);
        // Well inside the second connection's span both are heard; the numbered samples are in
        // place and none is missing.
        const int inside = (secondFromMs + secondToMs) / 2 * PerMs;
        QCOMPARE(int(theirs[std::size_t(inside)]), std::min(inside, 3000 * PerMs - 1) / 4 + 1 + Marker);
        const Placement placement =
            measure(theirs, {{std::int64_t(secondFromMs) * PerMs, std::int64_t(secondToMs) * PerMs}});
        QVERIFY2(std::abs(placement.worstStep) <= PerMs, qPrintable(QString::number(placement.worstStep)));
        QCOMPARE(placement.numbered, scenario.expectedSamples(remote));
        // Past the end of both, silence.
        QCOMPARE(int(theirs.back()), 0);
    }

    // Sums beyond 16 bits are clipped, not wrapped.
    void sumsClip()
    {
        CallTimeline timeline;
        timeline.start(Origin);
        const Samples loud(CallTimeline::BlockSamples, 30000), quiet(CallTimeline::BlockSamples, -30000);
        timeline.place(CallTimeline::MySide, 1, Origin + 10'000, loud.data(), int(loud.size()));
        timeline.place(CallTimeline::MySide, 2, Origin + 10'000, loud.data(), int(loud.size()));
        timeline.place(CallTimeline::RemoteSide, 1, Origin + 10'000, quiet.data(), int(quiet.size()));
        timeline.place(CallTimeline::RemoteSide, 2, Origin + 10'000, quiet.data(), int(quiet.size()));
        QCOMPARE(timeline.finalBlocks(Origin + 10'000), std::int64_t(1));
        Samples mine(CallTimeline::BlockSamples), theirs(CallTimeline::BlockSamples);
        timeline.takeBlock(0, mine.data(), theirs.data());
        QCOMPARE(mine, Samples(CallTimeline::BlockSamples, 32767));
        QCOMPARE(theirs, Samples(CallTimeline::BlockSamples, -32768));
    }

    // The writing keeps behind the clock only as far as it must: a little for a side that has no
    // connection (a newcomer may still come), as far as an open connection's audio is known, but
    // never more than StallWait.
    void writingWaitsOnlyAsLongAsItMust_data()
    {
        QTest::addColumn<int>("remoteUntilMs"); // the remote side delivered up to here (-1: never)
        QTest::addColumn<int>("nowMs");
        QTest::addColumn<int>("writableMs");
        QTest::newRow("no remote connection") << -1 << 3000 << 3000 - 250;
        QTest::newRow("remote side quiet for 1 s") << 2000 << 3000 << 2000;
        QTest::newRow("remote side quiet for 3 s") << 1000 << 4000 << 2000;
        QTest::newRow("both current") << 3000 << 3000 << 3000 - 250;
    }

    void writingWaitsOnlyAsLongAsItMust()
    {
        QFETCH(int, remoteUntilMs);
        QFETCH(int, nowMs);
        QFETCH(int, writableMs);
        Scenario scenario(-1, -1);
        scenario.add(Send{CallTimeline::MySide, 1, 0, nowMs});
        if (remoteUntilMs >= 0)
            scenario.add(Send{CallTimeline::RemoteSide, 1, 0, remoteUntilMs});
        CallTimeline timeline;
        scenario.play(timeline, nowMs, false);
        QCOMPARE(timeline.writableBlocks(Origin + nowMs * 1000LL, true, true), writableMs * PerMs / 160);
        // A side that is not recorded holds nothing back.
        QCOMPARE(timeline.writableBlocks(Origin + nowMs * 1000LL, true, false), (nowMs - 250) * PerMs / 160);
    }

    // However long a side runs ahead or waits, a connection never holds more than its ring, and
    // a side never more than its pool's limit.
    void memoryStaysBounded()
    {
        CallTimeline timeline;
        timeline.start(Origin);
        const Samples block(CallTimeline::BlockSamples * 3, 100);
        // Ten minutes of a sender ten times faster than real time, on a connection whose reads
        // the writing never takes, and one that goes quiet.
        timeline.place(CallTimeline::RemoteSide, 9, Origin + 1000, block.data(), 160);
        for (int read = 0; read < 20000; ++read)
            timeline.place(CallTimeline::MySide, 1, Origin + read * 3000LL, block.data(), int(block.size()));
        QVERIFY(timeline.side(CallTimeline::MySide).heldBlocks() <= SideTimeline::RingBlocks);
        const std::int64_t writable = timeline.writableBlocks(Origin + 20000 * 3000LL, true, true);
        QCOMPARE(writable, (std::int64_t(20000) * 3000 * PerMs / 1000 - CallTimeline::StallWait) / 160);
    }
};

QTEST_GUILESS_MAIN(TestCallTimeline)
#include "tst_calltimeline.moc"
