#include "engine/WineProcessQuery.h"

#include "platform/SystemTools.h"
#include "platform/Timing.h"
#include "platform/ToolPool.h"
#include "platform/ToolRun.h"

#include <QCoro/QCoroFuture>
#include <QFile>

#include <chrono>
#include <cstdlib>
#include <limits>
#include <optional>

#include <sys/stat.h>

namespace {

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x0A: // line feed
    case 0x0B: // vertical tab
    case 0x0C: // form feed
    case 0x0D: // carriage return
    case 0x85: // next line
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return false;
    }
}

// The lines of `text`; every line-break character separates, empty lines are dropped.
QList<QStringView> nonEmptyLines(QStringView text)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isLineBreak(text[i])) {
            if (i > start)
                lines.append(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

// The whole text as a decimal 32-bit number: an optional sign and at least one digit, nothing else.
std::optional<qint32> decimalInt32(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        if (value > qint64(std::numeric_limits<qint32>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(value);
}

// A tool's standard output as text; the empty text when it could not be started or was cut off.
// The exit status is not looked at.
QString output(const QString& executable, const QStringList& arguments, std::chrono::milliseconds limit)
{
    const std::optional<ToolRun::Ended> ended = ToolRun::run(executable, arguments, limit);
    return ended ? QString::fromUtf8(ended->standardOutput) : QString();
}

// Resolves symbolic links the way `lsof` reports paths; the path as given when that fails.
QString resolvedPath(const QString& path)
{
    char* resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!resolved)
        return path;
    const QString result = QFile::decodeName(resolved);
    std::free(resolved);
    return result;
}

QSet<qint32> query(const QString& pgrep, const QString& lsof, const QString& pattern, const QString& prefix,
    std::chrono::milliseconds limit)
{
    // "--" keeps a pattern that begins with "-" from being read as an option of pgrep.
    const QString candidates = output(pgrep, {QStringLiteral("-f"), QStringLiteral("--"), pattern}, limit);
    QStringList ids;
    for (const QStringView line : nonEmptyLines(candidates)) {
        if (const auto id = decimalInt32(line))
            ids.append(QString::number(*id));
    }
    if (ids.isEmpty())
        return {};
    const QString files = output(
        lsof, {QStringLiteral("-a"), QStringLiteral("-p"), ids.join(QLatin1Char(',')), QStringLiteral("-Fpn")}, limit);
    return WineProcessQuery::idsIn(files, resolvedPath(prefix), WineProcessQuery::serverFolderName(prefix));
}

} // namespace

namespace WineProcessQuery {

QCoro::Task<QSet<qint32>> ids(QString pattern, QString prefix)
{
    // A named future: g++ 12 destroys a temporary in a co_await operand twice.
    QFuture<QSet<qint32>> found = ToolPool::run([pattern, prefix] { return idsNow(pattern, prefix); });
    co_return co_await found;
}

QSet<qint32> idsNow(const QString& pattern, const QString& prefix)
{
    const QString pgrep = SystemTools::path(QStringLiteral("pgrep"));
    const QString lsof = SystemTools::path(QStringLiteral("lsof"));
    return query(pgrep, lsof, pattern, prefix, Timing::cutOff(toolTimeLimit));
}

QSet<qint32> idsIn(const QString& lsofOutput, const QString& prefixPath, const QString& serverFolder)
{
    const QString serverComponent = QLatin1Char('/') + serverFolder;
    const auto inServerFolder = [&](QStringView name) {
        if (serverFolder.isEmpty())
            return false;
        for (qsizetype at = name.indexOf(serverComponent); at >= 0; at = name.indexOf(serverComponent, at + 1)) {
            const qsizetype end = at + serverComponent.size();
            if (end == name.size() || name[end] == u'/')
                return true;
        }
        return false;
    };
    QSet<qint32> result;
    std::optional<qint32> current;
    for (const QStringView line : nonEmptyLines(lsofOutput)) {
        const QStringView rest = line.sliced(1);
        if (line.front() == u'p') {
            current = decimalInt32(rest);
        } else if (line.front() == u'n' && current) {
            if (rest == prefixPath
                || (rest.size() > prefixPath.size() && rest.startsWith(prefixPath) && rest[prefixPath.size()] == u'/')
                || inServerFolder(rest))
                result.insert(*current);
        }
    }
    return result;
}

QString serverFolderName(const QString& prefix)
{
    struct stat info {};
    if (prefix.isEmpty() || ::stat(QFile::encodeName(prefix).constData(), &info) != 0)
        return {};
    return QStringLiteral("server-%1-%2")
        .arg(QString::number(qulonglong(info.st_dev), 16), QString::number(qulonglong(info.st_ino), 16));
}

} // namespace WineProcessQuery
