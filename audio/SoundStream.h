#pragma once

#include <QString>
#include <cstdint>
#include <vector>

// A program's stream on the desktop's sound server, as the server reports it: a playback stream
// (a sink input) or a recording stream (a source output).
struct SoundStream {
    std::uint32_t index = 0;
    bool recording = false;
    QString appName;          // application.name
    QString binary;           // application.process.binary
    std::uint32_t device = 0; // the sink it plays to, or the source it records from

    // Whether the stream is the program `app` names: its application name or its binary, without
    // regard to case.
    bool belongsTo(const QString& app) const
    {
        const QString name = app.trimmed();
        return !name.isEmpty() &&
               (appName.compare(name, Qt::CaseInsensitive) == 0 || binary.compare(name, Qt::CaseInsensitive) == 0);
    }
};

using SoundStreams = std::vector<SoundStream>;
