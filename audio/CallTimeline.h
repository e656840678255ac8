#pragma once

#include "audio/SideTimeline.h"

#include <cstdint>
#include <mutex>

// The recording's own clock, with my side and the remote side on it. Times are steady-clock
// microseconds as the caller measures them (the tests pass their own); positions are samples at
// 16000 Hz from the start of the recording. A pause stops the clock: what arrives while paused is
// not taken, and the recording goes on after the resume where it stood.
//
// The recording is written block by block behind the clock, as far as both sides are known:
// - always at least NewcomerWait behind it, so that a connection that starts (a side that comes
//   late, a reconnection, a second call) still lands where it arrived. A side without a
//   connection therefore holds nothing back: after NewcomerWait its part is written as silence;
// - no further than an open connection has delivered (its backlog may still come), but never more
//   than StallWait behind the clock: a side that stays quiet longer is written as silence there.
// At the end everything that has arrived is written, up to the clock or the last sample placed.
//
// Thread-safe: the receiving threads place, the mixing worker takes, the recording control
// pauses and resumes.
class CallTimeline {
public:
    enum Side { MySide = 0, RemoteSide = 1 };
    static constexpr int SampleRate = 16000;
    static constexpr int BlockSamples = SideTimeline::BlockSamples;
    static constexpr std::int64_t NewcomerWait = 250 * SideTimeline::SamplesPerMs;
    static constexpr std::int64_t StallWait = 2000 * SideTimeline::SamplesPerMs;

    // A new recording: both sides empty, the clock at 0 from now on.
    void start(std::int64_t now);
    void pause(std::int64_t now);
    void resume(std::int64_t now);
    // Where on the recording's clock the time lies (a time within a pause: where it began).
    std::int64_t position(std::int64_t time) const;

    // count samples of one connection of a side, whole blocks as read, arrived at time.
    void place(Side side, std::uint64_t connection, std::int64_t time, const std::int16_t* samples, int count);
    void close(Side side, std::uint64_t connection);

    // The number of blocks from the start that may be written now, counting the sides recorded.
    std::int64_t writableBlocks(std::int64_t now, bool mySide, bool remoteSide);
    // The same at the end of the recording: everything that has arrived.
    std::int64_t finalBlocks(std::int64_t now);
    // Block number block of each side (each BlockSamples samples).
    void takeBlock(std::int64_t block, std::int16_t* mySide, std::int16_t* remoteSide);

    SideTimeline& side(Side side) { return side == MySide ? m_mySide : m_remoteSide; }
    const SideTimeline& side(Side side) const { return side == MySide ? m_mySide : m_remoteSide; }

private:
    mutable std::mutex m_clockMutex;
    std::int64_t m_start = 0;
    std::int64_t m_pausedTotal = 0;
    std::int64_t m_pauseStart = 0;
    bool m_paused = false;

    SideTimeline m_mySide;
    SideTimeline m_remoteSide;
};
