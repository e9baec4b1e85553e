#include "programs/InstallerProbe.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace {

using Kind = InstallerProbe::Kind;

struct KindMarker {
    const char* text;
    Kind kind;
};

// The first marker of this table that a file holds decides its kind; the order is deliberate
// (a bundle that wraps an InstallShield setup is InstallShield to the user).
constexpr KindMarker kindMarkers[] = {
    {"InstallShield", Kind::installShield},
    {"WixBundleManifest", Kind::wixBurn},
    {"WixBundle", Kind::wixBurn},
    {"Inno Setup", Kind::innoSetup},
    {"Nullsoft", Kind::nsis},
    {"NSIS Error", Kind::nsis},
    {"Squirrel", Kind::squirrel},
    {"Advanced Installer", Kind::advancedInstaller},
};

// Texts by which installers name a .NET Framework 4 package. Case matters: only "ndp48" is also
// known in lower case.
constexpr const char* dotNetMarkers[] = {
    "NDP4",
    "NDP461",
    "NDP472",
    "NDP48",
    "ndp48",
    "dotNetFx4",
    ".NETFramework,Version=v4",
    "NET Framework 4",
    "NET Framework Setup\\NDP",
};

constexpr qint64 dosHeaderSize = 64;
constexpr qint64 peHeaderWindow = 256; // every field read below lies within this of "PE"
constexpr qint64 chunkSize = 4 * 1024 * 1024;

// The PE test, over any byte source that answers its size and the 16-bit value at an offset.
// All arithmetic is 64-bit, so no offset taken from the file can wrap.
template <typename Read16> bool clrHeaderIn(qint64 size, Read16&& u16)
{
    if (size <= dosHeaderSize || u16(0) != 0x5A4D) // "MZ"
        return false;
    const qint64 pe = qint64(u16(60)) | (qint64(u16(62)) << 16);
    if (pe == 0 || pe + peHeaderWindow >= size)
        return false;
    if (u16(pe) != 0x4550) // "PE"
        return false;
    const bool pe32Plus = u16(pe + 24) == 0x20B;
    const qint64 table = pe + 24 + (pe32Plus ? 112 : 96);
    if (table + 120 > size)
        return false;
    const qint64 rva = qint64(u16(table + 112)) | (qint64(u16(table + 114)) << 16);
    if (rva == 0)
        return false;
    const qint64 length = qint64(u16(table + 116)) | (qint64(u16(table + 118)) << 16);
    return length != 0;
}

// The same test on an open file: only the DOS header and the bytes around the PE header are read.
// Nothing when the file cannot be read.
std::optional<bool> clrHeaderInFile(QFile& file, qint64 size)
{
    if (size <= dosHeaderSize)
        return false;
    if (!file.seek(0))
        return std::nullopt;
    const QByteArray head = file.read(dosHeaderSize);
    if (head.size() != dosHeaderSize)
        return std::nullopt;
    const qint64 pe = qint64(InstallerProbe::u16(head, 60)) | (qint64(InstallerProbe::u16(head, 62)) << 16);
    QByteArray window;
    if (pe != 0 && pe + peHeaderWindow < size) {
        if (!file.seek(pe))
            return std::nullopt;
        window = file.read(peHeaderWindow);
        if (window.size() != peHeaderWindow)
            return std::nullopt;
    }
    return clrHeaderIn(size, [&](qint64 offset) -> quint16 {
        if (!window.isEmpty() && offset >= pe && offset - pe + 1 < window.size())
            return InstallerProbe::u16(window, offset - pe);
        return InstallerProbe::u16(head, offset);
    });
}

QByteArray utf16LittleEndian(const char* text)
{
    QByteArray bytes;
    for (const char* c = text; *c; ++c) {
        bytes.append(*c);
        bytes.append('\0');
    }
    return bytes;
}

// One marker to look for: found when its UTF-8 or its UTF-16LE bytes occur anywhere in the file.
struct Needle {
    QByteArray utf8;
    QByteArray utf16;
    int kindRow = -1; // its row in the kind table; -1 for a .NET marker
    bool found = false;
};

using Searcher = std::boyer_moore_horspool_searcher<const char*>;

// Looks for every needle in one pass over the file, in chunks that overlap by the longest needle
// so that a match across a chunk border is seen. `stillWanted` says, after each chunk, whether a
// needle still matters; the scan ends as soon as none does. False on a read error.
bool scan(QFile& file, std::vector<Needle*>& needles, const std::function<bool(const Needle&)>& stillWanted)
{
    qsizetype longest = 0;
    std::vector<std::pair<Searcher, Searcher>> searchers;
    searchers.reserve(needles.size());
    for (const Needle* needle : needles) {
        longest = std::max({longest, needle->utf8.size(), needle->utf16.size()});
        searchers.emplace_back(Searcher(needle->utf8.cbegin(), needle->utf8.cend()),
            Searcher(needle->utf16.cbegin(), needle->utf16.cend()));
    }
    if (!file.seek(0))
        return false;

    QByteArray window;
    window.reserve(chunkSize + longest);
    QByteArray chunk(chunkSize, Qt::Uninitialized);
    for (;;) {
        bool wanted = false;
        for (const Needle* needle : needles)
            wanted = wanted || (!needle->found && stillWanted(*needle));
        if (!wanted)
            return true;

        const qint64 read = file.read(chunk.data(), chunk.size());
        if (read < 0)
            return false;
        if (read == 0)
            return true;
        window.append(chunk.constData(), read);
        const char* begin = window.constData();
        const char* end = begin + window.size();
        for (std::size_t i = 0; i < needles.size(); ++i) {
            Needle& needle = *needles[i];
            if (needle.found || !stillWanted(needle))
                continue;
            needle.found = std::search(begin, end, searchers[i].first) != end
                || std::search(begin, end, searchers[i].second) != end;
        }
        // Keep the tail that a needle could still complete with the next chunk.
        const qsizetype keep = std::min(window.size(), longest - 1);
        window.remove(0, window.size() - keep);
    }
}

} // namespace

quint16 InstallerProbe::u16(QByteArrayView data, qint64 offset)
{
    if (offset < 0 || offset > qint64(data.size()) - 2)
        return 0;
    const auto low = static_cast<unsigned char>(data[offset]);
    const auto high = static_cast<unsigned char>(data[offset + 1]);
    return quint16(low | (high << 8));
}

bool InstallerProbe::hasCLRHeader(QByteArrayView data)
{
    return clrHeaderIn(data.size(), [data](qint64 offset) { return u16(data, offset); });
}

bool InstallerProbe::isDotNetProgram(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return clrHeaderInFile(file, file.size()).value_or(false);
}

InstallerProbe InstallerProbe::inspect(const QString& path)
{
    const QFileInfo info(path);
    const bool isMsi = info.suffix().toLower() == QLatin1String("msi");
    InstallerProbe unreadable;
    unreadable.kind = isMsi ? Kind::msi : Kind::unknown;

    // Only regular files: a pipe or a device under an installer's name would block or never end.
    if (!info.isFile())
        return unreadable;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return unreadable;
    const qint64 size = file.size();

    InstallerProbe probe = unreadable;
    const std::optional<bool> clrHeader = clrHeaderInFile(file, size);
    if (!clrHeader)
        return unreadable;
    probe.isDotNetAssembly = *clrHeader;

    std::vector<Needle> kindNeedles;
    std::vector<Needle> dotNetNeedles;
    std::vector<Needle*> needles;
    if (!isMsi) {
        int row = 0;
        for (const auto& marker : kindMarkers)
            kindNeedles.push_back({QByteArray(marker.text), utf16LittleEndian(marker.text), row++});
    }
    // A .NET program needs .NET Framework whatever it names.
    if (!probe.isDotNetAssembly) {
        for (const char* marker : dotNetMarkers)
            dotNetNeedles.push_back({QByteArray(marker), utf16LittleEndian(marker)});
    }
    for (auto& needle : kindNeedles)
        needles.push_back(&needle);
    for (auto& needle : dotNetNeedles)
        needles.push_back(&needle);

    // A kind marker matters only while no row before it has been found; a .NET marker only while
    // none has been found.
    const auto anyFound = [](const std::vector<Needle>& list, std::size_t count) {
        return std::any_of(list.cbegin(), list.cbegin() + qsizetype(count), [](const Needle& n) { return n.found; });
    };
    const auto stillWanted = [&](const Needle& needle) {
        if (needle.kindRow >= 0)
            return !anyFound(kindNeedles, std::size_t(needle.kindRow));
        return !anyFound(dotNetNeedles, dotNetNeedles.size());
    };
    if (!needles.empty() && !scan(file, needles, stillWanted))
        return unreadable;

    for (std::size_t i = 0; i < kindNeedles.size(); ++i) {
        if (kindNeedles[i].found) {
            probe.kind = kindMarkers[i].kind;
            break;
        }
    }
    probe.needsDotNetFramework = probe.isDotNetAssembly || anyFound(dotNetNeedles, dotNetNeedles.size());
    return probe;
}
