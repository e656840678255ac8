#pragma once

#include "audio/BlockPool.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// One side of a recording (my side or the remote side) on the recording's own clock. Positions
// and times are counted in samples at 16000 Hz from the start of the recording.
//
// Every connection of the side places its samples by when they arrived and how many came before
// on it: sample i of a connection lands at i + offset, the offset being fixed by its first read
// (which lands where it arrived, so a side that starts late gets leading silence). The offset
// then only moves for a reason:
// - a real gap (audio that never comes): reads arrive later than their place by more than
//   GapTolerance, and keep doing so for GapDecision. Reads that were merely delayed are followed
//   by the backlog arriving faster than real time; then every sample stays in order and no
//   silence is put in. While the question is open the samples are held aside and the connection
//   holds the writing back, so they still go where they belong once it is settled. (A backlog
//   that comes after the writing has already waited CallTimeline::StallWait for it loses the part
//   that is too late for the written point; the rest lands in place.);
// - running ahead: samples that would land later than they arrived. A connection whose first
//   read came late, or with a backlog behind it, moves back as a whole while none of it is
//   written yet; once written, samples more than AheadLimit ahead (a sender faster than real
//   time) are dropped, so a side never runs ahead of the clock and never holds more than its
//   ring.
// Connections that stream at the same time are summed, with clipping. A connection that follows
// another simply places its samples where they arrive, continuing the side.
//
// Memory: a connection keeps its samples in a ring of RingBlocks blocks of the side's pool, and
// nothing is placed before the point already written; the pool gives out at most MaxPoolBlocks
// blocks, so a side never holds more than MaxPoolBlocks * 320 bytes (5.2 MB) of placed audio
// whatever its streams do (a block that does not fit is dropped), plus PendingSamples (16 kB)
// held aside per connection while a gap is weighed.
//
// Thread-safe: the receiving thread of the side places, the mixing worker takes; one lock (the
// side's queue lock, taken before the pool's).
class SideTimeline {
public:
    static constexpr int SamplesPerMs = 16;
    static constexpr int BlockSamples = BlockPool::BlockBytes / 2;
    static constexpr std::int64_t GapTolerance = 15 * SamplesPerMs;
    static constexpr std::int64_t AheadLimit = 15 * SamplesPerMs;
    static constexpr std::int64_t GapDecision = 200 * SamplesPerMs;
    // At most this much is held aside while a gap is weighed; more means a backlog.
    static constexpr int PendingSamples = 500 * SamplesPerMs;
    // 10 s of audio ahead of the written point per connection: the writing waits at most 2 s for
    // a side, so this leaves the worker (and the disk under it) several seconds to be late.
    static constexpr int RingBlocks = 1000;
    // 62 connections with 2.5 s each; blocks are only taken as audio is placed.
    static constexpr int MaxPoolBlocks = 16384;
    static constexpr std::int64_t None = INT64_MAX;

    SideTimeline();
    ~SideTimeline();
    SideTimeline(const SideTimeline&) = delete;
    SideTimeline& operator=(const SideTimeline&) = delete;

    // Forgets every connection and their samples; the side starts again at position 0.
    void clear();

    // count samples of connection, the last of which arrived at position arrival.
    void place(std::uint64_t connection, std::int64_t arrival, const std::int16_t* samples, int count);
    // After a pause, whose audio was not taken: each connection's next read lands where it
    // arrives, as a first read does.
    void restartConnections();
    // The connection has ended; what it placed is still written.
    void close(std::uint64_t connection);

    // Up to where the open connections have placed what is known to belong there (None: no open
    // connection has delivered anything, nothing to wait for).
    std::int64_t ready() const;
    // The end of the last sample placed by any connection (0 when none).
    std::int64_t end() const;
    // A connection that still weighs a gap before position settles it as a gap: the writing
    // will not wait any longer.
    void settleBefore(std::int64_t position);

    // The sum of the connections over block number block (BlockSamples samples from
    // block * BlockSamples), clipped to 16 bits. Everything up to the end of that block is
    // then let go; nothing is placed there any more.
    void takeBlock(std::int64_t block, std::int16_t* out);
    std::int64_t written() const;

    int connectionCount() const;
    // Samples offered by all connections since the side started.
    std::int64_t receivedSamples() const;
    // Blocks of the pool in use, and made.
    int heldBlocks() const;
    int poolBlocks() const;

private:
    struct Connection {
        std::uint64_t id = 0;
        bool open = true;
        bool started = false;
        std::int64_t received = 0;    // samples received on the connection
        std::int64_t offset = 0;      // sample i lands at i + offset
        std::int64_t placedUntil = 0; // the end of the last sample placed
        std::int64_t firstPlaced = 0; // where the first read since the start landed
        std::int64_t movableFrom = 0; // before this lie samples of before a pause
        bool weighingGap = false;
        std::int64_t gapSince = 0;         // arrival of the first late read
        std::int64_t tentativeFrom = 0;    // where the samples since then go if nothing was lost
        std::int64_t smallestLate = 0;     // how late the reads since then came, at least
        std::vector<std::int16_t> pending; // those samples, held aside until it is settled
        std::array<CBuffer*, RingBlocks> held{};
        std::array<std::int64_t, RingBlocks> heldNumber{};
        std::int64_t head() const { return received + offset; }
    };

    Connection* find(std::uint64_t id);
    Connection& add(std::uint64_t id);
    void settleGap(Connection& c);
    void settleBacklog(Connection& c);
    std::int64_t readyOf(const Connection& c) const;
    std::int64_t moveBack(Connection& c, std::int64_t wanted);
    void copyOut(Connection& c, std::int64_t position, std::int16_t* out, int count);
    void put(Connection& c, std::int64_t position, const std::int16_t* samples, int count);
    void release(Connection& c, int slot);
    void releaseAll(Connection& c);
    void addToBlock(const std::int16_t* samples, std::int16_t* out, int holdersBefore);

    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::vector<std::unique_ptr<Connection>> m_spareConnections;
    std::int64_t m_written = 0;
    std::int64_t m_received = 0;
    BlockPool m_pool;
    std::vector<std::int32_t> m_sum;
    std::vector<std::int16_t> m_moving;
};
