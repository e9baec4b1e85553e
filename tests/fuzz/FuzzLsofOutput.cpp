// lsof's field output lists every open file of the machine, names chosen by any program: the
// parser must never answer more processes than the output names.
#include "engine/WineProcessQuery.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString output = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QSet<qint32> ids = WineProcessQuery::idsIn(output, QStringLiteral("/home/u/.local/share/Quillfern/Bottles/SteamGames"));
    // Every id comes from a process line of its own.
    // Lines end at any of the Unicode line breaks, as lsof's reader splits them.
    qsizetype processLines = 0;
    bool lineStart = true;
    for (const QChar c : output) {
        if (lineStart && c == QLatin1Char('p'))
            ++processLines;
        const char16_t u = c.unicode();
        lineStart = (u >= 0x0a && u <= 0x0d) || u == 0x85 || u == 0x2028 || u == 0x2029;
    }
    if (ids.size() > processLines)
        __builtin_trap();
    return 0;
}
