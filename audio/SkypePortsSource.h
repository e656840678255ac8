#pragma once

#include "audio/CaptureSource.h"

// Skype's two local ports. Skype connects to them on its own once asked to copy a call's audio,
// and the servers listen from start-up to the end, so there is nothing to start or stop here:
// their audio is taken while the capture state says recording.
class SkypePortsSource final : public CaptureSource {
public:
    bool beginCapture(const QString&) override { return true; }
    void endCapture() override {}
};
