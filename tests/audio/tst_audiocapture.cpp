#include "AudioTestSignals.h"
#include "CapturingWriter.h"
#include "audio/AudioCapture.h"
#include "audio/IWriteToFile.h"
#include "audio/PeerOwner.h"
#include "audio/UniqueFd.h"
#include "platform/WindowMessages.h"
#include "support/Mp3Probe.h"
#include "support/RecordingMessagePresenter.h"
#include "support/WindowMessageRecorder.h"

#include <QTemporaryDir>
#include <QTest>
#include <arpa/inet.h>
#include <cmath>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <numbers>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace AudioTestSignals;
using Samples = std::vector<std::int16_t>;
// A level message: the meter's message number, the level, and 0.
using Level = WindowMessageRecorder::Message;
using Owner = std::optional<uid_t>;
Q_DECLARE_METATYPE(Owner)

namespace {

constexpr int MyBase = 1000;
constexpr int RemoteBase = 20000;

// Skype's end of one audio connection.
class Client {
public:
    // The socket alone, to be connected later by connectTo.
    Client() : m_socket(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    explicit Client(std::uint16_t port) : Client() { connectTo(port); }

    bool connectTo(std::uint16_t port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        const int on = 1;
        setsockopt(m_socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return m_connected;
    }

    bool isConnected() const { return m_connected; }

    bool send(const void* data, std::size_t bytes)
    {
        const char* p = static_cast<const char*>(data);
        while (bytes > 0) {
            const ssize_t sent = ::send(m_socket.get(), p, bytes, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            p += sent;
            bytes -= std::size_t(sent);
        }
        return true;
    }
    bool send(const Samples& pcm) { return send(pcm.data(), pcm.size() * 2); }

    void close() { m_socket.reset(); }
    // Closes with a reset instead of an orderly end.
    void reset()
    {
        const linger abortive{1, 0};
        setsockopt(m_socket.get(), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        m_socket.reset();
    }

    // True once the server has ended the connection from its side.
    bool waitForServerClose()
    {
        pollfd slot{m_socket.get(), POLLIN, 0};
        if (poll(&slot, 1, 10000) <= 0)
            return false;
        char byte;
        return recv(m_socket.get(), &byte, 1, 0) <= 0;
    }

private:
    UniqueFd m_socket;
    bool m_connected = false;
};

// While it lives the process can make no new file descriptor, as when the program has run out
// of them: the limit is lowered to the lowest free descriptor.
class NoDescriptorsLeft {
public:
    NoDescriptorsLeft()
    {
        if (getrlimit(RLIMIT_NOFILE, &m_saved) != 0)
            return;
        const int lowestFree = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (lowestFree < 0)
            return;
        ::close(lowestFree);
        rlimit lowered = m_saved;
        lowered.rlim_cur = rlim_t(lowestFree);
        m_set = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~NoDescriptorsLeft()
    {
        if (m_set)
            setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    NoDescriptorsLeft(const NoDescriptorsLeft&) = delete;
    NoDescriptorsLeft& operator=(const NoDescriptorsLeft&) = delete;

    bool isSet() const { return m_set; }

private:
    rlimit m_saved{};
    bool m_set = false;
};

bool waitUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

std::int16_t toneAt(double frequency, std::int64_t sample, double amplitude = 12000.0)
{
    return std::int16_t(
        std::lround(amplitude * std::sin(2.0 * std::numbers::pi * frequency * double(sample) / InputRate)));
}

// One of Skype's connections played in real time: it connects at connectMs (from a common start),
// sends a 10 ms block at the end of each 10 ms up to endMs, every sample the signal at its moment
// from the start (so that both sides' signals line up in time), skips the blocks of a stall (that
// audio is lost) and closes.
class PacedSender {
public:
    struct Plan {
        int connectMs = 0;
        int endMs = 0;
        int stallFromMs = -1;
        int stallToMs = -1;
    };
    using Signal = std::function<std::int16_t(std::int64_t sample)>;

    PacedSender(std::uint16_t port, std::chrono::steady_clock::time_point start, Plan plan, Signal signal)
        : m_thread([=, this] { play(port, start, plan, signal); })
    {
    }
    ~PacedSender() { join(); }
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    bool failed() const { return m_failed.load(); }

private:
    void play(std::uint16_t port, std::chrono::steady_clock::time_point start, Plan plan, const Signal& signal)
    {
        using std::chrono::milliseconds;
        std::this_thread::sleep_until(start + milliseconds(plan.connectMs));
        Client client(port);
        Samples block(BlockSamples);
        for (int ms = plan.connectMs; ms < plan.endMs; ms += 10) {
            // Due once its 10 ms have passed; a sender that was held up catches up at once.
            std::this_thread::sleep_until(start + milliseconds(ms + 10));
            if (ms >= plan.stallFromMs && ms < plan.stallToMs)
                continue;
            for (int i = 0; i < BlockSamples; ++i)
                block[std::size_t(i)] = signal(std::int64_t(ms) * 16 + i);
            if (!client.send(block))
                m_failed.store(true);
        }
        client.close();
    }

    std::atomic<bool> m_failed{false};
    std::thread m_thread;
};

// The samples between the first and the last that is not silence.
Samples voiced(const Samples& pcm)
{
    const auto first = std::find_if(pcm.begin(), pcm.end(), [](std::int16_t s) { return s != 0; });
    const auto last = std::find_if(pcm.rbegin(), pcm.rend(), [](std::int16_t s) { return s != 0; });
    if (first == pcm.end())
        return {};
    return Samples(first, last.base());
}

Samples withoutSilentBlocks(const std::vector<Samples>& blocks)
{
    Samples pcm;
    for (const Samples& block : blocks) {
        if (std::any_of(block.begin(), block.end(), [](std::int16_t s) { return s != 0; }))
            pcm.insert(pcm.end(), block.begin(), block.end());
    }
    return pcm;
}

Samples numberedBlocks(int base, int count)
{
    Samples pcm;
    for (int n = 0; n < count; ++n) {
        const Samples block = constantBlock(base + n);
        pcm.insert(pcm.end(), block.begin(), block.end());
    }
    return pcm;
}

// A stream in which a byte out of place changes the samples: every sample differs from its
// neighbours in both bytes.
Samples distinctSamples(int count)
{
    Samples pcm(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        pcm[std::size_t(i)] = std::int16_t((i * 2741 + 17) % 65536 - 32768);
    return pcm;
}

// Whether the stream holds the block of `value` whole, wherever it was placed.
bool holdsBlock(const Samples& stream, int value)
{
    const Samples block = constantBlock(value);
    return std::search(stream.begin(), stream.end(), block.begin(), block.end()) != stream.end();
}

// A read whose first sample is this fails, as a broken connection's read does.
constexpr std::int16_t FailingSample = 0x7777;

// The real reads, except that a read starting with FailingSample fails with `error`.
AudioServer::SystemCalls failingReads(int error)
{
    AudioServer::SystemCalls calls = AudioServer::realSystemCalls();
    calls.receive = [error](int socket, void* buffer, std::size_t bytes) {
        const ssize_t got = recv(socket, buffer, bytes, MSG_DONTWAIT);
        std::int16_t first = 0;
        if (got >= 2)
            std::memcpy(&first, buffer, sizeof first);
        if (first != FailingSample)
            return got;
        errno = error;
        return ssize_t(-1);
    };
    return calls;
}

// The first connection seems to come from `owner`, the later ones from whoever really made them.
AudioServer::SystemCalls firstConnectionFrom(Owner owner)
{
    AudioServer::SystemCalls calls = AudioServer::realSystemCalls();
    auto first = std::make_shared<std::atomic<bool>>(true);
    calls.peerOwner = [owner, first](int socket) { return first->exchange(false) ? owner : PeerOwner::ofPeer(socket); };
    return calls;
}

// Connects to `port` as the user `uid` from a child process and tells whether the server turned
// the connection away (0), kept it (1) or the child could not become that user (2).
int connectAsUser(std::uint16_t port, uid_t uid, const Samples& pcm)
{
    const pid_t child = fork();
    if (child == 0) {
        // Only calls that are safe in the child of a process with threads.
        if (setgid(uid) != 0 || setuid(uid) != 0)
            _exit(2);
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            _exit(0);
        send(fd, pcm.data(), pcm.size() * 2, MSG_NOSIGNAL);
        pollfd slot{fd, POLLIN, 0};
        char byte;
        _exit(poll(&slot, 1, 20000) == 1 && recv(fd, &byte, 1, 0) <= 0 ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Every 400 ms from 200 ms on, a 30 ms beep of 1 kHz: both sides play it at the same moments.
std::int16_t beepAt(std::int64_t sample)
{
    const std::int64_t ms = sample / 16;
    return ms >= 200 && (ms - 200) % 400 < 30 ? toneAt(1000, sample) : 0;
}

// Where beeps begin in a decoded channel (sample numbers): loud after a quiet stretch.
std::vector<std::int64_t> beepOnsets(const std::vector<std::int16_t>& channel, int rate)
{
    std::vector<std::int64_t> onsets;
    const std::int64_t quietNeeded = rate / 20;
    std::int64_t quiet = quietNeeded;
    for (std::size_t i = 0; i < channel.size(); ++i) {
        const int level = std::abs(int(channel[i]));
        if (level < 2000) {
            ++quiet;
            continue;
        }
        // The first sample above the quiet level begins a beep if the beep follows within 2 ms.
        if (quiet >= quietNeeded) {
            const std::size_t end = std::min(channel.size(), i + std::size_t(rate / 500));
            if (std::any_of(channel.begin() + std::ptrdiff_t(i), channel.begin() + std::ptrdiff_t(end),
                            [](std::int16_t s) { return std::abs(int(s)) > 4000; }))
                onsets.push_back(std::int64_t(i));
        }
        quiet = 0;
    }
    return onsets;
}

} // namespace

Q_DECLARE_METATYPE(PacedSender::Plan)

class TestAudioCapture : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_closed.store(0);
        m_capture = &AudioCapture::instance();
        m_capture->mixWorker().setClock([this] { return m_now.load(); });
        m_capture->setConnectionClosedHook([this] { ++m_closed; });
        m_capture->setLevelTarget(&m_levels);
        m_levels.clear();
        QVERIFY(m_capture->startMySideServer(0));
        QVERIFY(m_capture->startRemoteSideServer(0));
        QVERIFY(m_capture->isServingMySide() && m_capture->isServingRemoteSide());
        QCOMPARE(m_capture->captureState(), CaptureState::Idle);
    }

    void cleanup()
    {
        AudioCapture::destroyInstance();
        QVERIFY(!AudioCapture::hasInstance());
    }

    void wholeBlocksQueueInOrder_data()
    {
        QTest::addColumn<int>("blocks");
        QTest::newRow("320 bytes") << 1;
        QTest::newRow("640 bytes") << 2;
        QTest::newRow("960 bytes") << 3;
    }

    void wholeBlocksQueueInOrder()
    {
        QFETCH(int, blocks);
        CapturingWriter writer;
        record(writer, false, MixWorker::MySideOnly);
        sendAndClose(myPort(), numberedBlocks(MyBase, blocks));
        m_capture->stopRecording();
        QCOMPARE(m_capture->captureState(), CaptureState::Stopped);
        QCOMPARE(voiced(writer.stream()), numberedBlocks(MyBase, blocks));
    }

    // TCP keeps no boundaries: however the stream is split, it comes out as the same samples,
    // cut into whole blocks. An incomplete block at the end of a connection is dropped.
    void reassemblyLosesNothing_data()
    {
        QTest::addColumn<QList<int>>("pieces");
        QTest::addColumn<int>("blocks");
        QTest::newRow("1022-byte writes") << QList<int>{1022} << 100;
        QTest::newRow("333-byte writes") << QList<int>{333} << 100;
        QTest::newRow("mixed odd sizes") << QList<int>{1, 7, 319, 1022, 641, 320, 3} << 100;
        QTest::newRow("single bytes") << QList<int>{1} << 10;
    }

    void reassemblyLosesNothing()
    {
        QFETCH(QList<int>, pieces);
        QFETCH(int, blocks);
        CapturingWriter writer;
        record(writer, false, MixWorker::MySideOnly);

        const Samples whole = distinctSamples(blocks * BlockSamples);
        QByteArray bytes(reinterpret_cast<const char*>(whole.data()), qsizetype(whole.size() * 2));
        bytes.append(QByteArray(101, '\x55')); // the unfinished block at the end
        Client client(myPort());
        QVERIFY(client.isConnected());
        QTRY_COMPARE(m_capture->mySideServer().connectionCount(), 1);
        qsizetype sent = 0;
        const std::int64_t start = m_now.load();
        for (int i = 0; sent < bytes.size(); ++i) {
            const qsizetype piece = std::min<qsizetype>(pieces[i % pieces.size()], bytes.size() - sent);
            // The audio comes in real time: the clock moves with what has been sent.
            m_now.store(start + (sent + piece) * 1'000'000 / (2 * InputRate));
            QVERIFY(client.send(bytes.constData() + sent, std::size_t(piece)));
            sent += piece;
            // Every read is taken before the clock moves on by much.
            const std::int64_t wholeBlocks = std::min<std::int64_t>(sent / BlockBytes, blocks);
            QVERIFY(waitUntil([&] {
                return m_capture->mixWorker().receivedSamples(CallTimeline::MySide) >= (wholeBlocks - 3) * BlockSamples;
            }));
        }
        client.close();
        QTRY_COMPARE(m_closed.load(), 1);
        m_capture->stopRecording();
        QCOMPARE(voiced(writer.stream()), whole);
    }

    void onlyRecordingStatesQueue_data()
    {
        QTest::addColumn<CaptureState>("state");
        QTest::addColumn<int>("queued");
        QTest::newRow("Idle") << CaptureState::Idle << 0;
        QTest::newRow("Recording") << CaptureState::Recording << 3;
        QTest::newRow("Paused") << CaptureState::Paused << 0;
        QTest::newRow("Resumed") << CaptureState::Resumed << 3;
        QTest::newRow("Stopped") << CaptureState::Stopped << 0;
    }

    void onlyRecordingStatesQueue()
    {
        QFETCH(CaptureState, state);
        QFETCH(int, queued);
        CapturingWriter writer;
        record(writer, false, MixWorker::MySideOnly);
        m_capture->setCaptureState(state);
        sendAndClose(myPort(), numberedBlocks(MyBase, 3));
        m_capture->mixWorker().Stop();
        QCOMPARE(int(voiced(writer.stream()).size()), queued * BlockSamples);
    }

    void sideSelectsThePorts_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<std::vector<Samples>>("expected");
        const Samples silence = constantBlock(0);
        auto frames = [](const Samples& left, const Samples& right) { return interleave(left, right); };

        QTest::newRow("both sides") << 0
                                    << std::vector<Samples>{
                                           frames(constantBlock(MyBase), constantBlock(RemoteBase)),
                                           frames(constantBlock(MyBase + 1), constantBlock(RemoteBase + 1))};
        QTest::newRow("my side only") << 1
                                      << std::vector<Samples>{frames(silence, constantBlock(MyBase)),
                                                              frames(silence, constantBlock(MyBase + 1))};
        QTest::newRow("remote side only") << 2
                                          << std::vector<Samples>{frames(silence, constantBlock(RemoteBase)),
                                                                  frames(silence, constantBlock(RemoteBase + 1))};
        QTest::newRow("unknown side takes the remote side")
            << 5
            << std::vector<Samples>{frames(silence, constantBlock(RemoteBase)),
                                    frames(silence, constantBlock(RemoteBase + 1))};
    }

    void sideSelectsThePorts()
    {
        QFETCH(int, side);
        QFETCH(std::vector<Samples>, expected);
        CapturingWriter writer;
        record(writer, true, side);
        sendAndClose(myPort(), numberedBlocks(MyBase, 2));
        sendAndClose(remotePort(), numberedBlocks(RemoteBase, 2));
        m_capture->stopRecording();
        // Both connections' reads arrived at the same moment: they land side by side, at the end.
        const std::vector<Samples> blocks = writer.blocks();
        QVERIFY(blocks.size() >= expected.size());
        QCOMPARE(std::vector<Samples>(blocks.end() - std::ptrdiff_t(expected.size()), blocks.end()), expected);
        QVERIFY(voiced(writer.stream()).size() <= expected.size() * 2 * BlockSamples);
    }

    // Each connection below makes exactly one read: the meters take every sixth read of their
    // stream, recording or not.
    void levelsArriveOnEverySixthRead()
    {
        Samples loud = constantBlock(0);
        loud[0] = -32768;
        for (int read = 0; read < 5; ++read)
            sendAndClose(myPort(), loud);
        QCoreApplication::processEvents();
        QVERIFY(m_levels.messages().isEmpty());
        sendAndClose(myPort(), loud);
        QTRY_COMPARE(m_levels.messages().size(), 1);
        QCOMPARE(m_levels.messages()[0], Level(WM_LEVEL_MY_SIDE, 512, 0));

        // Over silence the meter falls by 4 per reading.
        for (int read = 0; read < 6; ++read)
            sendAndClose(myPort(), constantBlock(0));
        QTRY_COMPARE(m_levels.messages().size(), 2);
        QCOMPARE(m_levels.messages()[1], Level(WM_LEVEL_MY_SIDE, 508, 0));

        Samples hundred = constantBlock(0);
        hundred[0] = 6400;
        for (int read = 0; read < 6; ++read)
            sendAndClose(remotePort(), hundred);
        for (int read = 0; read < 12; ++read)
            sendAndClose(remotePort(), constantBlock(0));
        QTRY_COMPARE(m_levels.messages().size(), 5);
        QCOMPARE(m_levels.messages()[2], Level(WM_LEVEL_REMOTE_SIDE, 100, 0));
        QCOMPARE(m_levels.messages()[3], Level(WM_LEVEL_REMOTE_SIDE, 96, 0));
        QCOMPARE(m_levels.messages()[4], Level(WM_LEVEL_REMOTE_SIDE, 92, 0));
    }

    void levelMeter_data()
    {
        QTest::addColumn<int>("lastLevel");
        QTest::addColumn<QList<int>>("samples");
        QTest::addColumn<int>("level");
        QTest::newRow("full scale first sample") << 0 << QList<int>{-32768, 0, 0} << 512;
        QTest::newRow("largest positive") << 0 << QList<int>{32767} << 511;
        QTest::newRow("only every tenth sample counts")
            << 0 << QList<int>{0, 30000, 0, 0, 0, 0, 0, 0, 0, 0, -640} << 10;
        QTest::newRow("falls by 4") << 100 << QList<int>{0} << 96;
        QTest::newRow("falls to 0, not below") << 3 << QList<int>{0} << 0;
        QTest::newRow("falls while quieter") << 100 << QList<int>{6144} << 96;
        QTest::newRow("rises at once") << 10 << QList<int>{6400} << 100;
    }

    void levelMeter()
    {
        QFETCH(int, lastLevel);
        QFETCH(QList<int>, samples);
        QFETCH(int, level);
        Samples pcm;
        for (int s : samples)
            pcm.push_back(std::int16_t(s));
        Samples start = constantBlock(0);
        start[0] = std::int16_t(-(lastLevel << 6));

        LevelMeter meter;
        for (int read = 0; read < 5; ++read)
            QVERIFY(!meter.onRead(start.data(), int(start.size())));
        QCOMPARE(meter.onRead(start.data(), int(start.size())), std::optional<int>(lastLevel));
        for (int read = 0; read < 5; ++read)
            QVERIFY(!meter.onRead(pcm.data(), int(pcm.size())));
        QCOMPARE(meter.onRead(pcm.data(), int(pcm.size())), std::optional<int>(level));
    }

    void closedConnectionAsksForTheAudioAgain()
    {
        CapturingWriter writer;
        record(writer, false, MixWorker::MySideOnly);
        const AudioServer& server = m_capture->mySideServer();
        QCOMPARE(server.state(), int(AudioServer::Listening));
        {
            Client first(myPort());
            QTRY_COMPARE(server.connectionCount(), 1);
            QCOMPARE(server.state(), int(AudioServer::Connected));
        }
        QTRY_COMPARE(m_closed.load(), 1);
        QCOMPARE(server.connectionCount(), 0);
        QCOMPARE(server.state(), int(AudioServer::Listening));

        Client reset(remotePort());
        QTRY_COMPARE(m_capture->remoteSideServer().connectionCount(), 1);
        reset.reset();
        QTRY_COMPARE(m_closed.load(), 2);

        // The server goes on accepting, and the new connection is recorded.
        sendAndClose(myPort(), numberedBlocks(MyBase, 1));
        QCOMPARE(m_closed.load(), 3);
        m_capture->stopRecording();
        QCOMPARE(voiced(writer.stream()), numberedBlocks(MyBase, 1));
    }

    // Out of file descriptors the server cannot take a connection: it refuses it, rather than
    // leaving it to wake the receiving thread again and again, and goes on listening, so the
    // next call is recorded once descriptors are free again.
    void connectionWithoutAFreeDescriptorIsRefusedAndServingGoesOn()
    {
        CapturingWriter writer;
        record(writer, false, MixWorker::MySideOnly);
        Client turnedAway; // its socket made while descriptors are still free
        {
            const NoDescriptorsLeft noneLeft;
            QVERIFY(noneLeft.isSet());
            QVERIFY(turnedAway.connectTo(myPort()));
            QVERIFY(turnedAway.waitForServerClose());
        }
        QCOMPARE(m_capture->mySideServer().state(), int(AudioServer::Listening));
        QCOMPARE(m_capture->mySideServer().connectionCount(), 0);

        sendAndClose(myPort(), numberedBlocks(MyBase, 1));
        m_capture->stopRecording();
        QCOMPARE(voiced(writer.stream()), numberedBlocks(MyBase, 1));
    }

    void connectionsBeyondSixtyTwoAreRefused()
    {
        CapturingWriter writer;
        record(writer, false, MixWorker::MySideOnly);
        std::vector<std::unique_ptr<Client>> clients;
        for (int i = 0; i < 62; ++i) {
            clients.push_back(std::make_unique<Client>(myPort()));
            QVERIFY(clients.back()->isConnected());
        }
        QTRY_COMPARE(m_capture->mySideServer().connectionCount(), 62);

        Client refused(myPort());
        QVERIFY(refused.waitForServerClose());
        QCOMPARE(m_capture->mySideServer().connectionCount(), 62);
        QCOMPARE(m_closed.load(), 0);

        // The others are unaffected, and a place that comes free is taken again.
        later();
        QVERIFY(clients[10]->send(numberedBlocks(MyBase, 1)));
        clients[10]->close();
        QTRY_COMPARE(m_closed.load(), 1);
        Client again(myPort());
        QTRY_COMPARE(m_capture->mySideServer().connectionCount(), 62);
        QTRY_COMPARE(m_capture->mixWorker().receivedSamples(CallTimeline::MySide), std::int64_t(BlockSamples));
        later();
        QVERIFY(again.send(numberedBlocks(MyBase + 1, 1)));
        QTRY_COMPARE(m_capture->mixWorker().receivedSamples(CallTimeline::MySide), std::int64_t(2 * BlockSamples));
        later();
        QVERIFY(clients[61]->send(numberedBlocks(MyBase + 2, 1)));
        again.close();
        clients[61]->close();
        QTRY_COMPARE(m_closed.load(), 3);
        m_capture->stopRecording();
        Samples expected = numberedBlocks(MyBase, 1);
        for (int n = 1; n < 3; ++n) {
            const Samples block = numberedBlocks(MyBase + n, 1);
            expected.insert(expected.end(), block.begin(), block.end());
        }
        QCOMPARE(withoutSilentBlocks(writer.blocks()), expected);
    }

    // Whatever error a connection's read reports, it ends that connection alone: the others on
    // the port and later connections go on being recorded.
    void failedReadEndsOnlyItsConnection_data()
    {
        QTest::addColumn<int>("error");
        QTest::newRow("reset") << ECONNRESET;
        QTest::newRow("timed out") << ETIMEDOUT;
        QTest::newRow("host unreachable") << EHOSTUNREACH;
        QTest::newRow("broken pipe") << EPIPE;
        QTest::newRow("input/output error") << EIO;
    }

    void failedReadEndsOnlyItsConnection()
    {
        QFETCH(int, error);
        restartWith(failingReads(error));
        CapturingWriter writer;
        record(writer, false, MixWorker::MySideOnly);
        const AudioServer& server = m_capture->mySideServer();

        Client staying(myPort()), failing(myPort());
        QTRY_COMPARE(server.connectionCount(), 2);
        QVERIFY(staying.send(constantBlock(MyBase)));
        QTRY_COMPARE(m_capture->mixWorker().receivedSamples(CallTimeline::MySide), std::int64_t(BlockSamples));
        later();
        QVERIFY(failing.send(constantBlock(FailingSample)));
        QVERIFY(failing.waitForServerClose());
        QTRY_COMPARE(m_closed.load(), 1);
        QCOMPARE(server.connectionCount(), 1);
        QCOMPARE(server.state(), int(AudioServer::Connected));

        QVERIFY(staying.send(constantBlock(MyBase + 1)));
        QTRY_COMPARE(m_capture->mixWorker().receivedSamples(CallTimeline::MySide), std::int64_t(2 * BlockSamples));
        later();
        staying.close();
        QTRY_COMPARE(m_closed.load(), 2);
        sendAndClose(myPort(), constantBlock(MyBase + 2));
        m_capture->stopRecording();
        const Samples stream = writer.stream();
        for (int block = 0; block < 3; ++block)
            QVERIFY2(holdsBlock(stream, MyBase + block), qPrintable(QString::number(block)));
        QVERIFY(!holdsBlock(stream, FailingSample));
    }

    // Only the user running the program may send audio: a connection from anyone else, or from
    // a socket whose owner cannot be told, is turned away before anything of it is read, and
    // the port goes on serving.
    void connectionsOfOtherUsersAreRefused_data()
    {
        QTest::addColumn<Owner>("owner");
        QTest::addColumn<bool>("taken");
        QTest::newRow("this user") << Owner(getuid()) << true;
        QTest::newRow("another user") << Owner(getuid() + 1) << false;
        QTest::newRow("the administrator") << Owner(0) << (getuid() == 0);
        QTest::newRow("owner unknown") << Owner() << false;
    }

    void connectionsOfOtherUsersAreRefused()
    {
        QFETCH(Owner, owner);
        QFETCH(bool, taken);
        restartWith(firstConnectionFrom(owner));
        CapturingWriter writer;
        record(writer, false, MixWorker::MySideOnly);

        Client stranger(myPort());
        QVERIFY(stranger.isConnected());
        // May fail already: a refused connection can be reset before anything is sent.
        const bool sent = stranger.send(constantBlock(MyBase));
        if (taken) {
            QVERIFY(sent);
            QTRY_COMPARE(m_capture->mixWorker().receivedSamples(CallTimeline::MySide), std::int64_t(BlockSamples));
            later();
            stranger.close();
            QTRY_COMPARE(m_closed.load(), 1);
        } else {
            QVERIFY(stranger.waitForServerClose());
            QCOMPARE(m_capture->mySideServer().connectionCount(), 0);
            QCOMPARE(m_closed.load(), 0); // not one of Skype's connections: nothing is asked again
        }
        sendAndClose(myPort(), constantBlock(MyBase + 1));
        m_capture->stopRecording();
        QCOMPARE(holdsBlock(writer.stream(), MyBase), taken);
        QVERIFY(holdsBlock(writer.stream(), MyBase + 1));
    }

    // The same with a real process of another user, its owner read from the kernel's tables.
    void connectionFromAnotherUsersProcessIsRefused()
    {
        if (geteuid() != 0)
            QSKIP("only the administrator can connect as another user");
        CapturingWriter writer;
        record(writer, false, MixWorker::MySideOnly);
        QCOMPARE(connectAsUser(myPort(), 65534, constantBlock(MyBase)), 0);
        QCOMPARE(m_capture->mySideServer().connectionCount(), 0);
        QCOMPARE(m_closed.load(), 0);
        sendAndClose(myPort(), constantBlock(MyBase + 1));
        m_capture->stopRecording();
        QVERIFY(!holdsBlock(writer.stream(), MyBase));
        QVERIFY(holdsBlock(writer.stream(), MyBase + 1));
    }

    // The kernel's tables name this user as the owner of the test's own connections, made from
    // an IPv4 or an IPv6 socket; once the peer has closed its socket no owner is left.
    void peerOwnerOfOwnConnections_data()
    {
        QTest::addColumn<bool>("ipv6Client");
        QTest::newRow("IPv4 client") << false;
        QTest::newRow("IPv6 client") << true;
    }

    void peerOwnerOfOwnConnections()
    {
        QFETCH(bool, ipv6Client);
        UniqueFd listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        QCOMPARE(bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        QCOMPARE(listen(listener.get(), 4), 0);
        QCOMPARE(getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);

        UniqueFd client(socket(ipv6Client ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (ipv6Client) {
            sockaddr_in6 mapped{};
            mapped.sin6_family = AF_INET6;
            mapped.sin6_port = address.sin_port;
            QCOMPARE(inet_pton(AF_INET6, "::ffff:127.0.0.1", &mapped.sin6_addr), 1);
            if (!client.isValid() || ::connect(client.get(), reinterpret_cast<const sockaddr*>(&mapped), sizeof mapped))
                QSKIP("no IPv6 here");
        } else {
            QCOMPARE(::connect(client.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        }
        const UniqueFd accepted(accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        QVERIFY(accepted.isValid());
        QCOMPARE(PeerOwner::ofPeer(accepted.get()), Owner(getuid()));
        client.reset();
        QTRY_COMPARE(PeerOwner::ofPeer(accepted.get()), Owner());
    }

    void peerOwnerInTable_data()
    {
        const QByteArray v4 =
            "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
            "   0: 0100007F:95E9 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 4101\n"
            "   1: 0100007F:95E9 0100007F:C350 01 00000000:00000000 00:00000000 00000000  1000        0 4102\n"
            "   2: 0100007F:C350 0100007F:95E9 01 00000000:00000000 00:00000000 00000000  1001        0 4103\n"
            "   3: 0100007F:C351 0100007F:95E9 06 00000000:00000000 03:00001770 00000000     0        0 0\n"
            "   4: 0100007F:C352 0100007F:95E9 01 00000000:00000000\n";
        const QByteArray v6 =
            "  sl  local_address                         remote_address                        st tx_queue "
            "rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
            "   0: 0000000000000000FFFF00000100007F:C353 0000000000000000FFFF00000100007F:95E9 01 "
            "00000000:00000000 00:00000000 00000000  1002        0 4104 1 0000000000000000 20 4 30 10 -1\n";
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<bool>("ipv6Table");
        QTest::addColumn<int>("peerPort");
        QTest::addColumn<Owner>("owner");
        QTest::newRow("the peer's socket") << v4 << false << 0xC350 << Owner(1001);
        QTest::newRow("no such peer") << v4 << false << 0xC354 << Owner();
        QTest::newRow("closed peer without owner") << v4 << false << 0xC351 << Owner();
        QTest::newRow("cut line") << v4 << false << 0xC352 << Owner();
        QTest::newRow("IPv6 socket of the peer") << v6 << true << 0xC353 << Owner(1002);
        QTest::newRow("IPv6 table, IPv4 peer") << v6 << true << 0xC350 << Owner();
        QTest::newRow("empty table") << QByteArray() << false << 0xC350 << Owner();
    }

    // The peer's socket is the one whose local end is the peer's address and whose remote end
    // is the server's own (port 0x95E9 here); the server's accepted socket is the reverse.
    void peerOwnerInTable()
    {
        QFETCH(QByteArray, table);
        QFETCH(bool, ipv6Table);
        QFETCH(int, peerPort);
        QFETCH(Owner, owner);
        sockaddr_in own{}, peer{};
        own.sin_family = peer.sin_family = AF_INET;
        own.sin_addr.s_addr = peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        own.sin_port = htons(0x95E9);
        peer.sin_port = htons(std::uint16_t(peerPort));
        const std::string local = PeerOwner::tableKey(reinterpret_cast<const sockaddr*>(&peer), ipv6Table);
        const std::string remote = PeerOwner::tableKey(reinterpret_cast<const sockaddr*>(&own), ipv6Table);
        QCOMPARE(PeerOwner::findInTable(std::string_view(table.constData(), std::size_t(table.size())), local, remote),
                 owner);
    }

    void portThatCannotBeListenedOnIsReported_data()
    {
        QTest::addColumn<bool>("mySideBlocked");
        QTest::newRow("my side") << true;
        QTest::newRow("remote side") << false;
    }

    void portThatCannotBeListenedOnIsReported()
    {
        QFETCH(bool, mySideBlocked);
        AudioCapture::destroyInstance();
        m_capture = &AudioCapture::instance();
        m_capture->setConnectionClosedHook([this] { ++m_closed; });

        // Another program listens on the port already.
        UniqueFd other(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        QCOMPARE(bind(other.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        QCOMPARE(listen(other.get(), 4), 0);
        QCOMPARE(getsockname(other.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
        const std::uint16_t taken = ntohs(address.sin_port);

        RecordingMessagePresenter presenter;
        if (mySideBlocked) {
            QVERIFY(!m_capture->startMySideServer(taken));
            QVERIFY(m_capture->startRemoteSideServer(0));
        } else {
            QVERIFY(m_capture->startMySideServer(0));
            QVERIFY(!m_capture->startRemoteSideServer(taken));
        }
        QCOMPARE(m_capture->isServingMySide(), !mySideBlocked);
        QCOMPARE(m_capture->isServingRemoteSide(), mySideBlocked);

        QCOMPARE(presenter.count(), 1);
        const MessageRequest request = presenter.requests().first();
        QCOMPARE(request.caption, QStringLiteral("Tallowin Skype Recorder"));
        QCOMPARE(request.text, QStringLiteral("Create socket failed! Please make sure your firewall/anti-virus "
                                              "software does NOT block the port '%1'!")
                                   .arg(taken));
        QCOMPARE(request.icon, MessageIcon::Information);
        QCOMPARE(request.owner, nullptr);

        // The other server works.
        sendAndClose(mySideBlocked ? remotePort() : myPort(), numberedBlocks(MyBase, 1));
    }

    void pauseAndResumeChangeOnlyTheState()
    {
        m_capture->pause();
        QCOMPARE(m_capture->captureState(), CaptureState::Idle);
        m_capture->setCaptureState(CaptureState::Recording);
        m_capture->pause();
        QCOMPARE(m_capture->captureState(), CaptureState::Paused);
        m_capture->pause();
        QCOMPARE(m_capture->captureState(), CaptureState::Paused);
        m_capture->resume();
        QCOMPARE(m_capture->captureState(), CaptureState::Resumed);
        m_capture->resume();
        QCOMPARE(m_capture->captureState(), CaptureState::Resumed);
        m_capture->pause();
        QCOMPARE(m_capture->captureState(), CaptureState::Paused);
    }

    // A call as Skype delivers it, recorded to an MP3 file in stereo: my side left, the remote
    // side right.
    void recordsACallToMp3()
    {
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("alice_2024-05-01_10-00-00"));
        m_capture->mixWorker().setClock(nullptr); // the steady clock
        QVERIFY(m_capture->startRecording(base, 32000, 64, 1));
        m_capture->setSide(MixWorker::BothSides);
        m_capture->setCaptureState(CaptureState::Recording);
        QVERIFY(!m_capture->startRecording(dir.filePath(QStringLiteral("second")), 32000, 64, 1));

        constexpr int Seconds = 2;
        const auto start = std::chrono::steady_clock::now();
        PacedSender microphone(myPort(), start, {0, Seconds * 1000}, [](std::int64_t i) { return toneAt(440, i); });
        PacedSender output(remotePort(), start, {0, Seconds * 1000}, [](std::int64_t i) { return toneAt(880, i); });
        microphone.join();
        output.join();
        QTRY_COMPARE(m_closed.load(), 2);
        m_capture->stopRecording();

        const Mp3Probe probe(base + QStringLiteral(".mp3"));
        QVERIFY2(probe.isValid(), qPrintable(probe.error()));
        QCOMPARE(probe.sampleRate(), 32000);
        QCOMPARE(probe.channels(), 2);
        // As long as the recording ran, a little longer than the call.
        QVERIFY(probe.seconds() >= Seconds && probe.seconds() < Seconds + 1.0);
        QVERIFY(probe.toneAmplitude(0, 440) > 6000);
        QVERIFY(probe.toneAmplitude(0, 880) < 600);
        QVERIFY(probe.toneAmplitude(1, 880) > 6000);
        QVERIFY(probe.toneAmplitude(1, 440) < 600);
    }

    // A call over real connections in real time, recorded to MP3 and decoded. Both sides beep at
    // the same moments; whatever the remote side's connections do, its beeps lie within 20 ms
    // of mine in the file, none is lost or doubled, and a side that never comes is silence.
    void sidesStayInStepOverTcp_data()
    {
        using Plans = QList<PacedSender::Plan>;
        QTest::addColumn<Plans>("remote");
        QTest::newRow("remote side connects 1.5 s late") << Plans{{1500, 4000}};
        QTest::newRow("remote side stalls 1 s, that audio lost") << Plans{{0, 4000, 1100, 2100}};
        QTest::newRow("remote side reconnects 0.5 s later") << Plans{{0, 1500}, {2000, 4000}};
        QTest::newRow("a second connection beside the first") << Plans{{0, 4000}, {1100, 3100}};
        QTest::newRow("remote side never connects") << Plans{};
    }

    void sidesStayInStepOverTcp()
    {
        QFETCH(QList<PacedSender::Plan>, remote);
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("steps"));
        m_capture->mixWorker().setClock(nullptr); // the steady clock
        QVERIFY(m_capture->startRecording(base, 32000, 64, 1));
        m_capture->setSide(MixWorker::BothSides);
        m_capture->setCaptureState(CaptureState::Recording);

        const auto start = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        std::vector<std::unique_ptr<PacedSender>> senders;
        senders.push_back(std::make_unique<PacedSender>(myPort(), start, PacedSender::Plan{0, 4000}, beepAt));
        for (const PacedSender::Plan& plan : remote)
            senders.push_back(std::make_unique<PacedSender>(remotePort(), start, plan, beepAt));
        for (auto& sender : senders) {
            sender->join();
            QVERIFY(!sender->failed());
        }
        QTRY_COMPARE(m_closed.load(), int(senders.size()));
        m_capture->stopRecording();

        const Mp3Probe probe(base + QStringLiteral(".mp3"));
        QVERIFY2(probe.isValid(), qPrintable(probe.error()));
        QCOMPARE(probe.channels(), 2);
        const int rate = probe.sampleRate();
        const std::vector<std::int64_t> mine = beepOnsets(probe.channel(0), rate);
        const std::vector<std::int64_t> theirs = beepOnsets(probe.channel(1), rate);
        QCOMPARE(int(mine.size()), 10);

        int heard = 0; // beeps the remote side sent
        for (int ms = 200; ms < 4000; ms += 400) {
            for (const PacedSender::Plan& plan : remote) {
                const bool stalled = ms + 30 > plan.stallFromMs && ms < plan.stallToMs;
                if (ms >= plan.connectMs && ms + 30 <= plan.endMs && !stalled) {
                    ++heard;
                    break;
                }
            }
        }
        QCOMPARE(int(theirs.size()), heard);
        if (remote.isEmpty())
            QVERIFY(probe.rms(1) < 30);
        double worstMs = 0;
        for (const std::int64_t onset : theirs) {
            const auto nearest = std::min_element(mine.begin(), mine.end(), [&](std::int64_t a, std::int64_t b) {
                return std::abs(a - onset) < std::abs(b - onset);
            });
            worstMs = std::max(worstMs, std::abs(double(onset - *nearest)) * 1000.0 / rate);
        }
        qInfo("largest step between the sides: %.1f ms", worstMs);
        QVERIFY2(worstMs <= 20.0, qPrintable(QString::number(worstMs)));
    }

private:
    std::uint16_t myPort() const { return m_capture->mySideServer().port(); }
    std::uint16_t remotePort() const { return m_capture->remoteSideServer().port(); }

    // A fresh capture whose servers ask the system through `calls`.
    void restartWith(const AudioServer::SystemCalls& calls)
    {
        AudioCapture::destroyInstance();
        m_capture = &AudioCapture::instance();
        m_capture->mixWorker().setClock([this] { return m_now.load(); });
        m_capture->setConnectionClosedHook([this] { ++m_closed; });
        QVERIFY(m_capture->setServerCalls(calls));
        QVERIFY(m_capture->startMySideServer(0));
        QVERIFY(m_capture->startRemoteSideServer(0));
        QVERIFY(!m_capture->setServerCalls(calls));
    }

    // Starts recording to writer. The worker's clock then stands still 10 s into the recording,
    // so that everything sent lands just before that point, however fast the test sends it.
    void record(IWriteToFile& writer, bool stereo, int side)
    {
        m_now.store(RecordingStart);
        QVERIFY(m_capture->mixWorker().StartWriting(&writer, stereo));
        m_capture->setSide(side);
        m_capture->setCaptureState(CaptureState::Recording);
        m_now.store(RecordingStart + 10'000'000);
        // The silence before is written (nothing had arrived), as the worker would have gone along.
        const int behind = int(CallTimeline::NewcomerWait / CallTimeline::BlockSamples);
        QTRY_COMPARE(m_capture->mixWorker().writtenBlocks(), std::int64_t(1000 - behind));
    }

    const AudioServer& serverOn(std::uint16_t port) const
    {
        return port == myPort() ? m_capture->mySideServer() : m_capture->remoteSideServer();
    }

    // A second later on the worker's clock.
    void later() { m_now.fetch_add(1'000'000); }

    // One connection that sends pcm and closes; returns once the server has seen the close,
    // and so every byte before it. Like Skype it holds the connection until the server has
    // taken it: a socket closed before then has no owner left to check, and is refused.
    void sendAndClose(std::uint16_t port, const Samples& pcm)
    {
        const int closedBefore = m_closed.load();
        const int connectionsBefore = serverOn(port).connectionCount();
        Client client(port);
        QVERIFY(client.isConnected());
        QTRY_VERIFY(serverOn(port).connectionCount() > connectionsBefore);
        QVERIFY(client.send(pcm));
        client.close();
        QTRY_COMPARE(m_closed.load(), closedBefore + 1);
    }

    static constexpr std::int64_t RecordingStart = 1'000'000;
    AudioCapture* m_capture = nullptr;
    std::atomic<std::int64_t> m_now{RecordingStart};
    WindowMessageRecorder m_levels;
    std::atomic<int> m_closed{0};
};

QTEST_GUILESS_MAIN(TestAudioCapture)
#include "tst_audiocapture.moc"
