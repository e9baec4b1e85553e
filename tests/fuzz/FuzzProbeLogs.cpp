// The logs the diagnosis reads are written by games, Steam and Wine: any bytes, as a recent log of
// the logs folder and as Steam's bootstrap log, must give at most one finding per known failure,
// each with a trimmed line of at most 160 characters taken from that log.
#include "doctor/Probe.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>

#include <cstdint>

class FuzzProbeLogs
{
public:
    static void run(const QByteArray& bytes)
    {
        static QTemporaryDir dir;
        const QString logs = dir.filePath(QStringLiteral("Logs"));
        const QString steamLogs = dir.filePath(QStringLiteral("prefix/drive_c/Program Files (x86)/Steam/logs"));
        QDir().mkpath(logs);
        QDir().mkpath(steamLogs);
        if (!write(logs + QStringLiteral("/game-10.log"), bytes)
            || !write(steamLogs + QStringLiteral("/bootstrap_log.txt"), bytes))
            return;

        const QList<Probe::LogSignature> found = Probe::logSignatures(logs);
        if (found.size() > Probe::signatureCount())
            __builtin_trap();
        QSet<QString> ids;
        for (const Probe::LogSignature& signature : found) {
            if (ids.contains(signature.id) || signature.logName != QLatin1String("game-10"))
                __builtin_trap();
            ids.insert(signature.id);
            if (characters(signature.line) > 160 || signature.line.startsWith(u' ') || signature.line.startsWith(u'\t'))
                __builtin_trap();
        }
        Probe::steamUpdatePending(dir.filePath(QStringLiteral("prefix")));
    }

private:
    static bool write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        return file.write(bytes) == bytes.size();
    }

    static int characters(const QString& text)
    {
        QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
        int count = 0;
        while (boundaries.toNextBoundary() >= 0)
            ++count;
        return count;
    }
};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzProbeLogs::run(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    return 0;
}
