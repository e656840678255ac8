#pragma once

#include "audio/CBuffer.h"
#include "audio/CMp3File.h"
#include "audio/CallTimeline.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class IWriteToFile;

// Turns the two call streams into one recording. The receiving threads push the whole 320-byte
// blocks of each read of my side (the microphone) and of the remote side, saying which connection
// they came from and when they arrived; the blocks take their place on the recording's timeline
// (see CallTimeline and SideTimeline). A worker thread, running from Start to Stop, writes the
// timeline block by block as far as it is known: mixed to mono, or side by side in stereo (my
// side left, remote side right). A side that is absent is silence there, never a copy of the
// other. A one-side recording (side 1 or 2) writes that side alone, in stereo on the right.
//
// Memory stays bounded whatever the streams do: see SideTimeline (at most
// SideTimeline::MaxPoolBlocks blocks of 320 bytes per side, and the writing never waits more than
// CallTimeline::StallWait for a side).
class MixWorker {
public:
    enum Side { BothSides = 0, MySideOnly = 1, RemoteSideOnly = 2 };
    // Which connection a read came from (the server's number for it) and when it arrived, on the
    // worker's clock (now()).
    struct Arrival {
        std::uint64_t connection = 0;
        std::int64_t time = 0;
    };
    // Steady microseconds; the tests put a clock of their own in place.
    using ClockFunction = std::function<std::int64_t()>;

    MixWorker();
    ~MixWorker();

    MixWorker(const MixWorker&) = delete;
    MixWorker& operator=(const MixWorker&) = delete;

    // Called by the receiving threads with one read's whole blocks (a multiple of 320 bytes, false
    // otherwise); while no recording runs they are dropped (true). The bytes are copied.
    bool PushMySide(const CBuffer& blocks, const Arrival& arrival);
    bool PushRemoteSide(const CBuffer& blocks, const Arrival& arrival);
    // The same for a single connection (number 0), the blocks arriving now.
    bool PushMySide(const CBuffer& blocks);
    bool PushRemoteSide(const CBuffer& blocks);
    // A connection has ended; what it delivered is still written.
    void ConnectionClosed(CallTimeline::Side side, std::uint64_t connection);

    // Opens the MP3 file (mode 0 mono, 1 stereo, 2 joint stereo) and starts the worker thread.
    bool Start(const QString& path, int sampleRate, int bitrate, int mode);
    // Starts the worker thread on a writer that is already open (Start's second half). The
    // recording's clock starts here.
    bool StartWriting(IWriteToFile* writer, bool stereo);
    // The recording's clock stops while paused (nothing is pushed then) and goes on after.
    void Pause();
    void Resume();
    // Ends the recording: lets the worker write everything that has arrived, waiting for it while
    // the user-interface thread's events go on being handled, then closes the file.
    void Stop();
    // Closes the file and forgets it. A worker still running is first let finish.
    void Reset();
    // For the program's exit: the recording ends now. Nothing more is taken, and the worker writes
    // out what has arrived so far without waiting for more, then ends; the file is closed by Stop,
    // Reset or Destroy. (What has arrived is at most a few seconds of audio, so this is quick.)
    void Abort();
    // Program end: lets the worker write what has arrived, closes an open file and frees the
    // timeline. Nothing can be recorded afterwards.
    void Destroy();

    // Set right after Start, before the recording state says recording; not changed while a
    // recording runs. Any value other than 0 and 1 records the remote side only.
    void setSide(int side) { m_side.store(side); }
    int side() const { return m_side.load(); }

    bool isRunning() const { return m_running.load(); }
    bool isAborted() const { return m_abort.load(); }
    // A worker thread is writing or draining.
    bool isWorking() const { return !m_threadEnded.load(); }

    std::int64_t now() const;
    // Only while no worker runs.
    void setClock(ClockFunction clock);

    // Blocks (320 bytes) the side holds now, and has made since the program started.
    int heldBlocks(CallTimeline::Side side) const;
    int poolBlocks(CallTimeline::Side side) const;
    // Samples pushed of a side during the current or last recording.
    std::int64_t receivedSamples(CallTimeline::Side side) const { return m_timeline.side(side).receivedSamples(); }
    // Blocks written to the current or last recording.
    std::int64_t writtenBlocks() const { return m_written.load(); }

private:
    bool push(CallTimeline::Side side, const CBuffer& blocks, const Arrival& arrival);
    void run();
    void writeUpTo(std::int64_t end);
    void writeBlock(const std::int16_t* mySide, const std::int16_t* remoteSide);
    void writeAlone(const std::int16_t* samples);
    void sleepFor(std::chrono::milliseconds duration);
    void wake();
    void waitForWorkerPumpingEvents();
    void joinWorker();

    CMp3File m_mp3;
    IWriteToFile* m_writer = nullptr;
    CallTimeline m_timeline;
    ClockFunction m_clock;
    CBuffer m_mixed{2 * BlockPool::BlockBytes};
    std::int16_t m_mySideBlock[CallTimeline::BlockSamples] = {};
    std::int16_t m_remoteSideBlock[CallTimeline::BlockSamples] = {};
    std::int64_t m_nextBlock = 0;

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stereo{false};
    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_destroyed{false};
    std::atomic<bool> m_threadEnded{true};
    std::atomic<int> m_side{BothSides};
    std::atomic<std::int64_t> m_written{0};

    std::thread m_thread;
    std::mutex m_wakeMutex;
    std::condition_variable m_wakeCondition;
};
