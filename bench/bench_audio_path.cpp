// Measures what the program's audio path costs beyond the MP3 encoding itself.
//
// (a) CPU time of bare libmp3lame encoding the synthetic call, in the blocks the mixing
//     worker hands over, with the recording's settings;
// (b) CPU time of the whole path on the same audio: the PCM written over TCP to the two
//     audio servers, cut into blocks, placed on the recording's timeline, mixed by the worker,
//     encoded by CMp3File and written to a file. The process's CPU time is taken, so it
//     includes the feeding thread that plays Skype's part; that thread's own share is printed
//     beside it.
// (c) The step between the two sides (ms) when the remote side connects late, stalls and loses
//     a second, or reconnects: both sides stream numbered samples over TCP; where each lands in
//     what the worker writes shows how far it was moved.
// (d) The memory of a two-hour call whose remote side never connects: the blocks the timeline
//     holds and the process's resident memory, against the fixed bound of the audio path.
// (e) (a) and (b) again as instructions, counted by valgrind's callgrind. The seconds of (a) and
//     (b) move with whatever else the machine does, and in (b) LAME's own code takes longer for
//     the same instructions than in (a)'s tight loop, because every wake-up of the feeder and the
//     receiving threads leaves the worker's caches to be filled again; the count is the same on
//     every run. It covers the program's own threads (the encoding thread in (a); the receiving
//     threads and the worker in (b)), not the kernel, so the kernel time of the program's threads
//     in the rounds of (b) is printed beside it.
//
// The audio is fed as fast as the path takes it: the worker's clock is driven by the feeder,
// which moves it on by each batch's time before sending it and waits until the servers have
// read it, so the path sees a call in real time, only faster.

#include "audio/AudioCapture.h"
#include "audio/CMp3File.h"
#include "audio/IWriteToFile.h"
#include "audio/UniqueFd.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <lame/lame.h>
#include <netinet/in.h>
#include <numbers>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int InputRate = CMp3File::InputSampleRate;
constexpr int BlockBytes = BlockPool::BlockBytes;
constexpr int BlockSamples = BlockBytes / 2;
constexpr int TableSeconds = 60;
constexpr int TableBlocks = TableSeconds * 100;
constexpr int BlocksPerSend = 10; // Skype writes whole blocks; ten at a time here
constexpr int AheadLimit = 900;   // blocks the feeder may be ahead of the writing (a connection holds 1000)
constexpr int CheckpointSeconds = 600;
constexpr std::int64_t ClockStart = 1'000'000;

struct Settings {
    long longSeconds = 7200; // the long recording whose memory is watched
    long roundSeconds = 300; // each round of (a) against (b)
    int rounds = 7;
    int rate = 32000;
    int bitrate = 64;
    int mode = 1;
    long countSeconds = 30; // of audio for (e); 0 leaves (e) out
    bool stereo() const { return mode == 1 || mode == 2; }
};

// One minute of each side, played round and round: a voice-like mix of tones with a slow
// swell and some noise, different for the two sides.
struct CallSignal {
    std::vector<std::int16_t> mySide;
    std::vector<std::int16_t> remoteSide;
    std::vector<std::int16_t> encoderInput; // what the worker hands the encoder, for (a)

    explicit CallSignal(bool stereo)
    {
        const std::size_t samples = std::size_t(TableBlocks) * BlockSamples;
        mySide = voice(samples, 220.0, 1);
        remoteSide = voice(samples, 330.0, 2);
        encoderInput.reserve(stereo ? 2 * samples : samples);
        for (std::size_t i = 0; i < samples; ++i) {
            if (stereo) {
                encoderInput.push_back(mySide[i]);
                encoderInput.push_back(remoteSide[i]);
            } else {
                const int sum = mySide[i] + remoteSide[i];
                encoderInput.push_back(std::int16_t(std::clamp(sum, -32768, 32767)));
            }
        }
    }

    static std::vector<std::int16_t> voice(std::size_t samples, double pitch, unsigned seed)
    {
        std::vector<std::int16_t> pcm(samples);
        unsigned noise = seed * 2654435761u;
        for (std::size_t i = 0; i < samples; ++i) {
            const double t = double(i) / InputRate;
            const double swell = 0.55 + 0.45 * std::sin(2.0 * std::numbers::pi * 0.7 * t + seed);
            double v = 0.0;
            for (int h = 1; h <= 4; ++h)
                v += std::sin(2.0 * std::numbers::pi * pitch * h * t) / h;
            noise = noise * 1664525u + 1013904223u;
            v = swell * v * 5000.0 + double(int(noise >> 20) - 2048);
            pcm[i] = std::int16_t(std::clamp(int(std::lround(v)), -32768, 32767));
        }
        return pcm;
    }
};

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A field of /proc/self/status in kB, such as VmRSS or VmHWM.
long statusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::atol(line.c_str() + length + 1);
    }
    return -1;
}

// The kernel's CPU time of this process's threads other than the calling one, from
// /proc/self/task/*/stat (in the kernel's ticks, so to the hundredth of a second).
double otherThreadsKernelSeconds()
{
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    const QString self = QString::number(gettid());
    double seconds = 0.0;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (task == self)
            continue;
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // The fields after the command's closing parenthesis; stime is the 15th field of the line.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            seconds += fields[12].toDouble() / double(ticksPerSecond);
    }
    return seconds;
}

// Where the encoding of (a) runs: under callgrind (e) it takes a thread of its own, as in the
// path the worker does, while the encoder is made and flushed on the main thread as the program
// does when a recording starts and ends.
enum class Encoding { ThisThread, OwnThread };

double bareLame(const Settings& settings, const CallSignal& signal, long seconds,
                Encoding where = Encoding::ThisThread)
{
    const LameHandle encoder = CMp3File::makeEncoder(settings.rate, settings.bitrate, settings.mode);
    if (!encoder) {
        std::fprintf(stderr, "LAME does not start with these settings\n");
        std::exit(1);
    }
    lame_t lame = encoder.get();

    std::vector<unsigned char> out(16384);
    const std::size_t blockSamples = settings.stereo() ? 2 * BlockSamples : BlockSamples;
    const long blocks = seconds * 100;
    long long bytes = 0;
    const auto encodeAll = [&] {
        for (long b = 0; b < blocks; ++b) {
            const std::int16_t* pcm = signal.encoderInput.data() + std::size_t(b % TableBlocks) * blockSamples;
            bytes += settings.stereo() ? lame_encode_buffer_interleaved(lame, const_cast<std::int16_t*>(pcm),
                                                                        BlockSamples, out.data(), int(out.size()))
                                       : lame_encode_buffer(lame, pcm, nullptr, BlockSamples, out.data(),
                                                            int(out.size()));
        }
    };

    const double start = processCpuSeconds();
    if (where == Encoding::OwnThread) {
        std::thread encoding(encodeAll);
        encoding.join();
    } else {
        encodeAll();
    }
    bytes += lame_encode_flush(lame, out.data(), int(out.size()));
    const double cpu = processCpuSeconds() - start;
    std::printf("  (a) bare libmp3lame: %7.2f s CPU  (%lld bytes of MP3)\n", cpu, bytes);
    return cpu;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

UniqueFd connectTo(std::uint16_t port)
{
    UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        std::perror("connect");
        std::exit(1);
    }
    return fd;
}

void sendAll(int fd, const std::int16_t* pcm, std::size_t bytes)
{
    const char* p = reinterpret_cast<const char*>(pcm);
    while (bytes > 0) {
        const ssize_t sent = send(fd, p, bytes, MSG_NOSIGNAL);
        if (sent <= 0) {
            std::perror("send");
            std::exit(1);
        }
        p += sent;
        bytes -= std::size_t(sent);
    }
}

// Looks once a millisecond: a feeder waking more often would take the cores from the path it
// measures.
void waitUntil(const std::function<bool()>& condition)
{
    while (!condition())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Plays Skype: streams both sides (or my side alone) to the servers, moving the worker's clock
// on with each batch, no faster than the worker writes them.
void feed(long seconds, bool watchMemory, bool remote, const CallSignal& signal, AudioCapture& capture,
          std::atomic<std::int64_t>& clock, double& feederCpu)
{
    UniqueFd mySide = connectTo(capture.mySideServer().port());
    UniqueFd remoteSide = remote ? connectTo(capture.remoteSideServer().port()) : UniqueFd();
    const MixWorker& worker = capture.mixWorker();
    const long blocks = seconds * 100;
    const double start = threadCpuSeconds();
    int mostHeld = 0;
    std::int64_t sent = 0;
    for (long b = 0; b < blocks; b += BlocksPerSend) {
        while (b - worker.writtenBlocks() > AheadLimit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const long count = std::min<long>(BlocksPerSend, blocks - b);
        clock.store(ClockStart + (b + count) * 10'000);
        const std::size_t offset = std::size_t(b % TableBlocks) * BlockSamples;
        const std::size_t bytes = std::size_t(count) * BlockBytes;
        sendAll(mySide.get(), signal.mySide.data() + offset, bytes);
        if (remote)
            sendAll(remoteSide.get(), signal.remoteSide.data() + offset, bytes);
        sent += std::int64_t(count) * BlockSamples;
        // As in a call, a batch is read before the next one is due: its arrival is its time.
        waitUntil([&] {
            return worker.receivedSamples(CallTimeline::MySide) >= sent &&
                   (!remote || worker.receivedSamples(CallTimeline::RemoteSide) >= sent);
        });
        mostHeld =
            std::max(mostHeld, worker.heldBlocks(CallTimeline::MySide) + worker.heldBlocks(CallTimeline::RemoteSide));
        if (watchMemory && b % (CheckpointSeconds * 100) == 0)
            std::printf("    after %5ld s of audio: VmRSS %6ld kB, timeline holds %d blocks\n", b / 100,
                        statusKilobytes("VmRSS"), mostHeld);
    }
    feederCpu = threadCpuSeconds() - start;
    if (watchMemory)
        std::printf("    the timeline held at most %d blocks (%d kB); its pools made %d + %d blocks\n", mostHeld,
                    mostHeld * BlockBytes / 1024, worker.poolBlocks(CallTimeline::MySide),
                    worker.poolBlocks(CallTimeline::RemoteSide));
}

struct PathCost {
    double cpu = 0.0;
    double feederCpu = 0.0;
    double programKernel = 0.0; // of the receiving threads and the worker
};

enum class Feeder { OwnThread, ThisThread };

PathCost wholePath(const Settings& settings, const CallSignal& signal, long seconds, bool watchMemory,
                   bool remote = true, Feeder where = Feeder::OwnThread)
{
    QTemporaryDir dir;
    AudioCapture& capture = AudioCapture::instance();
    std::atomic<std::int64_t> clock{ClockStart};
    capture.mixWorker().setClock([&clock] { return clock.load(); });
    std::atomic<int> closed{0};
    capture.setConnectionClosedHook([&closed] { ++closed; });
    if (!capture.startMySideServer(0) || !capture.startRemoteSideServer(0)) {
        std::fprintf(stderr, "cannot listen\n");
        std::exit(1);
    }
    const QString base = dir.filePath(QStringLiteral("bench"));
    const auto wallStart = std::chrono::steady_clock::now();
    const double start = processCpuSeconds();
    capture.startRecording(base, settings.rate, settings.bitrate, settings.mode);
    capture.setSide(MixWorker::BothSides);
    capture.setCaptureState(CaptureState::Recording);

    double feederCpu = 0.0;
    if (where == Feeder::ThisThread) {
        feed(seconds, watchMemory, remote, signal, capture, clock, feederCpu);
    } else {
        std::thread feeder([&] { feed(seconds, watchMemory, remote, signal, capture, clock, feederCpu); });
        feeder.join();
    }
    // The servers have read every byte once they have seen the connections close.
    while (closed.load() < (remote ? 2 : 1))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The feeder is gone: the threads left are the program's (what the worker still has to
    // write is a few blocks).
    const double programKernel = otherThreadsKernelSeconds();
    capture.stopRecording();
    const double cpu = processCpuSeconds() - start;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

    const long long size = QFileInfo(base + QStringLiteral(".mp3")).size();
    std::printf("  (b) whole path:      %7.2f s CPU  (%lld bytes of MP3, %.1f s wall; of the CPU, the feeder "
                "playing Skype: %.2f s, the program's threads in the kernel: %.2f s)\n",
                cpu, size, wall, feederCpu, programKernel);
    AudioCapture::destroyInstance();
    return {cpu, feederCpu, programKernel};
}

// Keeps what the worker writes (stereo), for the step cases.
class KeepingWriter : public IWriteToFile {
public:
    bool Write(const CBuffer& block) override
    {
        pcm.insert(pcm.end(), block.samples(), block.samples() + block.sampleCount());
        return true;
    }
    bool Close() override { return true; }
    std::vector<std::int16_t> pcm;
};

struct StepCase {
    const char* name;
    int remoteConnectMs = 0;
    int stallFromMs = -1; // the remote side's audio of [stallFromMs, stallToMs) never comes
    int stallToMs = -1;
    int closeAtMs = -1; // the remote connection closes here and a new one opens at reopenAtMs
    int reopenAtMs = -1;
};

// Both sides stream 5 s of numbered samples (a sample that belongs at position p carries
// p / 4 + 1); the largest distance between where the two sides' samples land, in ms.
double stepBetweenSides(const StepCase& c)
{
    AudioCapture& capture = AudioCapture::instance();
    std::atomic<std::int64_t> clock{ClockStart};
    capture.mixWorker().setClock([&clock] { return clock.load(); });
    if (!capture.startMySideServer(0) || !capture.startRemoteSideServer(0)) {
        std::fprintf(stderr, "cannot listen\n");
        std::exit(1);
    }
    KeepingWriter writer;
    MixWorker& worker = capture.mixWorker();
    worker.StartWriting(&writer, true);
    capture.setSide(MixWorker::BothSides);
    capture.setCaptureState(CaptureState::Recording);

    UniqueFd mine = connectTo(capture.mySideServer().port());
    UniqueFd theirs;
    std::vector<std::int16_t> block(BlockSamples);
    std::int64_t sentMine = 0, sentTheirs = 0;
    for (int ms = 0; ms < 5000; ms += 10) {
        if (ms == c.remoteConnectMs || ms == c.reopenAtMs)
            theirs = connectTo(capture.remoteSideServer().port());
        if (ms == c.closeAtMs)
            theirs = UniqueFd();
        clock.store(ClockStart + (ms + 10) * 1000LL);
        for (int i = 0; i < BlockSamples; ++i)
            block[std::size_t(i)] = std::int16_t((ms * 16 + i) / 4 + 1);
        sendAll(mine.get(), block.data(), BlockBytes);
        sentMine += BlockSamples;
        if (theirs.isValid() && !(ms >= c.stallFromMs && ms < c.stallToMs)) {
            sendAll(theirs.get(), block.data(), BlockBytes);
            sentTheirs += BlockSamples;
        }
        // As in a call, each block is read before the next one is due.
        waitUntil([&] {
            return worker.receivedSamples(CallTimeline::MySide) >= sentMine &&
                   worker.receivedSamples(CallTimeline::RemoteSide) >= sentTheirs;
        });
    }
    capture.stopRecording();

    std::int64_t lowest[2] = {INT64_MAX, INT64_MAX}, highest[2] = {INT64_MIN, INT64_MIN};
    for (std::size_t frame = 0; 2 * frame + 1 < writer.pcm.size(); ++frame) {
        for (int side = 0; side < 2; ++side) {
            const int value = writer.pcm[2 * frame + std::size_t(side)];
            if (value <= 0)
                continue;
            const std::int64_t moved = std::int64_t(frame) - std::int64_t(value - 1) * 4;
            lowest[side] = std::min(lowest[side], moved);
            highest[side] = std::max(highest[side], moved);
        }
    }
    AudioCapture::destroyInstance();
    const std::int64_t step = std::max(std::abs(highest[1] - lowest[0]), std::abs(highest[0] - lowest[1]));
    return double(std::max<std::int64_t>(step - 3, 0)) / 16.0; // a number covers 4 samples
}

// One part of (e), run alone under callgrind: bare LAME encoding on a thread of its own, or the
// whole path with the feeder on the main thread. Either way the main thread's count is left out.
void countOnePart(const Settings& settings, std::string_view part)
{
    const CallSignal signal(settings.stereo());
    if (part == "bare")
        bareLame(settings, signal, settings.countSeconds, Encoding::OwnThread);
    else
        wholePath(settings, signal, settings.countSeconds, false, true, Feeder::ThisThread);
}

struct Count {
    long long instructions = -1; // -1: not counted
    int threads = 0;
};

// Runs this benchmark's part under callgrind and adds up the instructions of every thread but
// the main one, from callgrind's file per thread ("totals:" line).
Count countInstructions(const Settings& settings, const char* part)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("count.out"));
    QProcess valgrind;
    valgrind.setStandardOutputFile(QProcess::nullDevice());
    valgrind.start(QStringLiteral("valgrind"),
                   {QStringLiteral("--tool=callgrind"), QStringLiteral("--separate-threads=yes"),
                    QStringLiteral("--callgrind-out-file=") + out,
                    QStringLiteral("--log-file=") + dir.filePath(QStringLiteral("valgrind.log")),
                    QCoreApplication::applicationFilePath(), QStringLiteral("--count"), QString::fromLatin1(part),
                    QString::number(settings.countSeconds), QString::number(settings.rate),
                    QString::number(settings.bitrate), QString::number(settings.mode)});
    Count count;
    if (!valgrind.waitForFinished(-1) || valgrind.exitStatus() != QProcess::NormalExit || valgrind.exitCode() != 0)
        return count;
    count.instructions = 0;
    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("count.out-*")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        if (name.endsWith(QLatin1String("-01")))
            continue;
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine();
            if (line.startsWith("totals:")) {
                count.instructions += line.mid(7).trimmed().toLongLong();
                ++count.threads;
            }
        }
    }
    return count;
}

void printInstructionCounts(const Settings& settings, double kernelShare)
{
    std::printf("(e) instructions, counted by callgrind on %ld s of audio:\n", settings.countSeconds);
    if (settings.countSeconds <= 0 || QStandardPaths::findExecutable(QStringLiteral("valgrind")).isEmpty()) {
        std::printf("  left out (valgrind is not installed, or no seconds were asked for)\n");
        return;
    }
    const Count bare = countInstructions(settings, "bare");
    const Count path = countInstructions(settings, "path");
    if (bare.instructions <= 0 || path.instructions <= 0) {
        std::printf("  callgrind did not finish\n");
        return;
    }
    std::printf("  (a) bare libmp3lame: %13lld instructions\n", bare.instructions);
    std::printf("  (b) whole path:      %13lld instructions in the program's %d threads (the feeder playing "
                "Skype left out)\n",
                path.instructions, path.threads);
    const double ratio = double(path.instructions) / double(bare.instructions);
    std::printf("  b/a = %.4f; with the kernel's share measured in the rounds (%.3f): %.3f\n", ratio, kernelShare,
                ratio + kernelShare);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    Settings settings;
    if (argc > 6 && std::string_view(argv[1]) == "--count") {
        settings.countSeconds = std::atol(argv[3]);
        settings.rate = std::atoi(argv[4]);
        settings.bitrate = std::atoi(argv[5]);
        settings.mode = std::atoi(argv[6]);
        countOnePart(settings, argv[2]);
        return 0;
    }
    if (argc > 1)
        settings.longSeconds = std::atol(argv[1]);
    if (argc > 2)
        settings.roundSeconds = std::atol(argv[2]);
    if (argc > 3)
        settings.rounds = std::max(1, std::atoi(argv[3]));
    if (argc > 4)
        settings.rate = std::atoi(argv[4]);
    if (argc > 5)
        settings.bitrate = std::atoi(argv[5]);
    if (argc > 6)
        settings.mode = std::atoi(argv[6]);
    if (argc > 7)
        settings.countSeconds = std::atol(argv[7]);
    static const char* const modes[] = {"mono", "stereo", "joint stereo"};
    std::printf("audio path: two-sided 16000 Hz PCM -> %s %d Hz %d kbit/s\n",
                settings.mode >= 0 && settings.mode <= 2 ? modes[settings.mode] : "mono", settings.rate,
                settings.bitrate);
    const CallSignal signal(settings.stereo());

    // Rounds alternate (a) and (b) so that a change in the machine's load hits both alike.
    std::vector<double> bare, path, program, ratios, ownRatios;
    double programKernel = 0.0;
    for (int round = 1; round <= settings.rounds; ++round) {
        std::printf("round %d: %ld s of audio\n", round, settings.roundSeconds);
        bare.push_back(bareLame(settings, signal, settings.roundSeconds));
        const PathCost cost = wholePath(settings, signal, settings.roundSeconds, false);
        path.push_back(cost.cpu);
        program.push_back(cost.cpu - cost.feederCpu);
        programKernel += cost.programKernel;
        ratios.push_back(path.back() / bare.back());
        ownRatios.push_back(program.back() / bare.back());
    }
    const double a = median(bare), b = median(path);
    std::printf("median (a) %.2f s, median (b) %.2f s CPU\n", a, b);
    // Each round's (b) against its own (a), so that the machine's changing pace cancels out.
    std::printf("b/a, the median of the rounds: the program's path %.3f (with the feeder playing Skype: %.3f)\n",
                median(ownRatios), median(ratios));
    // Other programs' work only ever adds to a round's CPU time: the least of the rounds is
    // the cost undisturbed.
    const double leastA = *std::min_element(bare.begin(), bare.end());
    const double leastProgram = *std::min_element(program.begin(), program.end());
    std::printf("b/a, the least of the rounds: (a) %.2f s, the program's path %.2f s: %.3f\n", leastA, leastProgram,
                leastProgram / leastA);
    // Receiving is mostly the kernel's work, which (e) does not count.
    double bareTotal = 0.0;
    for (double seconds : bare)
        bareTotal += seconds;
    const double kernelShare = programKernel / bareTotal;
    std::printf("the program's threads in the kernel over the rounds of (b): %.2f s, %.3f of (a)\n", programKernel,
                kernelShare);

    std::printf("(c) step between the two sides in the written recording:\n");
    const StepCase cases[] = {
        {"remote side connects 1.5 s late", 1500},
        {"remote side stalls 1 s, that audio lost", 0, 1000, 2000},
        {"remote side reconnects 0.5 s later", 0, -1, -1, 1500, 2000},
    };
    for (const StepCase& c : cases)
        std::printf("  %-42s %5.1f ms\n", c.name, stepBetweenSides(c));

    std::printf("(d) long recording, the remote side never connects: %ld s of audio\n", settings.longSeconds);
    std::printf("  bound: a side's pool gives at most %d blocks of %d bytes (%.1f MB for both sides), plus %d kB\n"
                "  held aside per connection while a gap is weighed\n",
                SideTimeline::MaxPoolBlocks, BlockBytes, 2.0 * SideTimeline::MaxPoolBlocks * BlockBytes / 1e6,
                SideTimeline::PendingSamples * 2 / 1000);
    const PathCost longRun = wholePath(settings, signal, settings.longSeconds, true, false);
    const double scaledA = a * double(settings.longSeconds) / double(settings.roundSeconds);
    std::printf("  against the median (a) scaled to this length (%.2f s; two sides there, one here): b/a = %.3f "
                "(without the feeder: %.3f)\n",
                scaledA, longRun.cpu / scaledA, (longRun.cpu - longRun.feederCpu) / scaledA);
    std::printf("peak memory of the process (VmHWM): %ld kB; at the end (VmRSS): %ld kB\n", statusKilobytes("VmHWM"),
                statusKilobytes("VmRSS"));
    printInstructionCounts(settings, kernelShare);
    return 0;
}
