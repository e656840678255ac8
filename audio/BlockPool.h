#pragma once

#include "audio/CBuffer.h"

#include <memory>
#include <mutex>
#include <vector>

// The 320-byte blocks of one side, made in advance so that the receiving thread normally places
// audio without allocating. The pool owns every block it ever made; when all are in use it makes
// another, up to its limit, beyond which it gives none (the caller drops that audio), so one
// side's audio can never take more than limit * 320 bytes.
class BlockPool {
public:
    static constexpr int BlockBytes = 320;
    static constexpr int InitialBlocks = 1024;
    static constexpr int Unlimited = 0;

    explicit BlockPool(int initialBlocks = InitialBlocks, int maxBlocks = Unlimited);

    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // A free block, or a new zeroed one when none is free; nullptr once the limit is reached.
    CBuffer* get();
    // Zeroes the block and makes it free again.
    void putBack(CBuffer* block);

    int blockCount() const;
    int freeCount() const;

private:
    CBuffer* make();

    mutable std::mutex m_mutex;
    const int m_maxBlocks;
    std::vector<CBuffer*> m_free;
    std::vector<std::unique_ptr<CBuffer>> m_owned;
};
