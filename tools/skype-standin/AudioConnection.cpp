/*
 * Streams a generated signal to a local TCP port at the pace of real time. open() connects and
 * fixes where this connection's samples start on the shared clock. Each pump() turns the time
 * elapsed on the connection's own clock into whole 320-byte blocks queued in m_pending, then
 * writes as much of the queue as the socket takes. A stall window, checked both when blocks are
 * made and when they are sent, either discards blocks or holds them back. Every end of the
 * connection goes through drop(), which closes the socket and keeps the first reason given, after
 * which isOpen() is false and pump() reports it.
 */
#include "AudioConnection.h"

#include <QSocketNotifier>
#include <QtEndian>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Sizes of the pieces in odd-pieces mode, in turn: none a multiple of 320 and one odd, so that
// the receiver must put the blocks and the samples together again.
constexpr int pieceSizes[] = {1, 333, 1022, 7, 641, 250, 3, 999};

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

AudioConnection::AudioConnection(quint16 port, AudioSignal signal, bool oddPieces, QObject* parent)
    : QObject(parent), m_port(port), m_signal(std::move(signal)), m_oddPieces(oddPieces)
{
}

AudioConnection::~AudioConnection()
{
    // An empty reason closes the socket without setting error().
    drop(QString());
}

bool AudioConnection::open()
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        m_error = errorText(errno);
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_port);
    // Only the local loopback address is ever dialled.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On the loopback a connection is taken or refused at once.
    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        // drop() closes the descriptor that socket() made and records the reason, so error()
        // explains the false return.
        drop(errorText(error));
        return false;
    }
    // TCP_NODELAY sends each small block at once rather than holding it to merge with later ones;
    // O_NONBLOCK makes send() and recv() return EAGAIN instead of blocking the event loop.
    const int on = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    // The program never sends anything: the socket becoming readable means it closed.
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &AudioConnection::onReadable);
    m_clock.start();
    // The shared-clock index of this connection's first sample: opened 2.5 s after that clock
    // started, it is 2.5e9 * 16000 / 1e9 = 40000, so the positions of every connection line up.
    m_firstSample = standInClock().nsecsElapsed() * AudioSignal::SampleRate / 1000000000;
    return true;
}

const QElapsedTimer& AudioConnection::standInClock()
{
    // Started on the first call and shared afterwards; that moment is sample 0 for every
    // connection.
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock;
}

void AudioConnection::stall(double seconds, bool burst)
{
    m_stallFromMs = m_clock.elapsed();
    // Times are in ms on this connection's clock: stall(2, …) at 1000 ms marks 1000 up to 3000 ms.
    // A later call replaces the window, and the initial 0 to 0 window never matches.
    m_stallUntilMs = m_stallFromMs + static_cast<qint64>(seconds * 1000);
    m_stallBurst = burst;
}

void AudioConnection::reset()
{
    if (!isOpen())
        return;
    // l_onoff 1 with l_linger 0 makes close() abort the connection with a RST instead of an
    // orderly close.
    const linger abortive{1, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    drop(QStringLiteral("reset by the stand-in"));
}

bool AudioConnection::pump()
{
    if (!isOpen())
        return false;
    generateDue();
    return send();
}

void AudioConnection::generateDue()
{
    // Blocks are 160 samples (10 ms); at 25 ms 400 samples are due, so blocks at 0 and 160 are
    // made and the third waits until 30 ms. Partial blocks are never made.
    const qint64 dueSamples = m_clock.elapsed() * AudioSignal::SampleRate / 1000;
    constexpr int blockSamples = BlockBytes / 2;
    while (m_generatedSamples + blockSamples <= dueSamples) {
        const qint64 first = m_generatedSamples;
        m_generatedSamples += blockSamples;
        // A block counts as stalled by the ms at which it starts.
        const bool stalled = isStalled(first * 1000 / AudioSignal::SampleRate);
        if (stalled && !m_stallBurst)
            continue; // the stalled span is lost
        // Stalled blocks in burst mode bypass this cap, so the whole stalled span goes out once
        // the stall ends.
        if (!stalled && m_pending.size() >= MaxPendingBytes)
            continue; // the program is not reading: this audio is lost, as in a real call
        std::int16_t block[blockSamples];
        m_signal.fill(block, blockSamples, m_firstSample + first);
        for (std::int16_t& sample : block)
            sample = qToLittleEndian(sample);
        m_pending.append(reinterpret_cast<const char*>(block), BlockBytes);
    }
}

bool AudioConnection::send()
{
    // Nothing leaves during the stall; blocks kept in burst mode pile up in m_pending meanwhile.
    if (isStalled(m_clock.elapsed()))
        return true;
    while (!m_pending.isEmpty()) {
        qsizetype bytes = m_pending.size();
        if (m_oddPieces) {
            bytes = std::min<qsizetype>(bytes, pieceSizes[m_piece]);
            m_piece = (m_piece + 1) % int(std::size(pieceSizes));
        }
        const ssize_t sent = ::send(m_fd, m_pending.constData(), std::size_t(bytes), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return true;
            drop(errorText(errno));
            return false;
        }
        m_pending.remove(0, sent);
        m_sent += sent;
        // In odd-pieces mode a short write does not stop the loop; it goes on with the next piece
        // size until the socket refuses with EAGAIN.
        if (!m_oddPieces && sent < bytes)
            return true; // the socket is full; the rest goes with the next pump
    }
    return true;
}

bool AudioConnection::isStillOpen()
{
    // The socket is non-blocking, so with nothing to read recv() gives EAGAIN and the connection
    // stays open.
    if (isOpen())
        onReadable();
    return isOpen();
}

void AudioConnection::onReadable()
{
    char byte;
    // A return of 0 is the peer's orderly close; any byte that does arrive is read and thrown
    // away.
    const ssize_t got = ::recv(m_fd, &byte, 1, 0);
    if (got == 0)
        drop(QStringLiteral("closed by the program"));
    else if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
        drop(errorText(errno));
}

void AudioConnection::drop(const QString& reason)
{
    // The notifier goes before the descriptor is closed, so it never watches a closed descriptor.
    if (m_notifier) {
        m_notifier->setEnabled(false);
        delete m_notifier;
        m_notifier = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // Only the first reason is kept.
    if (!reason.isEmpty() && m_error.isEmpty())
        m_error = reason;
}
