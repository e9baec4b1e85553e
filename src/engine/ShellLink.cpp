#include "engine/ShellLink.h"

#include <QFile>
#include <QTextBoundaryFinder>

namespace {

constexpr qsizetype headerSize = 76;
constexpr qsizetype maximumPathCharacters = 400;

bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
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

} // namespace

namespace ShellLink {

std::optional<QString> target(const QString& path)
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

    qsizetype j = headerSize;
    while (j < size - 5) {
        if (!(isAsciiLetter(data[j]) && data[j + 1] == ':' && data[j + 2] == '\\')) {
            ++j;
            continue;
        }
        qsizetype end = data.indexOf('\0', j);
        if (end < 0)
            end = size;
        const QString candidate = QString::fromUtf8(data.constData() + j, end - j);
        if (candidate.toLower().endsWith(QLatin1String(".exe")) && characterCount(candidate) < maximumPathCharacters)
            return candidate;
        j = end + 1;
    }
    return std::nullopt;
}

} // namespace ShellLink
