// Reading a play session's Unreal log as the measurements store does (the frame-rate reading of the
// whole file), next to "wc -l" over the same file. What counts is the ratio; the goal is at
// most 3.
//
// The log is a generated stand-in of 200 MiB (made once, kept in the build folder): lines of an
// Unreal game at 60 frames per second with Windows line ends, most of them sample lines, some
// long, some without a time stamp.
// Usage: BenchFrameLog [runs] [log...]

#include "BenchSupport.h"
#include "planning/FrameLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <vector>

namespace {

QString generatedLog()
{
    const QString path = QStringLiteral(QUILLFERN_BENCH_DIR "/session-200MiB.log");
    constexpr qint64 size = qint64(200) << 20;
    if (QFileInfo(path).size() >= size)
        return path;
    std::printf("making the 200 MiB log once (%s)…\n", qPrintable(path));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    std::mt19937 random(1);
    const QByteArray messages[] = {
        "LogRHI: Display: Frame statistics",
        "LogNet: Verbose: UNetConnection::Tick: ready",
        "LogStreaming: Display: Flushing async loaders.",
        "LogAudioMixer: Display: Audio Buffer Underrun detected.",
        "LogD3D12RHI: Warning: Resource barrier for a texture that is already in the requested state; "
        "this happens when the same resource is bound twice in one draw call and costs a little time",
    };
    QDateTime moment(QDate(2024, 5, 1), QTime(18, 0), Qt::LocalTime);
    qint64 frame = 0;
    QByteArray chunk;
    qint64 written = 0;
    while (written < size) {
        chunk.clear();
        for (int i = 0; i < 4096; ++i) {
            moment = moment.addMSecs(14 + qint64(random() % 6));
            ++frame;
            const QByteArray& message = messages[random() % 5];
            if (random() % 20 == 0) {
                chunk += message + "\r\n"; // a line without a stamp
                continue;
            }
            chunk += '[' + moment.toString(QStringLiteral("yyyy.MM.dd-HH.mm.ss:zzz")).toLatin1() + "]["
                + QByteArray::number(frame % 1000).rightJustified(3, ' ') + ']' + message + "\r\n";
        }
        file.write(chunk);
        written += chunk.size();
    }
    return path;
}

void measure(const QString& log, int runs)
{
    std::vector<double> counting;
    std::vector<double> reading;
    std::optional<FrameLog::Reading> result;
    // One round of each first, untimed: both read the file from the same warm cache.
    for (int round = -1; round < runs; ++round) {
        QElapsedTimer clock;
        clock.start();
        QProcess wc;
        wc.setStandardOutputFile(QProcess::nullDevice());
        wc.start(QStringLiteral("wc"), {QStringLiteral("-l"), log});
        if (!wc.waitForFinished(-1) || wc.exitCode() != 0)
            qFatal("wc failed");
        const double wcMs = double(clock.nsecsElapsed()) / 1e6;

        clock.restart();
        result = FrameLog::reading(log);
        const double readMs = double(clock.nsecsElapsed()) / 1e6;
        if (round >= 0) {
            counting.push_back(wcMs);
            reading.push_back(readMs);
        }
    }
    const double w = BenchSupport::median(counting);
    const double r = BenchSupport::median(reading);
    std::printf("%s (%lld MiB)\n  wc -l               %8.1f ms\n  frame-rate reading  %8.1f ms\n  ratio               "
                "%8.2f  (goal <= 3.00)\n",
        qPrintable(QFileInfo(log).fileName()), static_cast<long long>(QFileInfo(log).size() >> 20), w, r,
        w > 0 ? r / w : 0);
    if (result)
        std::printf("  reading: median %.1f, 20th percentile %.1f, %d rates\n", result->median, result->percentile20,
            result->sampleCount);
    else
        std::printf("  reading: none\n");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    int runs = 7;
    if (!arguments.isEmpty() && arguments.first().toInt() > 0)
        runs = arguments.takeFirst().toInt();
    if (arguments.isEmpty())
        arguments = QStringList {generatedLog()};
    std::printf("median of %d runs each\n", runs);
    for (const QString& log : std::as_const(arguments))
        measure(log, runs);
    return 0;
}
