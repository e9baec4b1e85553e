#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Reading files the app does not own: logs of Wine and Steam, files in a prefix, anything a user or
// a program may have put there. Such a path may hold a named pipe (whose open or read waits for a
// writer that never comes), a link into another folder, or gigabytes. Every read here therefore
// takes only a regular file, opens it without blocking and without following a link at its last
// name, checks what it opened with fstat, and reads at most `budget` bytes. Text keeps invalid
// UTF-8 as U+FFFD, so one bad byte costs one character rather than the whole text.
//
// All functions block only for the disk read itself and touch no shared state: they may run on a
// worker thread.
namespace OutsideFile {

// What a read got: the bytes, whether the file held more than the budget allowed, and the file's
// size when it was opened.
struct Bytes {
    QByteArray bytes;
    bool cutShort = false;
    qint64 fileSize = 0;
};

// Whether a link at the last name is read through. Refused unless a caller knows it only reads
// (a link can lead anywhere, into another user's or another prefix's files).
enum class Links { refuse, follow };

// The first `budget` bytes of the file; none when the path is not a regular file (missing, a
// folder, a link, a pipe, a device) or cannot be opened or read.
std::optional<Bytes> head(const QString& path, qint64 budget, Links links = Links::refuse);

// The last `budget` bytes of the file, read from its end; none as for head().
std::optional<Bytes> tail(const QString& path, qint64 budget);

// The bytes from `offset` on, at most the last `budget` of them; none as for head().
std::optional<Bytes> from(const QString& path, qint64 offset, qint64 budget);

// The whole file as UTF-8 text, for files that are parsed as a whole (a manifest, a registry
// file), where a replaced byte would change the meaning; none as for head(), and none when the file
// holds more than `budget` bytes or is not valid UTF-8. A byte order mark at the start is dropped.
std::optional<QString> wholeText(const QString& path, qint64 budget, Links links = Links::refuse);

// The size in bytes of the regular file at `path`, from its status alone (no read permission
// needed); none when it is missing, not a regular file (a folder, a pipe, a device) or its status
// cannot be read.
std::optional<qint64> size(const QString& path, Links links = Links::refuse);

// UTF-8 text with every invalid sequence as U+FFFD.
QString text(const QByteArray& bytes);

// The non-empty lines of `text`, in order. Lines break at LF, CR, CR LF, vertical tab, form feed,
// U+0085, U+2028 and U+2029.
QStringList splitLines(QStringView text);

// The text of the last `budget` bytes of the file, from the first line that begins within them
// (the whole text when the budget holds the file); none as for tail().
std::optional<QString> tailText(const QString& path, qint64 budget);

// The last `lines` non-empty lines (as splitLines breaks them) within the last `budget` bytes
// of the file; none as for tail(). A line cut by the budget's start is dropped unless the budget
// holds the whole file.
std::optional<QStringList> lastLines(const QString& path, int lines, qint64 budget);

} // namespace OutsideFile
