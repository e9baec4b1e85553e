// Every file of a game folder may be inspected as an executable: any bytes must give no findings
// or findings that name only known graphics libraries written in the bytes, and the text search
// must report exactly the names the bytes hold.
#include "steam/PEInspector.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

namespace {

QByteArray lowered(QByteArray bytes)
{
    for (char& c : bytes) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return bytes;
}

QByteArray utf16(const QByteArray& ascii)
{
    QByteArray wide;
    for (char c : ascii) {
        wide.append(c);
        wide.append('\0');
    }
    return wide;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.exe"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();

    const auto findings = PEInspector::inspect(path);
    if (!findings)
        return 0;
    if (size < 513)
        __builtin_trap();
    const QByteArray text = lowered(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (const QString& name : findings->imports) {
        if (!PEInspector::graphicsLibraries().contains(name) || !text.contains(name.toLatin1()))
            __builtin_trap();
    }
    // Inputs are far below the 192 MiB window: every name written anywhere must be found, and
    // nothing else.
    for (const QString& name : PEInspector::graphicsLibraries()) {
        const QByteArray ascii = name.toLatin1();
        const bool written = text.contains(ascii) || text.contains(utf16(ascii));
        if (written != findings->mentioned.contains(name))
            __builtin_trap();
    }
    for (const QString& name : findings->mentioned) {
        if (!PEInspector::graphicsLibraries().contains(name))
            __builtin_trap();
    }
    return 0;
}
