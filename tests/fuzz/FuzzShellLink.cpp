// Shortcut files lie in a prefix that Windows programs write: any bytes must give a target that
// is a drive-letter path ending in .exe, or nothing.
#include "engine/ShellLink.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.lnk"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();
    if (const auto target = ShellLink::target(path)) {
        if (target->size() < 3 || target->at(1) != QLatin1Char(':') || !target->endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
            __builtin_trap();
    }
    return 0;
}
