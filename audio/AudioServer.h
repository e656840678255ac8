#pragma once

#include "audio/BlockPool.h"
#include "audio/UniqueFd.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <vector>

// One listening TCP endpoint on the loopback address with the connections it accepted. Its
// receiving thread calls pollStep in a loop; each step serves one event, taking the ready
// sockets in turn so that no connection starves the others.
//
// The stream of each connection is cut into 320-byte blocks: bytes that do not yet make a whole
// block are kept with the connection and put in front of its next read, so that nothing is
// lost and no sample is shifted however TCP splits the stream.
//
// A connection stands on its own: its failing read ends it alone, never the server. Only
// connections from the user running the program are taken; 127.0.0.1 is open to every user of
// the machine, and nobody else may put sound into a recording.
class AudioServer {
public:
    // The blocks the mixing worker queues.
    static constexpr int BlockBytes = BlockPool::BlockBytes;
    static constexpr int MaxEntries = 63; // the listener and up to 62 connections
    // A read takes up to ten blocks (100 ms of audio): a stream sent in larger pieces, or a
    // backlog, costs one wake-up and one read per ten blocks rather than per three.
    static constexpr int MaxReceive = 10 * BlockBytes;
    // A read is delivered behind the bytes left over from the connection's previous read.
    static constexpr int BufferSize = BlockBytes + MaxReceive + 2;

    enum State { NoSockets = 0, Listening = 2, Connected = 3 };
    enum Event { AcceptEvent = 1, ReadEvent = 2, CloseEvent = 4 };

    struct PollResult {
        int error = 0;      // 0, or the errno value of a failure of the server itself: it cannot go on
        int events = 0;     // Event bits of the served socket
        int bytes = 0;      // bytes in the buffer: the carried-over bytes and this read's
        int blockBytes = 0; // the leading whole blocks of those; the rest waits for the next read
        std::uint64_t connection = 0; // the served connection's number (reads and closes)
        // Why the served connection ended (CloseEvent: 0 for an orderly close, else its read's
        // errno) or was turned away (AcceptEvent: ECONNREFUSED). The server goes on.
        int connectionError = 0;
    };

    // What the server asks the system about a connection; tests put in other answers.
    struct SystemCalls {
        // The user owning the connection's other end, nothing when that cannot be told.
        std::function<std::optional<uid_t>(int socket)> peerOwner;
        // One non-blocking read, as recv(2).
        std::function<ssize_t(int socket, void* buffer, std::size_t bytes)> receive;
    };
    static SystemCalls realSystemCalls();

    AudioServer();
    ~AudioServer();

    AudioServer(const AudioServer&) = delete;
    AudioServer& operator=(const AudioServer&) = delete;

    // Listens on 127.0.0.1:port (port 0: any free port, see port()). 0 or an errno value.
    int createListener(std::uint16_t port);
    // Before the listener is created; false once it is.
    bool setSystemCalls(SystemCalls calls);
    // Serves one event; buffer must hold BufferSize bytes. ENOTCONN once no socket is left.
    PollResult pollStep(unsigned char* buffer);
    // Closes every socket, waking the receiving thread out of its wait. ENOTCONN when there was
    // nothing to close.
    int closeAll();

    int state() const { return m_state.load(); }
    int connectionCount() const { return m_connections.load(); }
    std::uint16_t port() const { return m_port.load(); }

private:
    struct Entry {
        UniqueFd socket;
        std::uint64_t id = 0; // numbered from 1 in the order accepted, never reused
        std::array<unsigned char, BlockBytes> leftover{};
        int leftoverBytes = 0;
    };

    void waitAtGate();
    void setGate(bool open);
    void serveListener(short revents, PollResult& result);
    int acceptFailed(int listener, int error);
    bool refusePending(int listener);
    bool isOwnUsers(int socket) const;
    void serveConnection(std::size_t index, unsigned char* buffer, PollResult& result);
    void removeEntry(std::size_t index);
    void removeAll();
    void updateState();
    void drainWakeUp();

    std::mutex m_mutex; // held by the receiving thread for a whole step, its wait included
    std::vector<Entry> m_entries;
    unsigned m_lastServed = 0;
    std::uint64_t m_lastConnection = 0;
    SystemCalls m_calls = realSystemCalls();
    const uid_t m_user;
    UniqueFd m_wakeUp;
    // Held in reserve: out of descriptors, it is let go for a moment to take the waiting
    // connection and refuse it.
    UniqueFd m_spare;

    // Close-all shuts the gate so that the receiving thread, once woken, cannot take the mutex
    // again before close-all has had it.
    std::mutex m_gateMutex;
    std::condition_variable m_gateCondition;
    bool m_gateOpen = true;

    std::atomic<int> m_state{NoSockets};
    std::atomic<int> m_connections{0};
    std::atomic<std::uint16_t> m_port{0};
};
