#pragma once

#include <QString>
#include <QtGlobal>

// The length of an MP3 file as a decoder finds it, frame by frame, so a file cut off in the
// middle of a recording is measured as far as it goes.
class Mp3Length {
public:
    // Milliseconds of audio in the file; 0 for a file without a single MPEG audio frame, -1 for a
    // file that cannot be opened.
    static qint64 Milliseconds(const QString& path);
};
