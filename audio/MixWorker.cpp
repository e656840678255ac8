/*
 * Runs one worker thread per recording. Every StepInterval it asks the timeline how many blocks
 * are known, takes each block from both sides and writes it to the writer, mixed or interleaved.
 * The receiving threads only place samples on the timeline, while the control thread starts,
 * pauses, resumes and stops. m_running and m_abort end the loop, and m_threadEnded tells when the
 * thread has finished its final drain. m_wakeMutex with m_wakeCondition cuts short both the
 * worker's sleep and Stop's wait. The writer is closed only after the thread is joined.
 */
#include "audio/MixWorker.h"

#include "audio/IWriteToFile.h"

#include <QCoreApplication>
#include <algorithm>

using namespace std::chrono_literals;

namespace {
constexpr int BlockSamples = CallTimeline::BlockSamples;
// The worker writes what has become known at this pace rather than being signalled per block.
constexpr auto StepInterval = 40ms;
// How often Stop looks at the worker between rounds of event handling.
constexpr auto StopPollInterval = 5ms;

std::int64_t steadyMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

MixWorker::MixWorker() : m_clock(steadyMicroseconds) {}

MixWorker::~MixWorker()
{
    Destroy();
}

std::int64_t MixWorker::now() const
{
    return m_clock();
}

void MixWorker::setClock(ClockFunction clock)
{
    // Refused while a worker runs, since the worker thread calls the clock. A null clock restores
    // the steady clock.
    if (!isWorking())
        m_clock = clock ? std::move(clock) : ClockFunction(steadyMicroseconds);
}

bool MixWorker::PushMySide(const CBuffer& blocks, const Arrival& arrival)
{
    return push(CallTimeline::MySide, blocks, arrival);
}

bool MixWorker::PushRemoteSide(const CBuffer& blocks, const Arrival& arrival)
{
    return push(CallTimeline::RemoteSide, blocks, arrival);
}

bool MixWorker::PushMySide(const CBuffer& blocks)
{
    return push(CallTimeline::MySide, blocks, Arrival{0, now()});
}

bool MixWorker::PushRemoteSide(const CBuffer& blocks)
{
    return push(CallTimeline::RemoteSide, blocks, Arrival{0, now()});
}

bool MixWorker::push(CallTimeline::Side side, const CBuffer& blocks, const Arrival& arrival)
{
    // An empty read, or one that is not whole blocks, is refused with false. A read outside a
    // recording, after Abort or after Destroy is dropped but reported as accepted.
    if (blocks.size() <= 0 || blocks.size() % BlockPool::BlockBytes != 0)
        return false;
    if (!m_running.load() || m_abort.load() || m_destroyed.load())
        return true;
    m_timeline.place(side, arrival.connection, arrival.time, blocks.samples(), blocks.sampleCount());
    return true;
}

void MixWorker::ConnectionClosed(CallTimeline::Side side, std::uint64_t connection)
{
    m_timeline.close(side, connection);
}

bool MixWorker::Start(const QString& path, int sampleRate, int bitrate, int mode)
{
    if (path.isEmpty() || isWorking() || m_destroyed.load())
        return false;
    if (!m_mp3.Open(path, sampleRate, bitrate, mode))
        return false;
    // Modes 1 and 2 write interleaved left/right blocks; 0 and any other mode mix to mono.
    return StartWriting(&m_mp3, mode == 1 || mode == 2);
}

bool MixWorker::StartWriting(IWriteToFile* writer, bool stereo)
{
    if (!writer || isWorking() || m_destroyed.load())
        return false;
    // A thread that has ended but was never joined must be joined before m_thread is assigned, or
    // the assignment would terminate the program.
    joinWorker();
    // The timeline starts empty: nothing of an earlier recording reaches this one.
    m_timeline.start(now());
    m_nextBlock = 0;
    m_written.store(0);
    m_writer = writer;
    m_stereo.store(stereo);
    m_abort.store(false);
    m_running.store(true);
    // Set before the thread starts, so isWorking is true from the moment StartWriting returns.
    m_threadEnded.store(false);
    m_thread = std::thread(&MixWorker::run, this);
    return true;
}

void MixWorker::Pause()
{
    m_timeline.pause(now());
}

void MixWorker::Resume()
{
    m_timeline.resume(now());
}

void MixWorker::Stop()
{
    // Only the call that turns m_running off goes on. A second Stop, or a Stop without a
    // recording, returns at once.
    if (!m_running.exchange(false))
        return;
    wake();
    // The worker drains up to finalBlocks before it ends. Meanwhile this loop keeps the calling
    // thread's events handled, looking again every 5 ms or when run signals its end.
    waitForWorkerPumpingEvents();
    joinWorker();
    // Reset's own join finds the thread already joined and then closes the writer.
    Reset();
}

void MixWorker::waitForWorkerPumpingEvents()
{
    while (isWorking()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::unique_lock lock(m_wakeMutex);
        m_wakeCondition.wait_for(lock, StopPollInterval, [this] { return !isWorking(); });
    }
}

void MixWorker::Reset()
{
    m_running.store(false);
    wake();
    // The file must never be closed under a write in progress: let the worker finish first.
    joinWorker();
    if (m_writer) {
        m_writer->Close();
        m_writer = nullptr;
    }
    // A later recording starts without this one's abort.
    m_abort.store(false);
}

void MixWorker::Abort()
{
    m_abort.store(true);
    // wake cuts the worker's sleep short so the drain begins at once.
    wake();
}

void MixWorker::Destroy()
{
    m_destroyed.store(true);
    Reset();
    // Restarting the timeline clears both sides, returning every held block to the pools.
    m_timeline.start(now());
}

int MixWorker::heldBlocks(CallTimeline::Side side) const
{
    return m_timeline.side(side).heldBlocks();
}

int MixWorker::poolBlocks(CallTimeline::Side side) const
{
    return m_timeline.side(side).poolBlocks();
}

void MixWorker::run()
{
    for (;;) {
        if (m_abort.load() || !m_running.load()) {
            // On stop or abort everything placed is written, including a last partial block,
            // before the loop ends.
            writeUpTo(m_timeline.finalBlocks(now()));
            break;
        }
        const int side = m_side.load();
        const bool mySide = side == BothSides || side == MySideOnly;
        // The remote side counts unless only my side is recorded. This matches writeBlock, which
        // records the remote side alone for any value other than 0 and 1.
        writeUpTo(m_timeline.writableBlocks(now(), mySide, side != MySideOnly));
        sleepFor(StepInterval);
    }
    {
        // Set under the wake mutex so that a waiter that has just checked isWorking cannot miss
        // the notification.
        std::lock_guard lock(m_wakeMutex);
        m_threadEnded.store(true);
    }
    m_wakeCondition.notify_all();
}

void MixWorker::writeUpTo(std::int64_t end)
{
    // m_nextBlock only grows, so each block is taken and written once. When writableBlocks returns
    // fewer blocks than are already written, nothing happens.
    for (; m_nextBlock < end; ++m_nextBlock) {
        m_timeline.takeBlock(m_nextBlock, m_mySideBlock, m_remoteSideBlock);
        writeBlock(m_mySideBlock, m_remoteSideBlock);
        m_written.fetch_add(1);
    }
}

void MixWorker::writeBlock(const std::int16_t* m, const std::int16_t* r)
{
    const int side = m_side.load();
    if (side == MySideOnly) {
        writeAlone(m);
        return;
    }
    if (side != BothSides) {
        writeAlone(r);
        return;
    }
    std::int16_t* out = m_mixed.samples();
    if (m_stereo.load()) {
        for (int i = 0; i < BlockSamples; ++i) {
            // Interleaved stereo puts two samples per input sample into m_mixed, my side left and
            // remote right, filling both BlockBytes halves.
            out[2 * i] = m[i];
            out[2 * i + 1] = r[i];
        }
        m_writer->Write(m_mixed);
        return;
    }
    for (int i = 0; i < BlockSamples; ++i)
        out[i] = static_cast<std::int16_t>(std::clamp(m[i] + r[i], -32768, 32767));
    // Mono uses only the first BlockBytes of m_mixed.
    m_writer->Write(CBuffer(m_mixed.data(), BlockPool::BlockBytes));
}

// A one-side recording: in stereo the voice goes to the right channel, whichever side it is.
void MixWorker::writeAlone(const std::int16_t* samples)
{
    std::int16_t* out = m_mixed.samples();
    if (!m_stereo.load()) {
        std::copy(samples, samples + BlockSamples, out);
        m_writer->Write(CBuffer(m_mixed.data(), BlockPool::BlockBytes));
        return;
    }
    for (int i = 0; i < BlockSamples; ++i) {
        out[2 * i] = 0;
        out[2 * i + 1] = samples[i];
    }
    m_writer->Write(m_mixed);
}

void MixWorker::sleepFor(std::chrono::milliseconds duration)
{
    std::unique_lock lock(m_wakeMutex);
    // Returns early when Stop or Abort changes the flags and calls wake.
    m_wakeCondition.wait_for(lock, duration, [this] { return m_abort.load() || !m_running.load(); });
}

void MixWorker::wake()
{
    {
        // Taking and releasing the mutex orders the flag change before the notify, so a sleeper
        // that tested its predicate but has not yet blocked still wakes.
        std::lock_guard lock(m_wakeMutex);
    }
    m_wakeCondition.notify_all();
}

void MixWorker::joinWorker()
{
    // Joining from the worker thread itself would throw, so that case is skipped.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}
