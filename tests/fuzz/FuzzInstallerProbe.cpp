// Installers come from anywhere: any bytes must be probed without reading outside the file, and the
// probe of the file (read in chunks, the PE headers read by offset) must agree with the same test
// over the bytes in memory.
#include "programs/InstallerProbe.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("setup.exe"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();

    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const InstallerProbe probe = InstallerProbe::inspect(path);
    if (probe.isDotNetAssembly != InstallerProbe::hasCLRHeader(bytes))
        __builtin_trap();
    if (probe.isDotNetAssembly && !probe.needsDotNetFramework)
        __builtin_trap();
    // The same markers searched naively over the bytes in memory.
    using Kind = InstallerProbe::Kind;
    static const std::pair<const char*, Kind> kinds[]
        = {{"InstallShield", Kind::installShield}, {"WixBundleManifest", Kind::wixBurn}, {"WixBundle", Kind::wixBurn},
            {"Inno Setup", Kind::innoSetup}, {"Nullsoft", Kind::nsis}, {"NSIS Error", Kind::nsis},
            {"Squirrel", Kind::squirrel}, {"Advanced Installer", Kind::advancedInstaller}};
    static const char* const dotNet[] = {"NDP4", "NDP461", "NDP472", "NDP48", "ndp48", "dotNetFx4",
        ".NETFramework,Version=v4", "NET Framework 4", "NET Framework Setup\\NDP"};
    const auto holds = [&bytes](const char* marker) {
        QByteArray wide;
        for (const char* c = marker; *c; ++c)
            wide.append(*c).append('\0');
        return bytes.contains(QByteArrayView(marker)) || bytes.contains(QByteArrayView(wide));
    };
    Kind kind = Kind::unknown;
    for (const auto& [marker, markerKind] : kinds) {
        if (holds(marker)) {
            kind = markerKind;
            break;
        }
    }
    bool needs = probe.isDotNetAssembly;
    for (const char* marker : dotNet)
        needs = needs || holds(marker);
    if (probe.kind != kind || probe.needsDotNetFramework != needs)
        __builtin_trap();
    return 0;
}
