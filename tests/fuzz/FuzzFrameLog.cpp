// A game's log is written by the game and can hold anything: the file reader must give exactly
// the samples of the text in memory, never more samples than lines, and a reading whose numbers
// are positive, finite and in order.
#include "planning/FrameLog.h"

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString path = dir.filePath(QStringLiteral("Game.log"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(bytes);
    file.close();

    const QList<FrameLog::Sample> parsed = FrameLog::parse(bytes);
    if (FrameLog::samples(path) != parsed)
        __builtin_trap();
    const qsizetype lines = bytes.count('\n') + bytes.count('\r') + 1;
    if (parsed.size() > lines)
        __builtin_trap();
    for (const FrameLog::Sample& sample : parsed) {
        if (sample.frame < 0 || !sample.time.isValid())
            __builtin_trap();
    }
    if (const auto reading = FrameLog::reading(path)) {
        if (reading->sampleCount < 1 || reading->sampleCount >= parsed.size())
            __builtin_trap();
        if (!std::isfinite(reading->median) || !(reading->percentile20 > 0) || reading->percentile20 > reading->median)
            __builtin_trap();
    }
    return 0;
}
