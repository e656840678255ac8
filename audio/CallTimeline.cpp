/*
 * Keeps the recording's clock under its own mutex and turns caller times into sample positions,
 * which it hands to two SideTimeline objects, one per side, that lock themselves. The mixing
 * worker asks writableBlocks how far it may write and then takes blocks in order with takeBlock.
 * Once recording stops, finalBlocks gives the last limit.
 */
#include "audio/CallTimeline.h"

#include <algorithm>

namespace {

// Microseconds to samples at 16000 Hz (16 per millisecond).
std::int64_t samplesOf(std::int64_t microseconds)
{
    // Truncates: 1,999 microseconds give 31 samples, not 32.
    return microseconds * 16 / 1000;
}
} // namespace

void CallTimeline::start(std::int64_t now)
{
    {
        // Only the clock fields need this lock, because each side locks itself in clear.
        std::lock_guard lock(m_clockMutex);
        m_start = now;
        m_pausedTotal = 0;
        m_pauseStart = 0;
        m_paused = false;
    }
    m_mySide.clear();
    m_remoteSide.clear();
}

void CallTimeline::pause(std::int64_t now)
{
    std::lock_guard lock(m_clockMutex);
    if (m_paused)
        return;
    m_paused = true;
    m_pauseStart = now;
}

void CallTimeline::resume(std::int64_t now)
{
    {
        std::lock_guard lock(m_clockMutex);
        if (!m_paused)
            return;
        m_paused = false;
        // A resume time before the pause start adds nothing rather than a negative span.
        m_pausedTotal += std::max<std::int64_t>(now - m_pauseStart, 0);
    }
    // Each connection takes its offset afresh from its next read's arrival.
    m_mySide.restartConnections();
    m_remoteSide.restartConnections();
}

std::int64_t CallTimeline::position(std::int64_t time) const
{
    std::lock_guard lock(m_clockMutex);
    // Example: start 1,000,000, paused total 500,000 and time 2,000,000 leave 500,000
    // microseconds, which is 8,000 samples. While paused, any later time counts as the pause
    // start.
    if (m_paused)
        time = std::min(time, m_pauseStart);
    return samplesOf(time - m_start - m_pausedTotal);
}

void CallTimeline::place(Side which, std::uint64_t connection, std::int64_t time, const std::int16_t* samples,
                         int count)
{
    side(which).place(connection, position(time), samples, count);
}

void CallTimeline::close(Side which, std::uint64_t connection)
{
    side(which).close(connection);
}

std::int64_t CallTimeline::writableBlocks(std::int64_t now, bool mySide, bool remoteSide)
{
    const std::int64_t clock = position(now);
    std::int64_t until = clock - NewcomerWait;
    if (mySide)
        until = std::min(until, m_mySide.ready());
    if (remoteSide)
        until = std::min(until, m_remoteSide.ready());
    // Whatever the sides' ready points, the limit never trails the clock by more than StallWait.
    until = std::max(until, clock - StallWait);
    // A connection still weighing whether it lost audio before this point has waited enough.
    m_mySide.settleBefore(until);
    m_remoteSide.settleBefore(until);
    // Floors to whole blocks. Before NewcomerWait has passed, the limit is negative and yields 0.
    return std::max<std::int64_t>(until, 0) / BlockSamples;
}

std::int64_t CallTimeline::finalBlocks(std::int64_t now)
{
    // Pending gaps are settled first so that their samples count in end().
    m_mySide.settleBefore(SideTimeline::None);
    m_remoteSide.settleBefore(SideTimeline::None);
    const std::int64_t until = std::max({position(now), m_mySide.end(), m_remoteSide.end(), std::int64_t(0)});
    // Rounds up, so a last partial block is written as a whole block.
    return (until + BlockSamples - 1) / BlockSamples;
}

void CallTimeline::takeBlock(std::int64_t block, std::int16_t* mySide, std::int16_t* remoteSide)
{
    m_mySide.takeBlock(block, mySide);
    m_remoteSide.takeBlock(block, remoteSide);
}
