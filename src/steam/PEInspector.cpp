#include "steam/PEInspector.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

constexpr qint64 kMinimumSize = 513; // smaller files are never parsed
constexpr qint64 kHeaderBytes = 264; // signature, file header, start of the optional header
constexpr qint64 kSectionEntryBytes = 40;
constexpr int kMaximumSections = 96;
constexpr qint64 kDescriptorBytes = 20;
constexpr int kMaximumDescriptors = 512;
constexpr qint64 kNameBytes = 96;
constexpr qint64 kWindowBytes = 192LL * 1024 * 1024; // the text search looks no further
constexpr qint64 kChunkBytes = 8LL * 1024 * 1024;
// Consecutive chunks share this many bytes, so a name cut by a chunk boundary is still found.
constexpr qint64 kOverlapBytes = 64;

constexpr quint16 kMagicPE32 = 0x10B;
constexpr quint16 kMagicPE32Plus = 0x20B;

struct Section {
    quint32 virtualAddress = 0;
    quint32 virtualSize = 0;
    quint32 rawOffset = 0;
    quint32 rawSize = 0;
};

struct Header {
    bool is64Bit = true;
    quint32 importDirectoryRVA = 0;
    QList<Section> sections;
};

// Little-endian readers that answer 0 for a value that would reach past the buffer's end.
quint16 u16(const QByteArray& bytes, qint64 at)
{
    if (at < 0 || at + 2 > bytes.size())
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
    return quint16(p[0] | (p[1] << 8));
}

quint32 u32(const QByteArray& bytes, qint64 at)
{
    if (at < 0 || at + 4 > bytes.size())
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

// Reads up to `count` bytes at `offset` into `target`; the number read (short at the end of the
// file), or -1 when reading fails.
qint64 readInto(int fd, qint64 offset, qint64 count, char* target)
{
    qint64 total = 0;
    while (total < count) {
        const ssize_t n = pread(fd, target + total, size_t(count - total), off_t(offset + total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        total += n;
    }
    return total;
}

// Up to `count` bytes at `offset`; nothing for a count of 0 or less or a failed read.
std::optional<QByteArray> read(int fd, qint64 offset, qint64 count)
{
    if (count <= 0 || offset < 0)
        return std::nullopt;
    QByteArray bytes(count, Qt::Uninitialized);
    const qint64 got = readInto(fd, offset, count, bytes.data());
    if (got < 0)
        return std::nullopt;
    bytes.truncate(got);
    return bytes;
}

std::optional<Header> parseHeader(int fd, qint64 fileSize)
{
    const std::optional<QByteArray> dos = read(fd, 0, 64);
    if (!dos || dos->size() < 64 || dos->at(0) != 'M' || dos->at(1) != 'Z')
        return std::nullopt;
    const qint64 peOffset = u32(*dos, 60); // e_lfanew
    if (!(peOffset + kHeaderBytes < fileSize))
        return std::nullopt;
    const std::optional<QByteArray> pe = read(fd, peOffset, kHeaderBytes);
    if (!pe || pe->size() < kHeaderBytes || !pe->startsWith(QByteArrayView("PE\0\0", 4)))
        return std::nullopt;

    const int sectionCount = u16(*pe, 6);
    const qint64 optionalHeaderSize = u16(*pe, 20);
    const quint16 magic = u16(*pe, 24);
    qint64 importEntry = 0;
    if (magic == kMagicPE32Plus)
        importEntry = 144;
    else if (magic == kMagicPE32)
        importEntry = 128;
    else
        return std::nullopt;

    Header header;
    header.is64Bit = magic == kMagicPE32Plus;
    header.importDirectoryRVA = u32(*pe, importEntry);
    if (sectionCount < 1 || sectionCount > kMaximumSections)
        return std::nullopt;

    const qint64 tableBytes = sectionCount * kSectionEntryBytes;
    const std::optional<QByteArray> table = read(fd, peOffset + 24 + optionalHeaderSize, tableBytes);
    if (!table || table->size() != tableBytes)
        return std::nullopt;
    for (int i = 0; i < sectionCount; ++i) {
        const qint64 entry = i * kSectionEntryBytes;
        header.sections.append(Section {
            u32(*table, entry + 12), u32(*table, entry + 8), u32(*table, entry + 20), u32(*table, entry + 16)});
    }
    return header;
}

// The file offset of a relative virtual address: decided by the first section whose virtual range
// holds it; an address in a section's uninitialised tail has none.
std::optional<qint64> fileOffset(quint32 rva, const Header& header)
{
    for (const Section& section : header.sections) {
        const quint64 start = section.virtualAddress;
        const quint64 end = start + std::max(section.virtualSize, section.rawSize);
        if (start <= rva && rva < end) {
            const quint64 into = rva - start;
            if (into < section.rawSize)
                return qint64(section.rawOffset + into);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

QString lowerAscii(const QByteArray& bytes)
{
    QByteArray lowered = bytes;
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
    }
    return QString::fromLatin1(lowered);
}

QSet<QString> importedLibraries(int fd, const Header& header, qint64 fileSize)
{
    QSet<QString> found;
    if (header.importDirectoryRVA == 0)
        return found;
    const std::optional<qint64> base = fileOffset(header.importDirectoryRVA, header);
    if (!base)
        return found;
    for (int i = 0; i < kMaximumDescriptors; ++i) {
        const qint64 at = *base + kDescriptorBytes * i;
        if (at + kDescriptorBytes > fileSize)
            break;
        const std::optional<QByteArray> descriptor = read(fd, at, kDescriptorBytes);
        if (!descriptor || descriptor->size() < kDescriptorBytes)
            break;
        const quint32 nameRVA = u32(*descriptor, 12);
        if (nameRVA == 0) {
            if (u32(*descriptor, 0) == 0 && u32(*descriptor, 16) == 0)
                break; // the terminating descriptor
            continue;
        }
        const std::optional<qint64> nameOffset = fileOffset(nameRVA, header);
        if (!nameOffset)
            continue;
        const std::optional<QByteArray> bytes = read(fd, *nameOffset, kNameBytes);
        if (!bytes)
            continue;
        const qsizetype end = bytes->indexOf('\0');
        if (end < 0)
            continue; // no terminator within reach: not a name
        const QByteArray name = bytes->left(end);
        if (std::any_of(name.cbegin(), name.cend(), [](char c) { return (unsigned char)c >= 0x80; }))
            continue;
        const QString lowered = lowerAscii(name);
        if (PEInspector::graphicsLibraries().contains(lowered))
            found.insert(lowered);
    }
    return found;
}

// The byte patterns of the text search: each name of graphicsLibraries() in ASCII and in UTF-16LE,
// already lower-case. Patterns are grouped by their last four bytes, and every pattern of a group
// ends with the group's `anchor` (what they all share at their end: ".dll", ".\0d\0l\0l\0"). The
// search looks for each anchor once per chunk and compares the group's patterns only where it
// occurs, instead of running one search per pattern over every chunk.
struct PatternGroup {
    QByteArray key;
    QByteArray anchor;
    struct Pattern {
        QByteArray bytes;
        int name; // index into `names`
    };
    QList<Pattern> patterns;
};

struct Patterns {
    QStringList names; // ascending
    QList<PatternGroup> groups;
};

QByteArray commonSuffix(const QByteArray& a, const QByteArray& b)
{
    qsizetype n = 0;
    while (n < a.size() && n < b.size() && a.at(a.size() - 1 - n) == b.at(b.size() - 1 - n))
        ++n;
    return a.right(n);
}

const Patterns& patterns()
{
    static const Patterns built = [] {
        Patterns p;
        p.names = PEInspector::graphicsLibraries().values();
        p.names.sort();
        for (int i = 0; i < p.names.size(); ++i) {
            const QByteArray ascii = p.names.at(i).toLatin1();
            QByteArray wide;
            for (char c : ascii) {
                wide.append(c);
                wide.append('\0');
            }
            for (const QByteArray& bytes : {ascii, wide}) {
                const QByteArray key = bytes.right(4);
                auto group = std::find_if(
                    p.groups.begin(), p.groups.end(), [&](const PatternGroup& g) { return g.key == key; });
                if (group == p.groups.end()) {
                    p.groups.append(PatternGroup {key, bytes, {}});
                    group = std::prev(p.groups.end());
                }
                group->anchor = commonSuffix(group->anchor, bytes);
                group->patterns.append(PatternGroup::Pattern {bytes, i});
            }
        }
        return p;
    }();
    return built;
}

void lowerAsciiInPlace(unsigned char* bytes, qint64 count)
{
    for (qint64 i = 0; i < count; ++i) {
        const unsigned char c = bytes[i];
        bytes[i] = (unsigned char)(c - 'A') < 26 ? (unsigned char)(c | 0x20) : c;
    }
}

// Marks in `found` the names whose patterns occur in the (lower-cased) chunk.
void search(const unsigned char* chunk, qint64 size, const Patterns& p, std::vector<bool>& found, int& left)
{
    for (const PatternGroup& group : p.groups) {
        const bool groupDone = std::all_of(group.patterns.cbegin(), group.patterns.cend(),
            [&](const PatternGroup::Pattern& pattern) { return found[size_t(pattern.name)]; });
        if (groupDone)
            continue;
        const auto* anchor = reinterpret_cast<const unsigned char*>(group.anchor.constData());
        const qint64 anchorSize = group.anchor.size();
        qint64 from = 0;
        while (from + anchorSize <= size) {
            const void* hit = memmem(chunk + from, size_t(size - from), anchor, size_t(anchorSize));
            if (!hit)
                break;
            const qint64 end = static_cast<const unsigned char*>(hit) - chunk + anchorSize;
            for (const PatternGroup::Pattern& pattern : group.patterns) {
                if (found[size_t(pattern.name)])
                    continue;
                const qint64 start = end - pattern.bytes.size();
                if (start >= 0
                    && std::memcmp(chunk + start, pattern.bytes.constData(), size_t(pattern.bytes.size())) == 0) {
                    found[size_t(pattern.name)] = true;
                    if (--left == 0)
                        return;
                }
            }
            from = end - anchorSize + 1;
        }
    }
}

QSet<QString> mentionedLibraries(int fd, qint64 fileSize)
{
    const Patterns& p = patterns();
    const qint64 windowEnd = std::min(fileSize, kWindowBytes);
    std::vector<bool> found(size_t(p.names.size()), false);
    int left = int(p.names.size());
    if (windowEnd > 0) {
        std::vector<unsigned char> chunk(size_t(std::min(windowEnd, kChunkBytes)));
        qint64 offset = 0;
        while (left > 0) {
            const qint64 remaining = windowEnd - offset;
            const qint64 got
                = readInto(fd, offset, std::min(remaining, kChunkBytes), reinterpret_cast<char*>(chunk.data()));
            if (got <= 0)
                break;
            lowerAsciiInPlace(chunk.data(), got);
            search(chunk.data(), got, p, found, left);
            if (remaining < kChunkBytes)
                break; // that was the last chunk
            offset += kChunkBytes - kOverlapBytes;
            if (offset >= windowEnd)
                break;
        }
    }
    QSet<QString> names;
    for (size_t i = 0; i < found.size(); ++i) {
        if (found[i])
            names.insert(p.names.at(qsizetype(i)));
    }
    return names;
}

} // namespace

namespace PEInspector {

const QSet<QString>& graphicsLibraries()
{
    static const QSet<QString> names {QStringLiteral("d3d9.dll"), QStringLiteral("d3d10.dll"),
        QStringLiteral("d3d10_1.dll"), QStringLiteral("d3d10core.dll"), QStringLiteral("d3d11.dll"),
        QStringLiteral("d3d12.dll"), QStringLiteral("dxgi.dll"), QStringLiteral("vulkan-1.dll"),
        QStringLiteral("opengl32.dll"), QStringLiteral("nvapi64.dll"), QStringLiteral("nvapi.dll"),
        QStringLiteral("nvngx.dll"), QStringLiteral("nvngx_dlss.dll"), QStringLiteral("nvngx_dlssg.dll"),
        QStringLiteral("nvngx_dlssd.dll"), QStringLiteral("sl.interposer.dll"), QStringLiteral("libxess.dll"),
        QStringLiteral("amd_fidelityfx_dx12.dll"), QStringLiteral("d3d12core.dll")};
    return names;
}

std::optional<Findings> inspect(const QString& path)
{
    // Non-blocking, so that a named pipe in a game folder cannot hold the scan at open(); anything
    // but a regular file is then turned away.
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer {fd};

    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    const off_t end = lseek(fd, 0, SEEK_END);
    if (end < kMinimumSize)
        return std::nullopt;
    const qint64 fileSize = end;

    const std::optional<Header> header = parseHeader(fd, fileSize);
    if (!header)
        return std::nullopt;
    Findings findings;
    findings.imports = importedLibraries(fd, *header, fileSize);
    findings.mentioned = mentionedLibraries(fd, fileSize);
    findings.is64Bit = header->is64Bit;
    return findings;
}

} // namespace PEInspector
