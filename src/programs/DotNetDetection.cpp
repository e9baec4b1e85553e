#include "programs/DotNetDetection.h"

#include "engine/EngineManager.h"
#include "platform/OutsideFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <limits>

namespace {

// A prefix's system.reg is tens of megabytes at most; far more is no registry Wine wrote.
constexpr qint64 kRegistryBudget = 256LL * 1024 * 1024;

constexpr int releaseSearchLines = 40;

QSet<QString>& readyPrefixes()
{
    static QSet<QString> prefixes;
    return prefixes;
}

// One thread for reading the prefix's files, so that the answers come in the order they were
// asked for: the first caller of a .NET set-up hears first and leads it, a later one joins it.
// Never destroyed, so no read can outlive its pool at exit.
QThreadPool& detectionWorker()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

QString prefixKey(const QString& prefix)
{
    return QDir::cleanPath(prefix);
}

// Digits only, no sign or blanks; nothing when empty or beyond 63 bits.
std::optional<qint64> parseHex(QStringView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : digits) {
        const int digit = QStringView(u"0123456789abcdef").indexOf(c.toLower());
        if (digit < 0 || c.unicode() > 0x7F)
            return std::nullopt;
        if (value > (std::numeric_limits<qint64>::max() >> 4))
            return std::nullopt;
        value = (value << 4) | digit;
    }
    return value;
}

} // namespace

namespace DotNetDetection {

void markReady(const QString& prefix)
{
    readyPrefixes().insert(prefixKey(prefix));
}

bool isMarkedReady(const QString& prefix)
{
    return readyPrefixes().contains(prefixKey(prefix));
}

QCoro::Task<bool> hasDotNetFramework(QString prefix)
{
    if (isMarkedReady(prefix))
        co_return true;
    QFuture<bool> reading = QtConcurrent::run(&detectionWorker(), [prefix] { return hasDotNetFiles(prefix); });
    co_return co_await reading;
}

bool hasDotNetFiles(const QString& prefix)
{
    if (!hasNativeMscoree(prefix))
        return false;
    const std::optional<qint64> release = dotNetRelease(prefix);
    return release && *release >= minimumRelease;
}

bool hasNativeMscoree(const QString& prefix)
{
    QFile file(prefix + QStringLiteral("/drive_c/windows/system32/mscoree.dll"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(256);
    if (head.isEmpty())
        return false;
    // Wine marks the DLLs it puts into a prefix in place of Windows' own.
    return !head.contains("Wine builtin DLL") && !head.contains("Wine placeholder DLL");
}

std::optional<qint64> dotNetRelease(const QString& prefix)
{
    const std::optional<QString> read
        = OutsideFile::wholeText(prefix + QStringLiteral("/system.reg"), kRegistryBudget, OutsideFile::Links::follow);
    if (!read)
        return std::nullopt;
    const QString& text = *read;

    // Key names stand in system.reg with doubled backslashes. The closing bracket keeps subkeys
    // such as "…\\Full\\1033" from matching.
    static const QString header = QStringLiteral("[Software\\\\Microsoft\\\\NET Framework Setup\\\\NDP\\\\v4\\\\Full]");
    const qsizetype at = text.indexOf(header, 0, Qt::CaseInsensitive);
    if (at < 0)
        return std::nullopt;

    static const QString release = QStringLiteral("\"Release\"=dword:");
    int looked = 0;
    qsizetype start = at + header.size();
    while (looked < releaseSearchLines && start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        const QStringView line = QStringView(text).sliced(start, end - start);
        start = end + 1;
        if (line.isEmpty())
            continue;
        ++looked;
        if (line.startsWith(QLatin1Char('[')))
            return std::nullopt;
        if (line.startsWith(release))
            return parseHex(line.sliced(release.size()));
    }
    return std::nullopt;
}

QCoro::Task<std::optional<qint64>> queryDotNetRelease(ProcessRunner::Environment environment, double limitSeconds)
{
    QStringList arguments {QStringLiteral("reg"), QStringLiteral("query"),
        QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full"), QStringLiteral("/v"),
        QStringLiteral("Release")};
    const QString output = co_await wineOutput(std::move(arguments), std::move(environment), limitSeconds);
    static const QRegularExpression number(QStringLiteral("0x([0-9a-fA-F]+)"));
    const QRegularExpressionMatch match = number.match(output);
    if (!match.hasMatch())
        co_return std::nullopt;
    co_return parseHex(match.capturedView(1));
}

QCoro::Task<QString> wineOutput(QStringList arguments, ProcessRunner::Environment environment, double limitSeconds)
{
    QString wine;
    try {
        wine = EngineManager::wineCXWine();
    } catch (const std::exception&) {
        co_return QString(); // no data root, so no engine
    }
    std::optional<ProcessRunner::Environment> exactEnvironment = std::move(environment);
    std::optional<double> timeout = limitSeconds;
    try {
        const ProcessRunner::Output result
            = co_await ProcessRunner::output(wine, std::move(arguments), std::move(exactEnvironment), timeout);
        co_return QString::fromUtf8(result.standardOutput);
    } catch (const std::exception&) {
        // Wine did not start, or it hung and was stopped.
        co_return QString();
    }
}

} // namespace DotNetDetection
