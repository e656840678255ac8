/*
 * Writes snapshots of files on one background thread, keeping only the newest snapshot not yet
 * begun. submit numbers the snapshot and replaces the pending one. run takes it and calls the
 * writer without the lock, then records the result and the number done. It then wakes flush and
 * the callbacks that whenWritten registered. Equal m_done and m_submitted mean nothing is
 * outstanding.
 */
#include "history/RecordSaver.h"

#include "platform/FileSync.h"

RecordSaver::RecordSaver(Writer writer) : m_writer(std::move(writer))
{
    if (!m_writer)
        m_writer = [](const QString& path, const Pieces& pieces) { return WriteWholeFile(path, pieces); };
    // The thread starts only after m_writer is set, since run reads it.
    m_thread = std::thread([this] { run(); });
}

RecordSaver::~RecordSaver()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void RecordSaver::submit(const QString& path, Pieces pieces, std::vector<QByteArray> keepAlive)
{
    {
        std::lock_guard lock(m_mutex);
        // A snapshot not yet begun is replaced; what it kept alive may still be shown by the
        // one being written, so the new one keeps it.
        if (m_pending)
            keepAlive.insert(keepAlive.end(), std::make_move_iterator(m_pending->keepAlive.begin()),
                             std::make_move_iterator(m_pending->keepAlive.end()));
        // Numbers rise by one per submission, so the number of a replaced snapshot is skipped:
        // m_done can go from 3 straight to 5.
        m_pending = Snapshot{path, std::move(pieces), std::move(keepAlive), ++m_submitted};
    }
    m_changed.notify_all();
}

void RecordSaver::flush()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_done == m_submitted; });
}

void RecordSaver::whenWritten(std::function<void(bool written)> done)
{
    std::unique_lock lock(m_mutex);
    if (m_done == m_submitted) {
        const bool written = m_lastSucceeded;
        lock.unlock();
        done(written);
        return;
    }
    // The waiter becomes due once this number, or a later snapshot that replaced it, is written.
    m_waiters.push_back({m_submitted, std::move(done)});
}

bool RecordSaver::lastWriteSucceeded() const
{
    std::lock_guard lock(m_mutex);
    return m_lastSucceeded;
}

void RecordSaver::setWriter(Writer writer)
{
    std::lock_guard lock(m_mutex);
    m_writer = std::move(writer);
}

// The waiters are called without the lock, so they may hand over more.
void RecordSaver::callWaiters(std::unique_lock<std::mutex>& lock, std::uint64_t number, bool written)
{
    std::vector<Waiter> due;
    for (auto it = m_waiters.begin(); it != m_waiters.end();) {
        if (it->number <= number) {
            due.push_back(std::move(*it));
            it = m_waiters.erase(it);
        } else {
            ++it;
        }
    }
    if (due.empty())
        return;
    lock.unlock();
    for (Waiter& waiter : due)
        waiter.done(written);
    lock.lock();
}

// The thread ends only once nothing is pending, so the last snapshot is always written.
void RecordSaver::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_pending || m_stopping; });
        if (!m_pending)
            return;
        Snapshot snapshot = std::move(*m_pending);
        m_pending.reset();
        // The writer is copied under the lock, so setWriter may run during a write.
        const Writer writer = m_writer;
        lock.unlock();
        const bool written = writer(snapshot.path, snapshot.pieces);
        const std::uint64_t number = snapshot.number;
        // The snapshot's pieces and kept buffers are dropped before the lock is taken again.
        snapshot = {};
        lock.lock();
        m_lastSucceeded = written;
        m_done = number;
        m_changed.notify_all();
        callWaiters(lock, number, written);
    }
}
