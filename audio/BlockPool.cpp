/*
 * Every block stays owned by m_owned for the pool's lifetime; m_free holds pointers to the idle
 * ones, and get and putBack move pointers between it and callers under one mutex.
 */
#include "audio/BlockPool.h"

#include <cstring>

BlockPool::BlockPool(int initialBlocks, int maxBlocks) : m_maxBlocks(maxBlocks)
{
    m_owned.reserve(static_cast<std::size_t>(initialBlocks));
    m_free.reserve(static_cast<std::size_t>(initialBlocks));
    for (int i = 0; i < initialBlocks; ++i)
        m_free.push_back(make());
}

CBuffer* BlockPool::make()
{
    m_owned.push_back(std::make_unique<CBuffer>(BlockBytes));
    return m_owned.back().get();
}

CBuffer* BlockPool::get()
{
    std::lock_guard lock(m_mutex);
    if (m_free.empty()) {
        // Unlimited skips the cap; with a limit of 2000 and 2000 made, get returns nullptr until
        // one is put back.
        if (m_maxBlocks != Unlimited && int(m_owned.size()) >= m_maxBlocks)
            return nullptr;
        return make();
    }
    CBuffer* block = m_free.back();
    m_free.pop_back();
    return block;
}

void BlockPool::putBack(CBuffer* block)
{
    // Zeroed before the lock, while the caller still alone holds the block.
    std::memset(block->data(), 0, BlockBytes);
    std::lock_guard lock(m_mutex);
    m_free.push_back(block);
}

int BlockPool::blockCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_owned.size());
}

int BlockPool::freeCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_free.size());
}
