#pragma once

#include <QSet>
#include <QString>

#include <optional>

// Reads just enough of a Windows executable or DLL to tell which graphics libraries it uses: its
// import table and the library names written anywhere in its first 192 MiB. The file is outside
// input (anything a game folder holds): it is opened read-only, never loaded or run, read in small
// pieces at offsets computed in 64-bit arithmetic and checked against the file size, and anything
// malformed ends the inspection quietly. Memory stays near one 8 MiB chunk however large the file.
//
// Reads the disk: call it off the main thread. Inspections may run at the same time on several
// threads; each opens its own file.
namespace PEInspector {

struct Findings {
    // Members of graphicsLibraries() that the import table names, lower-cased.
    QSet<QString> imports;
    // Members of graphicsLibraries() whose name occurs as text (ASCII or UTF-16LE, any letter
    // case, as a plain substring) in the first 192 MiB of the file, imported or not.
    QSet<QString> mentioned;
    // A PE32+ image.
    bool is64Bit = true;

    bool operator==(const Findings&) const = default;
};

// The 19 lower-case DLL names that are ever reported ("d3d11.dll", "vulkan-1.dll", …).
const QSet<QString>& graphicsLibraries();

// Absent when the file cannot be opened, is not a regular file, is smaller than 513 bytes or has
// no plausible PE header (signature, PE32 or PE32+ magic, 1 to 96 sections). Failures further in
// only end or skip a step of the import or text walk and keep what was found.
std::optional<Findings> inspect(const QString& path);

} // namespace PEInspector
