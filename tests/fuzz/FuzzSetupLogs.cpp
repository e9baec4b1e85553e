// Setup logs and Wine logs are written by the programs that failed: any bytes, as a setup log in
// the Temp folder and as the Wine log, must give a German message and one of the three guides.
#include "programs/InstallerDiagnosis.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QFile file(dir.filePath(QStringLiteral("MSI1f2e3.LOG")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(bytes);
    file.close();

    const QString wineLog = InstallerDiagnosis::decode(bytes);
    const QDateTime since = QDateTime::fromSecsSinceEpoch(0);
    InstallerProbe probe;
    for (const bool hasDotNet : {false, true}) {
        const InstallerDiagnosis diagnosis
            = InstallerDiagnosis::examine(static_cast<qint32>(size), wineLog, dir.path(), since, probe, hasDotNet);
        static const QStringList guides {
            QStringLiteral("windows-dotnet"), QStringLiteral("windows-treiber"), QStringLiteral("installer-fehler")};
        if (diagnosis.message.isEmpty() || !diagnosis.guideID || !guides.contains(*diagnosis.guideID))
            __builtin_trap();
        if (hasDotNet && diagnosis.remedy == InstallerDiagnosis::Remedy::installDotNet)
            __builtin_trap();
        if (diagnosis.evidence.size() > 8)
            __builtin_trap();
    }
    return 0;
}
