#pragma once

#include "engine/QuillfernError.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// Fetching one engine archive: where it comes from and one transfer of it into the data root.
// EngineManager runs the attempts, the pauses between them and the texts the user sees.
namespace EngineDownload {

// Where an archive comes from. The SHA-256 is known only for the built-in sources: they are
// settings of the build, pinned to the archives the build made.
struct Source {
    QUrl url;
    std::optional<QByteArray> sha256; // raw 32 bytes

    bool operator==(const Source&) const = default;
};

// The built-in sources of the Steam engine and the game engine.
Source stagingFallbackURL();
Source wineCXFallbackURL();

// The source to fetch now: the remote configuration's address of that engine when its current
// snapshot has one, otherwise the built-in source. The pin stays only when the address chosen is the
// built-in one; an archive from anywhere else cannot be checked against it.
Source stagingSource();
Source wineCXSource();

// The archive arrived whole but is not the one its pin names.
struct DigestMismatch : QuillfernError {
    DigestMismatch();
};

// One transfer of `url` (GET, header User-Agent "Quillfern/<version>", no cookies, no cache) into a
// temporary file beside `destination`, which replaces the destination only once it is complete
// (and, with a pin, has that SHA-256). Redirects are followed only to https addresses on an allowed
// download host (RemoteConfig::allowedDownloadHosts); another one is not requested at all. A
// transfer that moves no byte for 60 s (scaled by Timing), also after its headers, is broken.
// `onProgress` hears bytes received divided by bytes expected on the calling thread whenever the
// server announced a length. Throws the rejection for an HTTP status outside 200 to 299, a
// QuillfernError for a refused redirect, the network stack's error for a broken transfer,
// DigestMismatch for a checksum that does not match, and a PlatformError when the file cannot be
// written or put in place. A failure leaves the destination as it was. Main thread.
QCoro::Task<> fetch(
    QUrl url, QString destination, std::optional<QByteArray> sha256, std::function<void(double)> onProgress);

// Whether the file at `path` has this SHA-256; false when it cannot be read. Blocks while it reads
// the whole file: call it off the main thread.
bool fileMatches(const QString& path, const QByteArray& sha256);

// "Der Server hat den Download abgelehnt (HTTP <status>)."
QString rejectionMessage(int status);

// Tests: the built-in sources to use instead of the build's; nullopt restores them.
void setFallbacksForTesting(std::optional<Source> staging, std::optional<Source> wineCX);

} // namespace EngineDownload
