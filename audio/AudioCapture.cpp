/*
 * Keeps one process-wide capture object in a function-local pointer, created on first use and
 * reset by destroyInstance. Each Stream pairs an AudioServer with its receiving thread and level
 * meter. receive loops on pollStep, stamps each step with the worker's clock, hands whole blocks
 * to the worker only when takesAudio allows, and posts meter levels. The state and side are
 * atomics written by the user-interface thread and read by the receiving threads.
 */
#include "audio/AudioCapture.h"

#include "platform/MessageBoxService.h"
#include "platform/ProductName.h"
#include "platform/WindowMessage.h"
#include "platform/WindowMessages.h"

#include <cerrno>

namespace {

std::unique_ptr<AudioCapture>& theInstance()
{
    static std::unique_ptr<AudioCapture> instance;
    return instance;
}

void reportListenFailure(std::uint16_t port)
{
    MessageRequest request;
    request.caption = productName();
    request.text = QStringLiteral("Create socket failed! Please make sure your firewall/anti-virus software does NOT "
                                  "block the port '%1'!")
                       .arg(port);
    request.icon = MessageIcon::Information;
    MessageBoxService::show(request);
}

} // namespace

AudioCapture& AudioCapture::instance()
{
    std::unique_ptr<AudioCapture>& instance = theInstance();
    // After destroyInstance, a later call makes a fresh object.
    if (!instance)
        instance = std::make_unique<AudioCapture>(Token{});
    return *instance;
}

bool AudioCapture::hasInstance()
{
    return theInstance() != nullptr;
}

void AudioCapture::destroyInstance()
{
    theInstance().reset();
}

AudioCapture::AudioCapture(Token) : m_mySide(true, WM_LEVEL_MY_SIDE), m_remoteSide(false, WM_LEVEL_REMOTE_SIDE) {}

AudioCapture::~AudioCapture()
{
    shutdown();
}

void AudioCapture::shutdown()
{
    // Both servers close before either thread is joined: a receiving thread only leaves its loop
    // once pollStep reports an error, so joining first would wait forever.
    m_mySide.server.closeAll();
    m_remoteSide.server.closeAll();
    // Closing wakes the receiving threads, which then end at once.
    for (Stream* stream : {&m_mySide, &m_remoteSide}) {
        if (stream->thread.joinable())
            stream->thread.join();
        // Cleared only after the join, so startServer can start this side again.
        stream->serving.store(false);
    }
    m_worker.Destroy();
}

void AudioCapture::setLevelTarget(QObject* target)
{
    m_levelTarget.store(target);
}

void AudioCapture::setConnectionClosedHook(std::function<void()> hook)
{
    std::lock_guard lock(m_hookMutex);
    m_connectionClosedHook = std::move(hook);
}

bool AudioCapture::setServerCalls(const AudioServer::SystemCalls& calls)
{
    // If my side's server refuses, the remote side's is left untouched.
    return m_mySide.server.setSystemCalls(calls) && m_remoteSide.server.setSystemCalls(calls);
}

bool AudioCapture::startMySideServer(std::uint16_t port)
{
    return startServer(m_mySide, port);
}

bool AudioCapture::startRemoteSideServer(std::uint16_t port)
{
    return startServer(m_remoteSide, port);
}

bool AudioCapture::startServer(Stream& stream, std::uint16_t port)
{
    // A second start of a running side returns false with no message box.
    if (stream.serving.load())
        return false;
    if (stream.server.createListener(port) != 0) {
        reportListenFailure(port);
        stream.server.closeAll();
        return false;
    }
    // The thread holds the Stream by reference; shutdown joins it before the Stream goes away.
    stream.thread = std::thread(&AudioCapture::receive, this, std::ref(stream));
    stream.serving.store(true);
    return true;
}

bool AudioCapture::startRecording(const QString& basePath, int sampleRate, int bitrate, int mode)
{
    if (isRecordingState(captureState()))
        return false;
    return m_worker.Start(basePath + QStringLiteral(".mp3"), sampleRate, bitrate, mode);
}

void AudioCapture::stopRecording()
{
    m_worker.Stop();
    setCaptureState(CaptureState::Stopped);
}

void AudioCapture::pause()
{
    const CaptureState state = captureState();
    if (state == CaptureState::Recording || state == CaptureState::Resumed) {
        // The state changes before the worker pauses, so the receiving threads stop queuing before
        // the worker is paused.
        setCaptureState(CaptureState::Paused);
        m_worker.Pause();
    }
}

void AudioCapture::resume()
{
    if (captureState() == CaptureState::Paused) {
        // The clock goes on before the receiving threads take audio again.
        m_worker.Resume();
        setCaptureState(CaptureState::Resumed);
    }
}

void AudioCapture::setSide(int side)
{
    m_side.store(side);
    m_worker.setSide(side);
}

void AudioCapture::receive(Stream& stream)
{
    // Aligned because handleRead reads the same bytes as 16-bit samples.
    alignas(std::int16_t) unsigned char buffer[AudioServer::BufferSize];
    for (;;) {
        const AudioServer::PollResult result = stream.server.pollStep(buffer);
        // The samples take their place on the recording by when they arrived.
        const std::int64_t arrived = m_worker.now();
        if (result.events & AudioServer::CloseEvent) {
            m_worker.ConnectionClosed(stream.mySide ? CallTimeline::MySide : CallTimeline::RemoteSide,
                                      result.connection);
            connectionClosed();
        }
        if (result.events & AudioServer::ReadEvent)
            handleRead(stream, buffer, result, arrived);
        // A connection's own failure is in connectionError and ended that connection alone.
        if (result.error == 0)
            continue;
        // ENOTCONN is the normal end after closeAll emptied the server; any other failure closes
        // every socket first.
        if (result.error != ENOTCONN)
            stream.server.closeAll();
        return;
    }
}

void AudioCapture::handleRead(Stream& stream, unsigned char* buffer, const AudioServer::PollResult& read,
                              std::int64_t arrived)
{
    // A read that does not finish a block (blockBytes 0) queues nothing, but the meter still sees
    // its samples.
    if (queues(stream) && read.blockBytes > 0) {
        const CBuffer blocks(buffer, read.blockBytes);
        const MixWorker::Arrival arrival{read.connection, arrived};
        if (stream.mySide)
            m_worker.PushMySide(blocks, arrival);
        else
            m_worker.PushRemoteSide(blocks, arrival);
    }
    // The meter reads the samples as they stand in the stream, including those carried over.
    const std::int16_t* samples = reinterpret_cast<const std::int16_t*>(buffer);
    // Counts samples over carried-over and new bytes alike: 100 carried plus 300 read gives 400
    // bytes, 200 samples, while only the first 320 bytes were queued.
    if (const std::optional<int> level = stream.meter.onRead(samples, read.bytes / 2))
        PostWindowMessage(m_levelTarget.load(), stream.message, *level);
}

bool AudioCapture::queues(const Stream& stream) const
{
    return takesAudio(stream.mySide);
}

bool AudioCapture::takesAudio(bool mySide) const
{
    const CaptureState state = captureState();
    // Idle, Paused and Stopped take nothing.
    if (state != CaptureState::Recording && state != CaptureState::Resumed)
        return false;
    const int side = m_side.load();
    // The worker takes any side other than both or mine as the remote side; so do the servers.
    return mySide ? side == MixWorker::BothSides || side == MixWorker::MySideOnly
                         : side != MixWorker::MySideOnly;
}

void AudioCapture::connectionClosed()
{
    // The hook is copied and called outside the lock, so a hook that sets a new hook cannot
    // deadlock on the non-recursive mutex.
    std::function<void()> hook;
    {
        std::lock_guard lock(m_hookMutex);
        hook = m_connectionClosedHook;
    }
    if (hook)
        hook();
}
