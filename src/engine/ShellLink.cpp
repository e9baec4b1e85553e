#include "engine/ShellLink.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <array>
#include <functional>

namespace {

constexpr qsizetype headerSize = 76;
constexpr qsizetype maximumPathCharacters = 400;
constexpr int westernCodePage = 1252;

bool isAsciiLetter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// User-perceived characters, the way a person would count the path's length.
qsizetype characterCount(const QString& text)
{
    qsizetype count = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

bool qualifies(const QString& candidate)
{
    return candidate.toLower().endsWith(QLatin1String(".exe")) && characterCount(candidate) < maximumPathCharacters;
}

quint32 read32(const QByteArray& data, qsizetype at)
{
    if (at < 0 || at + 4 > data.size())
        return 0;
    return quint32(quint8(data[at])) | quint32(quint8(data[at + 1])) << 8 | quint32(quint8(data[at + 2])) << 16
        | quint32(quint8(data[at + 3])) << 24;
}

quint16 read16(const QByteArray& data, qsizetype at)
{
    if (at < 0 || at + 2 > data.size())
        return 0;
    return quint16(quint8(data[at]) | quint8(data[at + 1]) << 8);
}

// Where the link information keeps the target's local base path: once in the 8-bit code page and,
// in newer links, once more as UTF-16 text.
struct LocalBasePath {
    qsizetype eightBit = -1;
    std::optional<QString> unicode;
};

LocalBasePath localBasePath(const QByteArray& data)
{
    constexpr quint32 hasTargetIdList = 0x01;
    constexpr quint32 hasLinkInfo = 0x02;
    constexpr quint32 volumeIdAndLocalBasePath = 0x01;
    constexpr quint32 unicodeOffsetsHeaderSize = 0x24;

    LocalBasePath found;
    const quint32 flags = read32(data, 20);
    if (!(flags & hasLinkInfo))
        return found;
    qsizetype info = headerSize;
    if (flags & hasTargetIdList)
        info += 2 + read16(data, headerSize);
    const qsizetype infoSize = read32(data, info);
    const quint32 infoHeaderSize = read32(data, info + 4);
    if (infoSize < 0x1C || info + infoSize > data.size() || !(read32(data, info + 8) & volumeIdAndLocalBasePath))
        return found;
    const qsizetype eightBit = read32(data, info + 16);
    if (eightBit > 0 && eightBit < infoSize)
        found.eightBit = info + eightBit;
    if (infoHeaderSize < unicodeOffsetsHeaderSize)
        return found;
    const qsizetype unicode = read32(data, info + 28);
    if (unicode <= 0 || unicode >= infoSize)
        return found;
    QString text;
    for (qsizetype at = info + unicode; at + 1 < info + infoSize; at += 2) {
        const char16_t c = read16(data, at);
        if (c == 0) {
            found.unicode = text;
            break;
        }
        text.append(QChar(c));
    }
    return found;
}

// Windows-1252 is Latin-1 but for 0x80–0x9F; the five unassigned bytes keep their Latin-1 value,
// as Windows itself decodes them.
QString fromWindows1252(QByteArrayView bytes)
{
    static constexpr std::array<char16_t, 32> high = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto c = quint8(byte);
        text.append(c >= 0x80 && c <= 0x9F ? QChar(high[c - 0x80]) : QChar(c));
    }
    return text;
}

QString fromCodePage(QByteArrayView bytes, int codePage)
{
    if (codePage != westernCodePage) {
        for (const QString& name : {QStringLiteral("windows-%1").arg(codePage), QStringLiteral("cp%1").arg(codePage)}) {
            QStringDecoder decoder(name.toLatin1().constData());
            if (decoder.isValid())
                return decoder.decode(bytes);
        }
    }
    return fromWindows1252(bytes);
}

// The registry of the prefix the shortcut lies in: "system.reg" of the nearest folder above it that
// holds that file and "drive_c".
std::optional<QString> prefixRegistry(const QString& shortcut)
{
    QDir folder = QFileInfo(shortcut).absoluteDir();
    for (;;) {
        if (QFileInfo(folder.filePath(QStringLiteral("system.reg"))).isFile()
            && QFileInfo(folder.filePath(QStringLiteral("drive_c"))).isDir())
            return folder.filePath(QStringLiteral("system.reg"));
        if (!folder.cdUp())
            return std::nullopt;
    }
}

// The ANSI code page that Wine recorded in the registry file, when it did.
std::optional<int> recordedCodePage(const QString& registry)
{
    QFile file(registry);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Key names are case-insensitive; Wine writes the backslashes of a key doubled.
    static const QByteArray key = QByteArrayLiteral("[system\\\\currentcontrolset\\\\control\\\\nls\\\\codepage]");
    bool inKey = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith('[')) {
            if (inKey)
                return std::nullopt;
            inKey = line.toLower().startsWith(key);
        } else if (inKey && line.startsWith("\"ACP\"=\"")) {
            bool ok = false;
            const int codePage = line.mid(7, line.size() - 8).toInt(&ok);
            return ok && line.endsWith('"') && codePage > 0 ? std::optional<int>(codePage) : std::nullopt;
        }
    }
    return std::nullopt;
}

// The code page of the prefix a shortcut lies in, Windows-1252 when none is recorded.
int prefixCodePage(const QString& shortcut)
{
    const std::optional<QString> registry = prefixRegistry(shortcut);
    return registry ? recordedCodePage(*registry).value_or(westernCodePage) : westernCodePage;
}

// The target of the shortcut at `path`; `codePageOfPrefix` gives the code page of its prefix and is
// asked only when a path needs it.
std::optional<QString> readTarget(const QString& path, const std::function<int()>& codePageOfPrefix)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;

    const qsizetype size = data.size();
    if (size <= headerSize || !data.startsWith(QByteArray("\x4C\x00\x00\x00", 4)))
        return std::nullopt;
    if (size <= 81)
        return std::nullopt;

    const LocalBasePath linkInfo = localBasePath(data);
    std::optional<int> codePage; // read from the prefix once, and only when a path needs it

    qsizetype j = headerSize;
    while (j < size - 5) {
        if (!(isAsciiLetter(quint8(data[j])) && data[j + 1] == ':' && data[j + 2] == '\\')) {
            ++j;
            continue;
        }
        qsizetype end = data.indexOf('\0', j);
        if (end < 0)
            end = size;

        // The link's own UTF-16 form of this very path says what the 8-bit bytes can only encode.
        if (j == linkInfo.eightBit && linkInfo.unicode && linkInfo.unicode->size() > 2
            && isAsciiLetter(linkInfo.unicode->at(0).unicode()) && linkInfo.unicode->mid(1, 2) == QLatin1String(":\\")
            && qualifies(*linkInfo.unicode))
            return linkInfo.unicode;

        // Windows writes the 8-bit path in the system's ANSI code page, not in UTF-8; bytes that
        // are not valid UTF-8 are read in the code page the prefix runs with.
        const QByteArrayView bytes(data.constData() + j, end - j);
        QString candidate;
        if (bytes.isValidUtf8()) {
            candidate = QString::fromUtf8(bytes);
        } else {
            if (!codePage)
                codePage = codePageOfPrefix();
            candidate = fromCodePage(bytes, *codePage);
        }
        if (qualifies(candidate))
            return candidate;
        j = end + 1;
    }
    return std::nullopt;
}

} // namespace

namespace ShellLink {

std::optional<QString> target(const QString& path)
{
    return readTarget(path, [&path] { return prefixCodePage(path); });
}

std::optional<QString> Reader::target(const QString& path)
{
    return readTarget(path, [this, &path] {
        const std::optional<QString> registry = prefixRegistry(path);
        if (!registry)
            return westernCodePage;
        auto known = m_codePages.constFind(*registry);
        if (known == m_codePages.constEnd())
            known = m_codePages.insert(*registry, recordedCodePage(*registry).value_or(westernCodePage));
        return *known;
    });
}

} // namespace ShellLink
