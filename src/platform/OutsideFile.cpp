#include "platform/OutsideFile.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A descriptor of a regular file opened for reading, or -1. O_NONBLOCK keeps the open of a pipe
// from waiting for a writer; O_NOFOLLOW refuses a link at the last name; fstat then decides on
// what was actually opened, so nothing swapped in between the check and the open slips through.
class RegularFile {
public:
    explicit RegularFile(const QString& path, OutsideFile::Links links = OutsideFile::Links::refuse)
    {
        if (path.isEmpty())
            return;
        const QByteArray name = QFile::encodeName(path);
        do
            m_fd = ::open(name.constData(),
                O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (links == OutsideFile::Links::refuse ? O_NOFOLLOW : 0));
        while (m_fd < 0 && errno == EINTR);
        if (m_fd < 0)
            return;
        struct stat info {};
        if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        m_size = info.st_size;
    }
    ~RegularFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    qint64 size() const { return m_size; }

    // Up to `count` bytes from `offset`, fewer only at the end of the file; none on a read error.
    std::optional<QByteArray> read(qint64 offset, qint64 count) const
    {
        QByteArray bytes;
        qint64 done = 0;
        // Files under /proc and /sys report size 0: grow as the data comes rather than trusting it.
        constexpr qint64 kChunk = 1 << 16;
        while (done < count) {
            const qint64 want = std::min(kChunk, count - done);
            bytes.resize(done + want);
            const ssize_t got = ::pread(m_fd, bytes.data() + done, size_t(want), off_t(offset + done));
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                return std::nullopt;
            }
            if (got == 0)
                break;
            done += got;
        }
        bytes.resize(done);
        return bytes;
    }

private:
    int m_fd = -1;
    qint64 m_size = 0;
};

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case u'\u0085':
    case u'\u2028':
    case u'\u2029':
        return true;
    default:
        return false;
    }
}

} // namespace

namespace OutsideFile {

std::optional<Bytes> head(const QString& path, qint64 budget, Links links)
{
    const RegularFile file(path, links);
    if (!file.isOpen())
        return std::nullopt;
    budget = std::max<qint64>(budget, 0);
    // One byte more than the budget tells a file of exactly `budget` bytes from a longer one.
    std::optional<QByteArray> bytes = file.read(0, budget + 1);
    if (!bytes)
        return std::nullopt;
    Bytes result;
    result.cutShort = bytes->size() > budget;
    if (result.cutShort)
        bytes->truncate(budget);
    result.bytes = std::move(*bytes);
    result.fileSize = file.size();
    return result;
}

std::optional<Bytes> tail(const QString& path, qint64 budget)
{
    return from(path, 0, budget);
}

std::optional<Bytes> from(const QString& path, qint64 offset, qint64 budget)
{
    const RegularFile file(path);
    if (!file.isOpen())
        return std::nullopt;
    budget = std::max<qint64>(budget, 0);
    offset = std::max<qint64>(offset, 0);
    const qint64 start = std::max(file.size() - budget, offset);
    std::optional<QByteArray> bytes = file.read(start, budget);
    if (!bytes)
        return std::nullopt;
    return Bytes {std::move(*bytes), start > offset, file.size()};
}

std::optional<QString> wholeText(const QString& path, qint64 budget, Links links)
{
    const std::optional<Bytes> read = head(path, budget, links);
    if (!read || read->cutShort)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString decoded = decoder(read->bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

std::optional<qint64> size(const QString& path, Links links)
{
    if (path.isEmpty())
        return std::nullopt;
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    const int status = links == Links::follow ? ::stat(name.constData(), &info) : ::lstat(name.constData(), &info);
    if (status != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return qint64(info.st_size);
}

QString text(const QByteArray& bytes)
{
    // Qt's decoder turns each invalid sequence into U+FFFD and goes on.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    return decoder(bytes);
}

QStringList splitLines(QStringView text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text[i]))
            continue;
        if (i > start)
            lines.append(text.sliced(start, i - start).toString());
        start = i + 1;
    }
    return lines;
}

std::optional<QString> tailText(const QString& path, qint64 budget)
{
    const std::optional<Bytes> read = tail(path, budget);
    if (!read)
        return std::nullopt;
    QByteArray bytes = read->bytes;
    if (read->cutShort) {
        // The first line begins somewhere inside a line of the file: drop it.
        const qsizetype firstBreak = bytes.indexOf('\n');
        bytes = firstBreak < 0 ? QByteArray() : bytes.sliced(firstBreak + 1);
    }
    return text(bytes);
}

std::optional<QStringList> lastLines(const QString& path, int lines, qint64 budget)
{
    const std::optional<QString> tailed = tailText(path, budget);
    if (!tailed)
        return std::nullopt;
    QStringList all = splitLines(*tailed);
    const qsizetype keep = std::max(lines, 0);
    if (all.size() > keep)
        all = all.sliced(all.size() - keep);
    return all;
}

} // namespace OutsideFile
