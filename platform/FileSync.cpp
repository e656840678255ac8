#include "platform/FileSync.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSaveFile>
#include <QString>

bool WriteWholeFile(const QString& path, const QByteArray& contents, const std::function<bool(QSaveFile&)>& replace)
{
    // Unbuffered, so that a write error (a full disk) reaches this code instead of being lost in
    // a buffer flushed at commit, which would put a cut-off file in place of the old one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    // An uncommitted QSaveFile discards its temporary file.
    if (file.write(contents) != contents.size() || !SyncToDisk(file))
        return false;
    return replace ? replace(file) : file.commit();
}

bool WriteWholeFile(const QString& path, const std::vector<QByteArrayView>& pieces)
{
    constexpr qsizetype chunkSize = 1 << 20;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    QByteArray chunk;
    chunk.reserve(chunkSize);
    auto writeChunk = [&] {
        const bool written = file.write(chunk) == chunk.size();
        chunk.resize(0);
        return written;
    };
    for (QByteArrayView piece : pieces) {
        if (chunk.size() + piece.size() > chunkSize && !writeChunk())
            return false;
        if (piece.size() >= chunkSize) {
            if (file.write(piece.data(), piece.size()) != piece.size())
                return false;
            continue;
        }
        chunk.append(piece);
    }
    if (!writeChunk() || !SyncToDisk(file))
        return false;
    return file.commit();
}
