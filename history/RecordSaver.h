#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Writes record.xml on a thread of its own, so that the user-interface thread only hands over
// what the file is to hold. Each file written is a whole snapshot: when several are handed
// over while one is being written, only the newest is written next, which holds every change
// of those before it. Snapshots are written in the order they were handed over, each through
// a temporary file that replaces the old one only once complete, so the file on disk is at
// any moment either a previous snapshot or a later one in full.
class RecordSaver {
public:
    // The file's content as pieces to be joined.
    using Pieces = std::vector<QByteArrayView>;
    // Writes the pieces, joined, to the path as a whole; false when the file could not be replaced.
    using Writer = std::function<bool(const QString& path, const Pieces& pieces)>;

    // Without a writer, files are written whole through a synced temporary file.
    explicit RecordSaver(Writer writer = {});
    // Writes what was handed over and not yet written, then ends the thread.
    ~RecordSaver();
    RecordSaver(const RecordSaver&) = delete;
    RecordSaver& operator=(const RecordSaver&) = delete;

    // Hands over the file's content. The pieces are not copied: the bytes they show must stay
    // as they are until the saver is done with them. Bytes the caller has let go of since its
    // last snapshot, which an earlier snapshot may still show, are handed over in keepAlive and
    // released once no snapshot can show them any more.
    void submit(const QString& path, Pieces pieces, std::vector<QByteArray> keepAlive);
    // Waits until everything handed over so far has been written (or has failed to be).
    void flush();
    // Calls done once everything handed over so far has been written, with whether the last
    // write reached the disk: on the saver thread, or at once when nothing is pending.
    void whenWritten(std::function<void(bool written)> done);
    // Whether the last snapshot written reached the disk.
    bool lastWriteSucceeded() const;
    void setWriter(Writer writer);

private:
    struct Snapshot {
        QString path;
        Pieces pieces;
        std::vector<QByteArray> keepAlive;
        std::uint64_t number = 0;
    };

    void run();
    void callWaiters(std::unique_lock<std::mutex>& lock, std::uint64_t number, bool written);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    struct Waiter {
        std::uint64_t number = 0;
        std::function<void(bool written)> done;
    };

    std::optional<Snapshot> m_pending;
    std::vector<Waiter> m_waiters;
    std::uint64_t m_submitted = 0;
    std::uint64_t m_done = 0;
    bool m_lastSucceeded = true;
    bool m_stopping = false;
    Writer m_writer;
    std::thread m_thread;
};
