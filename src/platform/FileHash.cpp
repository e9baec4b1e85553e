/*
 * Streams a file through one reused buffer into an incremental SHA-256; failures to open and to
 * read share one exit.
 */
#include "platform/FileHash.h"

#include <QCryptographicHash>
#include <QFile>

namespace {

constexpr qint64 kChunkBytes = 1024 * 1024;

} // namespace

namespace FileHash {

std::optional<QByteArray> sha256(const QString& path, QString* error)
{
    QFile file(path);
    const auto failed = [&file, error] {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    };
    if (!file.open(QIODevice::ReadOnly))
        return failed();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray chunk(kChunkBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(chunk.data(), kChunkBytes);
        if (read < 0)
            return failed();
        if (read == 0)
            break;
        // A read may fill only part of the buffer, so just the bytes it returned are hashed; the
        // rest is uninitialized or left from an earlier round.
        hash.addData(QByteArrayView(chunk.constData(), read));
    }
    return hash.result();
}

} // namespace FileHash
