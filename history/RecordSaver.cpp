#include "history/RecordSaver.h"

#include "platform/FileSync.h"

RecordSaver::RecordSaver(Writer writer) : m_writer(std::move(writer))
{
    if (!m_writer)
        m_writer = [](const QString& path, const std::vector<QByteArray>& pieces) {
            return WriteWholeFile(path, pieces);
        };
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

void RecordSaver::submit(const QString& path, std::vector<QByteArray> pieces)
{
    {
        std::lock_guard lock(m_mutex);
        m_pending = Snapshot{path, std::move(pieces), ++m_submitted};
    }
    m_changed.notify_all();
}

void RecordSaver::flush()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_done == m_submitted; });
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
        const Writer writer = m_writer;
        lock.unlock();
        const bool written = writer(snapshot.path, snapshot.pieces);
        snapshot.pieces.clear();
        lock.lock();
        m_lastSucceeded = written;
        m_done = snapshot.number;
        m_changed.notify_all();
    }
}
