#pragma once

#include <QString>

// Where a recording's two sides come from. The recording control starts a source's capture
// when a recording starts and ends it when the recording ends; the source feeds my side and
// the remote side into the mixing worker's timeline while the capture state says recording.
class CaptureSource {
public:
    virtual ~CaptureSource() = default;

    // Starts feeding the recording with the sound of the call app `app` (a name of the call app
    // list, as the call watcher reports it); an empty name takes the default microphone and the
    // default output. False when the source cannot capture now.
    virtual bool beginCapture(const QString& app) = 0;
    // Stops feeding; what has arrived is still written.
    virtual void endCapture() = 0;
};
