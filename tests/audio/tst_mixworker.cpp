#include "AudioTestSignals.h"
#include "CapturingWriter.h"
#include "audio/IWriteToFile.h"
#include "audio/MixWorker.h"
#include "support/Mp3Probe.h"
#include "support/RecordingMessagePresenter.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace AudioTestSignals;
using Samples = std::vector<std::int16_t>;

namespace {

// Holds every write until the gate is opened, so a test can catch the worker inside a write.
class GatedWriter : public CapturingWriter {
public:
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_condition.notify_all();
    }
    bool waitUntilWriting()
    {
        std::unique_lock lock(m_mutex);
        return m_condition.wait_for(lock, std::chrono::seconds(10), [this] { return m_writing; });
    }

protected:
    void beforeWrite() override
    {
        std::unique_lock lock(m_mutex);
        m_writing = true;
        m_log.append(QStringLiteral("write begins"));
        m_condition.notify_all();
        // Never hang the test: a gate nobody opens lets the write through after a while.
        m_condition.wait_for(lock, std::chrono::seconds(10), [this] { return m_open; });
    }

private:
    std::condition_variable m_condition;
    bool m_open = false;
    bool m_writing = false;
};

// Forwards to a real MP3 file and counts the writes.
class CountingMp3Writer : public IWriteToFile {
public:
    explicit CountingMp3Writer(CMp3File& file) : m_file(file) {}
    bool Write(const CBuffer& block) override
    {
        ++m_writes;
        return m_file.Write(block);
    }
    bool Close() override { return m_file.Close(); }
    int writes() const { return m_writes.load(); }

private:
    CMp3File& m_file;
    std::atomic<int> m_writes{0};
};

// Counts what is written without keeping it, for long recordings.
class CountingWriter : public IWriteToFile {
public:
    bool Write(const CBuffer& block) override
    {
        m_samples += block.sampleCount();
        m_nonZero += std::count_if(block.samples(), block.samples() + block.sampleCount(),
                                   [](std::int16_t s) { return s != 0; });
        return true;
    }
    bool Close() override { return true; }
    std::int64_t samples() const { return m_samples.load(); }
    std::int64_t nonZero() const { return m_nonZero.load(); }

private:
    std::atomic<std::int64_t> m_samples{0};
    std::atomic<std::int64_t> m_nonZero{0};
};

constexpr int MyBase = 1000;
constexpr int RemoteBase = 20000;
constexpr std::int64_t BlockUs = 10'000; // one block of audio, in the worker's microseconds

// Block number n of a stream: every sample is base + n, so blocks show where they came from.
Samples numbered(int base, int n)
{
    return constantBlock(base + n);
}

// The worker's clock, moved by hand: a test pushes audio "arriving" at the times it chooses.
class TestClock {
public:
    explicit TestClock(MixWorker& worker)
    {
        worker.setClock([this] { return m_now.load(); });
    }
    std::int64_t now() const { return m_now.load(); }
    void set(std::int64_t us) { m_now.store(us); }
    // After the nth block of a stream that started with the recording.
    void atBlock(int n) { set(m_start + (n + 1) * BlockUs); }
    void markStart() { m_start = m_now.load(); }

private:
    std::atomic<std::int64_t> m_now{1'000'000};
    std::int64_t m_start = 1'000'000;
};

// Block n of a side's single connection, arriving on time.
void pushAt(MixWorker& worker, TestClock& clock, bool mySide, Samples block, int n, std::uint64_t connection = 1)
{
    clock.atBlock(n);
    const CBuffer view(reinterpret_cast<unsigned char*>(block.data()), BlockBytes);
    const MixWorker::Arrival arrival{connection, clock.now()};
    QVERIFY(mySide ? worker.PushMySide(view, arrival) : worker.PushRemoteSide(view, arrival));
}

// count numbered blocks of both sides (or one side), in step, from block first on.
void pushNumbered(MixWorker& worker, TestClock& clock, int count, bool mySide = true, bool remoteSide = true,
                  int first = 0)
{
    for (int n = first; n < first + count; ++n) {
        if (mySide)
            pushAt(worker, clock, true, numbered(MyBase, n), n);
        if (remoteSide)
            pushAt(worker, clock, false, numbered(RemoteBase, n), n);
    }
}

// Starts a recording of pairs blocks per side and returns once the worker is held in its first
// write: the clock has moved on far enough for the writing to begin.
void catchInFirstWrite(MixWorker& worker, TestClock& clock, GatedWriter& writer, int pairs)
{
    QVERIFY(worker.StartWriting(&writer, true));
    pushNumbered(worker, clock, pairs);
    clock.set(clock.now() + CallTimeline::NewcomerWait * 1000 / 16 + BlockUs);
    QVERIFY(writer.waitUntilWriting());
}

Samples stereoOf(const Samples& left, const Samples& right)
{
    return interleave(left, right);
}

} // namespace

class TestMixWorker : public QObject {
    Q_OBJECT

private slots:
    void mixesOnePair_data()
    {
        QTest::addColumn<bool>("stereo");
        QTest::addColumn<int>("mySide");
        QTest::addColumn<int>("remoteSide");
        QTest::addColumn<QList<int>>("frame");

        QTest::newRow("mono sum clamps high") << false << 30000 << 10000 << QList<int>{32767};
        QTest::newRow("mono sum clamps low") << false << -30000 << -10000 << QList<int>{-32768};
        QTest::newRow("mono sums at full level") << false << 100 << -50 << QList<int>{50};
        QTest::newRow("stereo my side left") << true << 1234 << -42 << QList<int>{1234, -42};
        QTest::newRow("stereo keeps extremes") << true << -32768 << 32767 << QList<int>{-32768, 32767};
    }

    void mixesOnePair()
    {
        QFETCH(bool, stereo);
        QFETCH(int, mySide);
        QFETCH(int, remoteSide);
        QFETCH(QList<int>, frame);

        MixWorker worker;
        TestClock clock(worker);
        CapturingWriter writer;
        QVERIFY(worker.StartWriting(&writer, stereo));
        pushAt(worker, clock, true, constantBlock(mySide), 0);
        pushAt(worker, clock, false, constantBlock(remoteSide), 0);
        worker.Stop();

        const std::vector<Samples> blocks = writer.blocks();
        QCOMPARE(blocks.size(), std::size_t(1));
        QCOMPARE(blocks[0].size(), std::size_t(BlockSamples * frame.size()));
        for (std::size_t i = 0; i < blocks[0].size(); ++i)
            QCOMPARE(int(blocks[0][i]), frame[int(i % frame.size())]);
        QCOMPARE(writer.log().last(), QStringLiteral("close"));
    }

    void stereoFramesAlternateMySideAndRemoteSide()
    {
        MixWorker worker;
        TestClock clock(worker);
        CapturingWriter writer;
        QVERIFY(worker.StartWriting(&writer, true));
        Samples mine(BlockSamples), theirs(BlockSamples);
        for (int i = 0; i < BlockSamples; ++i) {
            mine[std::size_t(i)] = std::int16_t(i);
            theirs[std::size_t(i)] = std::int16_t(-1 - i);
        }
        pushAt(worker, clock, true, mine, 0);
        pushAt(worker, clock, false, theirs, 0);
        worker.Stop();
        QCOMPARE(writer.blocks(), std::vector<Samples>{stereoOf(mine, theirs)});
    }

    // One-side recordings take only that side; in stereo the voice goes to the right.
    void recordsOneSide_data()
    {
        QTest::addColumn<bool>("stereo");
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("base");

        QTest::newRow("mono my side") << false << 1 << MyBase;
        QTest::newRow("mono remote side") << false << 2 << RemoteBase;
        QTest::newRow("stereo my side on the right") << true << 1 << MyBase;
        QTest::newRow("stereo remote side on the right") << true << 2 << RemoteBase;
        QTest::newRow("unknown side is the remote side") << false << 5 << RemoteBase;
    }

    void recordsOneSide()
    {
        QFETCH(bool, stereo);
        QFETCH(int, side);
        QFETCH(int, base);

        MixWorker worker;
        TestClock clock(worker);
        CapturingWriter writer;
        QVERIFY(worker.StartWriting(&writer, stereo));
        worker.setSide(side);
        pushNumbered(worker, clock, 5);
        worker.Stop();

        std::vector<Samples> expected;
        for (int n = 0; n < 5; ++n)
            expected.push_back(stereo ? stereoOf(constantBlock(0), numbered(base, n)) : numbered(base, n));
        QCOMPARE(writer.blocks(), expected);
    }

    // A side that never comes holds nothing back: the present side is written as it arrives,
    // a little behind the clock. In stereo the absent side's channel is silence (never a copy of
    // the other); in mono only the present side is heard.
    void absentSideIsSilenceAndHoldsNothingBack_data()
    {
        QTest::addColumn<bool>("stereo");
        QTest::addColumn<bool>("mySidePresent");
        QTest::newRow("stereo, remote side absent") << true << true;
        QTest::newRow("stereo, my side absent") << true << false;
        QTest::newRow("mono, remote side absent") << false << true;
        QTest::newRow("mono, my side absent") << false << false;
    }

    void absentSideIsSilenceAndHoldsNothingBack()
    {
        QFETCH(bool, stereo);
        QFETCH(bool, mySidePresent);
        constexpr int Blocks = 300;
        MixWorker worker;
        TestClock clock(worker);
        CapturingWriter writer;
        QVERIFY(worker.StartWriting(&writer, stereo));
        // Written during the call, at most NewcomerWait (and a worker's step) behind the clock.
        const int behind = int(CallTimeline::NewcomerWait / BlockSamples) + 1;
        for (int first = 0; first < Blocks; first += 100) {
            pushNumbered(worker, clock, 100, mySidePresent, !mySidePresent, first);
            QTRY_VERIFY(writer.count() >= first + 100 - behind);
        }
        worker.Stop();

        const int base = mySidePresent ? MyBase : RemoteBase;
        std::vector<Samples> expected;
        for (int n = 0; n < Blocks; ++n) {
            const Samples voice = numbered(base, n);
            if (!stereo)
                expected.push_back(voice);
            else
                expected.push_back(mySidePresent ? stereoOf(voice, constantBlock(0)) : stereoOf(constantBlock(0), voice));
        }
        QCOMPARE(writer.blocks(), expected);
    }

    // A call whose remote side never comes: the worker writes as the audio arrives and holds no
    // more than a fraction of a second of it, and nothing is lost. (bench_audio_path runs two
    // hours of it.)
    void longOneSidedCallStaysSmall()
    {
        constexpr int Blocks = 10 * 60 * 100;
        MixWorker worker;
        TestClock clock(worker);
        CountingWriter writer;
        QVERIFY(worker.StartWriting(&writer, false));
        int mostHeld = 0;
        Samples block = constantBlock(1);
        const CBuffer view(reinterpret_cast<unsigned char*>(block.data()), BlockBytes);
        for (int n = 0; n < Blocks; ++n) {
            clock.atBlock(n);
            QVERIFY(worker.PushMySide(view, MixWorker::Arrival{1, clock.now()}));
            if (n % 200 == 199) {
                QTRY_VERIFY(worker.writtenBlocks() >= n - 30);
                mostHeld = std::max(mostHeld, worker.heldBlocks(CallTimeline::MySide));
            }
        }
        worker.Stop();
        QCOMPARE(writer.samples(), std::int64_t(Blocks) * BlockSamples);
        QCOMPARE(writer.nonZero(), std::int64_t(Blocks) * BlockSamples);
        QVERIFY2(mostHeld <= 2 * CallTimeline::NewcomerWait / BlockSamples, qPrintable(QString::number(mostHeld)));
        QVERIFY(worker.poolBlocks(CallTimeline::MySide) <= BlockPool::InitialBlocks);
    }

    void pushTakesOnlyWholeBlocksWhileRunning_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("320") << 320 << true;
        QTest::newRow("640") << 640 << true;
        QTest::newRow("960") << 960 << true;
        QTest::newRow("319") << 319 << false;
        QTest::newRow("321") << 321 << false;
        QTest::newRow("0") << 0 << false;
    }

    void pushTakesOnlyWholeBlocksWhileRunning()
    {
        QFETCH(int, bytes);
        QFETCH(bool, accepted);
        MixWorker worker;
        TestClock clock(worker);
        Samples pcm(480, 7);
        const CBuffer blocks(reinterpret_cast<unsigned char*>(pcm.data()), bytes);

        // Not recording: whole blocks are dropped, quietly.
        QCOMPARE(worker.PushMySide(blocks, {1, clock.now()}), accepted);
        QCOMPARE(worker.heldBlocks(CallTimeline::MySide), 0);

        CapturingWriter writer;
        clock.markStart();
        QVERIFY(worker.StartWriting(&writer, false));
        worker.setSide(MixWorker::MySideOnly);
        clock.atBlock(bytes / BlockBytes - 1);
        QCOMPARE(worker.PushMySide(blocks, {1, clock.now()}), accepted);
        worker.Stop();
        const Samples written = writer.stream();
        QCOMPARE(int(std::count(written.begin(), written.end(), 7)), accepted ? bytes / 2 : 0);
    }

    void startWithoutAFileRecordsNothing()
    {
        QTemporaryDir dir;
        RecordingMessagePresenter presenter;
        MixWorker worker;
        TestClock clock(worker);
        QVERIFY(!worker.Start(QString(), 32000, 64, 1));
        QVERIFY(!worker.Start(dir.filePath(QStringLiteral("missing/x.mp3")), 32000, 64, 1));
        QCOMPARE(presenter.count(), 1);
        QVERIFY(!worker.isRunning());
        QVERIFY(!worker.isWorking());
        pushAt(worker, clock, true, constantBlock(1), 0);
        QCOMPARE(worker.heldBlocks(CallTimeline::MySide), 0);
    }

    // The program's exit: everything that has arrived is written, nothing after the abort is
    // taken, and the file closes properly at the program's end.
    void abortWritesWhatArrivedAndTheFileStillCloses()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("aborted.mp3"));
        CMp3File file;
        QVERIFY(file.Open(path, 32000, 64, 1));
        CountingMp3Writer writer(file);
        MixWorker worker;
        TestClock clock(worker);
        QVERIFY(worker.StartWriting(&writer, true));

        std::vector<std::int16_t> mine = tone(440, 100 * BlockSamples);
        std::vector<std::int16_t> theirs = tone(880, 100 * BlockSamples);
        for (int n = 0; n < 100; ++n) {
            clock.atBlock(n);
            QVERIFY(worker.PushMySide(view(mine, std::size_t(n * BlockSamples), BlockSamples), {1, clock.now()}));
            QVERIFY(worker.PushRemoteSide(view(theirs, std::size_t(n * BlockSamples), BlockSamples), {1, clock.now()}));
        }

        worker.Abort();
        QTRY_VERIFY(!worker.isWorking());
        QCOMPARE(writer.writes(), 100);
        pushAt(worker, clock, true, constantBlock(5), 100);
        QCOMPARE(worker.heldBlocks(CallTimeline::MySide), 0);
        QVERIFY(file.isOpen());

        worker.Destroy();
        QVERIFY(!file.isOpen());
        QCOMPARE(writer.writes(), 100);
        const Mp3Probe probe(path);
        QVERIFY2(probe.isValid(), qPrintable(probe.error()));
        QCOMPARE(probe.channels(), 2);
        QVERIFY(probe.seconds() > 1.0 && probe.seconds() < 1.2);
        QVERIFY(probe.toneAmplitude(0, 440) > 6000);
        QVERIFY(probe.toneAmplitude(1, 880) > 6000);
    }

    // A pause stops the recording's clock: the file goes on after the resume where it stood.
    void pauseLeavesTheStretchOut()
    {
        MixWorker worker;
        TestClock clock(worker);
        CapturingWriter writer;
        QVERIFY(worker.StartWriting(&writer, false));
        worker.setSide(MixWorker::MySideOnly);
        pushNumbered(worker, clock, 10, true, false);
        worker.Pause();
        clock.atBlock(60); // nothing is pushed while paused
        worker.Resume();
        pushNumbered(worker, clock, 10, true, false, 61);
        worker.Stop();

        std::vector<Samples> expected;
        for (int n = 0; n < 10; ++n)
            expected.push_back(numbered(MyBase, n));
        for (int n = 61; n < 71; ++n)
            expected.push_back(numbered(MyBase, n));
        QCOMPARE(writer.blocks(), expected);
    }

    // Stop runs on the user-interface thread: while it waits, that thread's events go on.
    void stopHandlesEventsWhileWaiting()
    {
        MixWorker worker;
        TestClock clock(worker);
        GatedWriter writer;
        catchInFirstWrite(worker, clock, writer, 3);

        bool handled = false;
        QTimer::singleShot(0, this, [&] {
            handled = true;
            writer.open();
        });
        worker.Stop();
        QVERIFY(handled);
        QVERIFY(writer.count() >= 3);
        QCOMPARE(writer.log().last(), QStringLiteral("close"));
    }

    // Exit during a recording: Abort, then the program's end destroys the worker. The file is
    // closed only after the worker has written out what arrived.
    void destroyAfterAbortWaitsForTheWriting()
    {
        MixWorker worker;
        TestClock clock(worker);
        GatedWriter writer;
        catchInFirstWrite(worker, clock, writer, 5);
        const int blocks = int((clock.now() - 1'000'000) / BlockUs);

        worker.Abort();
        std::thread opener([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            writer.open();
        });
        worker.Destroy();
        opener.join();

        QCOMPARE(writer.count(), blocks);
        QCOMPARE(writer.log().last(), QStringLiteral("close"));
        QCOMPARE(writer.log().count(QStringLiteral("close")), 1);
        QCOMPARE(writer.blocks()[0], stereoOf(numbered(MyBase, 0), numbered(RemoteBase, 0)));
        QVERIFY(!worker.isWorking());
        // Nothing can be recorded any more.
        QVERIFY(!worker.StartWriting(&writer, true));
        pushAt(worker, clock, true, constantBlock(1), 0);
    }

    // A recording still running at the program's end (without Exit's abort) keeps what arrived.
    void destroyWhileRecordingWritesWhatArrived()
    {
        MixWorker worker;
        TestClock clock(worker);
        CapturingWriter writer;
        QVERIFY(worker.StartWriting(&writer, false));
        pushNumbered(worker, clock, 20, true, false);
        worker.Destroy();
        QCOMPARE(writer.count(), 20);
        QCOMPARE(writer.log().last(), QStringLiteral("close"));
    }

    // Nothing of an ended recording reaches the next one: its file starts with its own audio.
    void nextRecordingStartsClean_data()
    {
        QTest::addColumn<bool>("aborted");
        QTest::addColumn<int>("side");
        QTest::newRow("aborted") << true << int(MixWorker::BothSides);
        // A my-side recording never writes the remote side it was given.
        QTest::newRow("other side of a one-side recording") << false << int(MixWorker::MySideOnly);
    }

    void nextRecordingStartsClean()
    {
        QFETCH(bool, aborted);
        QFETCH(int, side);
        MixWorker worker;
        TestClock clock(worker);
        CapturingWriter first, second;
        QVERIFY(worker.StartWriting(&first, true));
        worker.setSide(side);
        pushNumbered(worker, clock, 3, side != MixWorker::MySideOnly, true);
        if (aborted)
            worker.Abort();
        worker.Stop();

        worker.setSide(MixWorker::BothSides);
        clock.markStart();
        QVERIFY(worker.StartWriting(&second, true));
        pushNumbered(worker, clock, 2);
        worker.Stop();
        const std::vector<Samples> expected{stereoOf(numbered(MyBase, 0), numbered(RemoteBase, 0)),
                                            stereoOf(numbered(MyBase, 1), numbered(RemoteBase, 1))};
        QCOMPARE(second.blocks(), expected);
    }

    void startsAgainAfterStop()
    {
        MixWorker worker;
        TestClock clock(worker);
        CapturingWriter first, second;
        QVERIFY(worker.StartWriting(&first, false));
        QVERIFY(!worker.StartWriting(&second, false)); // one recording at a time
        pushNumbered(worker, clock, 2);
        worker.Stop();
        worker.Stop(); // a second Stop does nothing

        clock.markStart();
        QVERIFY(worker.StartWriting(&second, false));
        pushNumbered(worker, clock, 3);
        worker.Stop();
        QCOMPARE(first.count(), 2);
        QCOMPARE(second.count(), 3);
        QCOMPARE(first.log().count(QStringLiteral("close")), 1);
    }
};

QTEST_GUILESS_MAIN(TestMixWorker)
#include "tst_mixworker.moc"
