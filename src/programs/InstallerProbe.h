#pragma once

#include "platform/RawValue.h"

#include <QByteArrayView>
#include <QString>

// What an installer or a Windows program is, found from its bytes without running it: the
// installer technology that built it (shown to the user in error details), whether it is a .NET
// program, and whether it needs .NET Framework 4. A plain value; nothing is cached.
struct InstallerProbe {
    // The installer technology. The raw value is the text shown to the user; it is never stored.
    enum class Kind { msi, installShield, wixBurn, innoSetup, nsis, squirrel, advancedInstaller, unknown };

    Kind kind = Kind::unknown;
    // The file needs .NET Framework 4: it is a .NET program or names a .NET Framework 4 package.
    bool needsDotNetFramework = false;
    // The file is a PE image with a CLR runtime header. Always comes with needsDotNetFramework.
    bool isDotNetAssembly = false;

    bool operator==(const InstallerProbe&) const = default;

    // Classifies the file at `path`. A name ending in ".msi" (any letter case) is `msi`; any other
    // file takes the kind of the first marker of the kind table it holds anywhere, as UTF-8 or as
    // UTF-16LE text, else `unknown`. A file that cannot be read (missing, no permission, not a
    // regular file) gives the kind its name alone gives, with both flags false.
    // The whole file is scanned in bounded chunks, so this takes a while for a large installer:
    // run it off the main thread. Any thread; never throws.
    static InstallerProbe inspect(const QString& path);

    // inspect(path).isDotNetAssembly, from the PE headers alone (a few hundred bytes). Any thread.
    static bool isDotNetProgram(const QString& path);

    // Whether `data` (a file from its first byte) is a PE image whose CLR runtime header (data
    // directory 14) has a non-zero address and a non-zero size. Every offset is checked against
    // the size before it is read.
    static bool hasCLRHeader(QByteArrayView data);

    // The unsigned little-endian 16-bit value at `offset` of `data`; 0 when the two bytes do not
    // both lie inside it.
    static quint16 u16(QByteArrayView data, qint64 offset);
};

template <> struct RawValues<InstallerProbe::Kind> {
    static constexpr std::array cases = {
        std::pair {InstallerProbe::Kind::msi, "Windows Installer (MSI)"},
        std::pair {InstallerProbe::Kind::installShield, "InstallShield"},
        std::pair {InstallerProbe::Kind::wixBurn, "WiX-Bundle"},
        std::pair {InstallerProbe::Kind::innoSetup, "Inno Setup"},
        std::pair {InstallerProbe::Kind::nsis, "NSIS"},
        std::pair {InstallerProbe::Kind::squirrel, "Squirrel"},
        std::pair {InstallerProbe::Kind::advancedInstaller, "Advanced Installer"},
        std::pair {InstallerProbe::Kind::unknown, "unbekannt"},
    };
};
