// system.reg and mscoree.dll are written by Wine and by any Windows program in the prefix: any
// bytes must give a release that the file holds in hexadecimal, or none, and never a crash.
#include "programs/DotNetDetection.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir prefix;
    static const bool folders = QDir(prefix.path()).mkpath(QStringLiteral("drive_c/windows/system32"));
    if (!folders)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const QString& name : {QStringLiteral("system.reg"), QStringLiteral("drive_c/windows/system32/mscoree.dll")}) {
        QFile file(prefix.filePath(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(bytes);
    }

    if (const auto release = DotNetDetection::dotNetRelease(prefix.path())) {
        if (*release < 0 || !bytes.toLower().contains(QByteArray::number(*release, 16)))
            __builtin_trap();
    }
    DotNetDetection::hasNativeMscoree(prefix.path());
    return 0;
}
