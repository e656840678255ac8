/*
 * Measures an MP3 file's playing time by opening it with an mpg123 decoder, scanning every frame,
 * and dividing the sample count by the rate.
 */
#include "history/Mp3Length.h"

#include "history/Mpg123Handle.h"

#include <QFile>

qint64 Mp3Length::Milliseconds(const QString& path)
{
    if (!QFile::exists(path))
        return -1;
    Mpg123Handle decoder = newSixteenBitDecoder();
    if (!decoder || mpg123_open(decoder.get(), QFile::encodeName(path).constData()) != MPG123_OK)
        return -1;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(decoder.get(), &rate, &channels, &encoding) != MPG123_OK || rate <= 0)
        return 0;
    // Without an Info frame only a walk over every frame tells the length.
    if (mpg123_scan(decoder.get()) != MPG123_OK)
        return 0;
    const off_t frames = mpg123_length(decoder.get());
    // For example, 441000 samples at a rate of 44100 give 10000 ms.
    return frames > 0 ? static_cast<qint64>(frames) * 1000 / rate : 0;
}
