/*
 * Holds one side's samples from any number of connections. Each connection keeps a ring of
 * RingBlocks pool blocks, addressed by block number modulo RingBlocks, within a window that starts
 * at the written point. place maps each read to a position from its arrival time, holding late
 * reads back until it can tell a lost stretch, left silent, from a backlog, which continues
 * without a break. ready tells the writer how far every open connection is known. takeBlock mixes
 * the connections' copies of a block, returns them to the pool and moves the written point on.
 */
#include "audio/SideTimeline.h"

#include <algorithm>
#include <cstring>

SideTimeline::SideTimeline() : m_pool(BlockPool::InitialBlocks, MaxPoolBlocks)
{
    // m_sum holds the running sum of a block that several connections hold.
    m_sum.resize(BlockSamples);
}

SideTimeline::~SideTimeline()
{
    clear();
}

void SideTimeline::clear()
{
    std::lock_guard lock(m_mutex);
    // Connections are kept as spares together with their pending buffers, so a later recording
    // reuses them.
    for (std::unique_ptr<Connection>& c : m_connections) {
        releaseAll(*c);
        m_spareConnections.push_back(std::move(c));
    }
    m_connections.clear();
    m_written = 0;
    m_received = 0;
}

void SideTimeline::place(std::uint64_t connection, std::int64_t arrival, const std::int16_t* samples, int count)
{
    if (count <= 0)
        return;
    std::lock_guard lock(m_mutex);
    // Counted before the open check, so reads of a closed connection still count as received.
    m_received += count;
    Connection* c = find(connection);
    if (!c)
        c = &add(connection);
    // A closed connection ignores reads until takeBlock removes it. A read under the same id after
    // that starts a new connection.
    if (!c->open)
        return;
    if (!c->started) {
        c->started = true;
        // The first read is taken to end at its arrival, so it starts count samples earlier: 800
        // samples arriving at 16,000 begin at 15,200.
        c->offset = arrival - count;
        c->firstPlaced = c->offset;
    }
    // late is how far this read's start at its arrival lies past head(). A value beyond
    // GapTolerance means samples may have been lost.
    const std::int64_t late = arrival - count - c->head();
    if (c->weighingGap) {
        // Late reads keep collecting while they fit within PendingSamples. smallestLate keeps the
        // least lateness seen, the gap every held read supports.
        if (late > GapTolerance && int(c->pending.size()) + count <= PendingSamples) {
            c->smallestLate = std::min(c->smallestLate, late);
            c->pending.insert(c->pending.end(), samples, samples + count);
            c->received += count;
            // Once GapDecision samples of clock time have passed since the first late read, the
            // gap is taken as real.
            if (arrival - c->gapSince >= GapDecision)
                settleGap(*c);
            return;
        }
        // The backlog has caught up (or comes faster than real time): nothing was lost.
        settleBacklog(*c);
    }
    if (late > GapTolerance) {
        // The read is held rather than placed; tentativeFrom is where it would continue if there
        // were no gap.
        c->weighingGap = true;
        c->gapSince = arrival;
        c->tentativeFrom = c->head();
        c->smallestLate = late;
        c->pending.assign(samples, samples + count);
        c->received += count;
        return;
    }
    // Never later than the samples arrived. A connection whose first read came with a backlog
    // behind it (or late) moves back as a whole while none of it is written, however little;
    // once written, only an excess beyond AheadLimit is dropped.
    std::int64_t ahead = c->head() + count - arrival;
    // ahead is how far the read's end would lie past its arrival. moveBack shifts the whole
    // connection earlier only while nothing of it has been written.
    if (ahead > 0)
        ahead -= moveBack(*c, ahead);
    ahead -= AheadLimit;
    // Only the excess over AheadLimit is dropped, taken from the front of the read and at most the
    // whole read. received and offset change by the same amount.
    const int dropped = ahead > 0 ? int(std::min<std::int64_t>(ahead, count)) : 0;
    c->received += dropped;
    c->offset -= dropped;
    put(*c, c->head(), samples + dropped, count - dropped);
    c->received += count - dropped;
}

// The samples held since the first late read go where they arrived; silence fills the gap.
void SideTimeline::settleGap(Connection& c)
{
    c.weighingGap = false;
    // Example: tentativeFrom 8,000 and smallestLate 480 put the pending samples at 8,480, leaving
    // 8,000 to 8,479 silent.
    c.offset += c.smallestLate;
    put(c, c.tentativeFrom + c.smallestLate, c.pending.data(), int(c.pending.size()));
    c.pending.clear();
}

// They continue the connection without a break; what comes too late for the written point is
// dropped.
void SideTimeline::settleBacklog(Connection& c)
{
    c.weighingGap = false;
    // Pending samples that now fall before the written point are dropped by put.
    put(c, c.tentativeFrom, c.pending.data(), int(c.pending.size()));
    c.pending.clear();
}

std::int64_t SideTimeline::moveBack(Connection& c, std::int64_t wanted)
{
    // Only a connection whose first sample lies at or after the written point can move, and only
    // after all it placed before a resume has been written.
    if (c.movableFrom > m_written || c.firstPlaced < m_written)
        return 0;
    // Example: firstPlaced 4,000, written point 3,200 and wanted 1,000 move it by 800, to 3,200.
    const std::int64_t distance = std::min(wanted, c.firstPlaced - m_written);
    const std::int64_t length = c.head() - c.firstPlaced;
    // A connection longer than the ring cannot be copied out whole and stays where it is.
    if (distance <= 0 || length > std::int64_t(RingBlocks) * BlockSamples)
        return 0;
    m_moving.resize(std::size_t(length));
    copyOut(c, c.firstPlaced, m_moving.data(), int(length));
    releaseAll(c);
    c.firstPlaced -= distance;
    c.offset -= distance;
    // placedUntil is reset so that put sets it from the moved samples instead of keeping the old
    // end.
    c.placedUntil = 0;
    put(c, c.firstPlaced, m_moving.data(), int(length));
    return distance;
}

void SideTimeline::copyOut(Connection& c, std::int64_t position, std::int16_t* out, int count)
{
    int i = 0;
    while (i < count) {
        const std::int64_t at = position + i;
        const std::int64_t block = at / BlockSamples;
        const int within = int(at % BlockSamples);
        const int run = std::min(count - i, BlockSamples - within);
        const std::size_t slot = std::size_t(block % RingBlocks);
        // A slot held for another block number, or a position already written, reads as silence.
        if (at >= m_written && c.held[slot] && c.heldNumber[slot] == block)
            std::memcpy(out + i, c.held[slot]->samples() + within, std::size_t(run) * 2);
        else
            std::fill(out + i, out + i + run, std::int16_t(0));
        i += run;
    }
}

std::int64_t SideTimeline::readyOf(const Connection& c) const
{
    // While weighing, the connection reports tentativeFrom as long as the written point has not
    // passed it, and tentativeFrom + smallestLate after that.
    if (!c.weighingGap)
        return c.head();
    // Either place is still possible; one already behind the written point no longer counts.
    return c.tentativeFrom >= m_written ? c.tentativeFrom : c.tentativeFrom + c.smallestLate;
}

void SideTimeline::restartConnections()
{
    std::lock_guard lock(m_mutex);
    for (const std::unique_ptr<Connection>& c : m_connections) {
        // A pending gap is settled before the restart, so its samples go where they arrived.
        if (c->weighingGap)
            settleGap(*c);
        // The next read re-anchors offset at its own arrival. movableFrom keeps moveBack from
        // shifting samples across the pause until those placed earlier are written.
        c->started = false;
        c->received = 0;
        c->offset = 0;
        c->movableFrom = c->placedUntil;
    }
}

void SideTimeline::close(std::uint64_t connection)
{
    std::lock_guard lock(m_mutex);
    Connection* c = find(connection);
    if (!c)
        return;
    // Settled so that the held samples are still placed and written.
    if (c->weighingGap)
        settleGap(*c);
    c->open = false;
}

std::int64_t SideTimeline::ready() const
{
    std::lock_guard lock(m_mutex);
    std::int64_t position = None;
    for (const std::unique_ptr<Connection>& c : m_connections) {
        // Closed or not yet started connections do not hold the writer back; with none of the
        // others, None is returned.
        if (c->open && c->started)
            position = std::min(position, readyOf(*c));
    }
    return position;
}

std::int64_t SideTimeline::end() const
{
    std::lock_guard lock(m_mutex);
    std::int64_t position = 0;
    for (const std::unique_ptr<Connection>& c : m_connections) {
        // Closed connections not yet removed count too, so finalBlocks covers their last samples.
        position = std::max(position, c->placedUntil);
    }
    return position;
}

void SideTimeline::settleBefore(std::int64_t position)
{
    std::lock_guard lock(m_mutex);
    for (const std::unique_ptr<Connection>& c : m_connections) {
        // A connection whose readiness lies below position is settled as a gap, since the writer
        // will not wait for it any longer.
        if (c->weighingGap && readyOf(*c) < position)
            settleGap(*c);
    }
}

void SideTimeline::takeBlock(std::int64_t block, std::int16_t* out)
{
    std::lock_guard lock(m_mutex);
    const int slot = int(block % RingBlocks);
    int holders = 0;
    for (const std::unique_ptr<Connection>& c : m_connections) {
        const CBuffer* data = c->held[std::size_t(slot)];
        if (!data || c->heldNumber[std::size_t(slot)] != block)
            continue;
        addToBlock(data->samples(), out, holders++);
        release(*c, slot);
    }
    // No holder gives silence, and with one holder out already has its samples. Several holders
    // give m_sum clipped to 16 bits, so two holders of 20,000 give 32,767.
    if (holders == 0)
        std::fill(out, out + BlockSamples, std::int16_t(0));
    else if (holders > 1)
        for (int i = 0; i < BlockSamples; ++i)
            out[i] = std::int16_t(std::clamp(m_sum[std::size_t(i)], -32768, 32767));
    // The written point never goes back, so taking an earlier block again does not rewind it.
    m_written = std::max(m_written, (block + 1) * BlockSamples);

    // Ended connections go once everything they placed is written.
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        Connection& c = **it;
        // A connection still weighing a gap keeps its pending samples until they are settled.
        if (!c.open && !c.weighingGap && c.placedUntil <= m_written) {
            releaseAll(c);
            m_spareConnections.push_back(std::move(*it));
            it = m_connections.erase(it);
        } else {
            ++it;
        }
    }
}

// The block of a single connection is copied as it is; those of several are summed and clipped.
void SideTimeline::addToBlock(const std::int16_t* samples, std::int16_t* out, int holdersBefore)
{
    if (holdersBefore == 0) {
        std::copy(samples, samples + BlockSamples, out);
        return;
    }
    // At the second holder, the first holder's copy in out becomes the start of the sum.
    if (holdersBefore == 1)
        std::copy(out, out + BlockSamples, m_sum.begin());
    for (int i = 0; i < BlockSamples; ++i)
        m_sum[std::size_t(i)] += samples[i];
}

std::int64_t SideTimeline::written() const
{
    std::lock_guard lock(m_mutex);
    return m_written;
}

std::int64_t SideTimeline::receivedSamples() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

int SideTimeline::connectionCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_connections.size());
}

int SideTimeline::heldBlocks() const
{
    // Neither count takes the mutex; both come from the pool alone.
    return m_pool.blockCount() - m_pool.freeCount();
}

int SideTimeline::poolBlocks() const
{
    return m_pool.blockCount();
}

SideTimeline::Connection* SideTimeline::find(std::uint64_t id)
{
    for (const std::unique_ptr<Connection>& c : m_connections) {
        if (c->id == id)
            return c.get();
    }
    return nullptr;
}

SideTimeline::Connection& SideTimeline::add(std::uint64_t id)
{
    std::unique_ptr<Connection> c;
    if (m_spareConnections.empty()) {
        c = std::make_unique<Connection>();
    } else {
        c = std::move(m_spareConnections.back());
        m_spareConnections.pop_back();
    }
    // The pending vector's capacity survives the reset, so a reused connection needs no new
    // allocation once it has reserved PendingSamples.
    std::vector<std::int16_t> pending = std::move(c->pending);
    *c = Connection{};
    c->id = id;
    c->pending = std::move(pending);
    c->pending.clear();
    c->pending.reserve(PendingSamples);
    // -1 marks an empty slot, a number no block has.
    c->heldNumber.fill(-1);
    m_connections.push_back(std::move(c));
    return *m_connections.back();
}

// Samples before the written point, beyond the ring, or without a free pool block are dropped.
void SideTimeline::put(Connection& c, std::int64_t position, const std::int16_t* samples, int count)
{
    const std::int64_t firstBlock = m_written / BlockSamples;
    // placedUntil grows even when samples below are dropped, so end() still covers them.
    c.placedUntil = std::max(c.placedUntil, position + count);
    int i = 0;
    // Samples before the written point are skipped, and the copy starts at the first one that is
    // not.
    if (position < m_written)
        i = int(std::min<std::int64_t>(m_written - position, count));
    while (i < count) {
        const std::int64_t at = position + i;
        const std::int64_t block = at / BlockSamples;
        const int within = int(at % BlockSamples);
        const int run = std::min(count - i, BlockSamples - within);
        // Blocks RingBlocks or more past the written block do not fit the ring, so the rest of the
        // read is dropped.
        if (block - firstBlock >= RingBlocks)
            return;
        const std::size_t slot = std::size_t(block % RingBlocks);
        if (!c.held[slot]) {
            c.held[slot] = m_pool.get();
            c.heldNumber[slot] = block;
        }
        // A null block from the pool, or a slot still holding another block number, drops this run
        // of samples.
        if (c.held[slot] && c.heldNumber[slot] == block)
            std::memcpy(c.held[slot]->samples() + within, samples + i, std::size_t(run) * 2);
        i += run;
    }
}

void SideTimeline::release(Connection& c, int slot)
{
    m_pool.putBack(c.held[std::size_t(slot)]);
    c.held[std::size_t(slot)] = nullptr;
    c.heldNumber[std::size_t(slot)] = -1;
}

void SideTimeline::releaseAll(Connection& c)
{
    for (int slot = 0; slot < RingBlocks; ++slot) {
        if (c.held[std::size_t(slot)])
            release(c, slot);
    }
}
