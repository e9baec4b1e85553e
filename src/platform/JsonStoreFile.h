#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QString>

#include <optional>

// The files of the JSON stores (fixes.json, games.json, measurements.json, programs.json), on top of
// DocumentFile: a file that is there but cannot be used is kept beside before the store's next write
// replaces it, so nothing the user had is lost.
namespace JsonStoreFile {

struct Read {
    // The document when the file was read, decoded and holds the expected kind (array or object).
    std::optional<QJsonDocument> document;
    bool exists = false;
    // There but not usable: unreadable, or bytes that are not the expected document. An empty file
    // holds nothing to lose and does not count.
    bool unusable = false;
};

Read read(const QString& path, QJsonValue::Type kind);

// Writes `contents` atomically; when `keepUnreadable` is set, the file as it stands is kept beside
// first and the flag cleared. A failed write leaves the old file; the store keeps its data in memory.
void write(const QString& path, const QByteArray& contents, bool& keepUnreadable);

} // namespace JsonStoreFile
