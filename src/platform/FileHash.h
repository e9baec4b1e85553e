#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The SHA-256 of a file's bytes, as downloads, cached installers and engine archives are checked
// against the digest published for them.
namespace FileHash {

// The raw 32-byte SHA-256 of the file at `path`, read in chunks of 1 MiB so that a large file is
// never held in memory. Nothing when the file cannot be opened or read; then `error`, when given,
// holds the system's reason. Blocks while it reads: call it off the main thread.
std::optional<QByteArray> sha256(const QString& path, QString* error = nullptr);

} // namespace FileHash
