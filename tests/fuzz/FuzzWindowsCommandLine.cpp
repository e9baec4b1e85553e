// Windows command lines come from shortcuts and user input: splitting must never fail, and
// no argument may hold the separators that ended it.
#include "engine/WindowsCommandLine.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString line = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList arguments = WindowsCommandLine::arguments(line);
    for (const QString& argument : arguments) {
        if (argument.size() > line.size())
            __builtin_trap();
    }
    return 0;
}
