// Unpacking and placing the game-engine archive as the set-up does it (tar through the process
// runner with its log, the temporary folder, the check of every link, the move into WineCX, the
// clean-up), next to a plain "tar -xf" of the same archive into an empty folder. What counts is the
// ratio; the goal is at most 1.2.
//
// Two archives: the one the build makes from Debian's Wine, and a full-size stand-in with as many
// files, folders and links as a real game engine carries (made once, kept in the build folder).
// Usage: BenchEngineUnpacking [runs] [archive...]

#include "BenchSupport.h"
#include "engine/EngineManager.h"

#include "support/Await.h"
#include "support/Engines.h"
#include "support/PrivateHome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

namespace fs = std::filesystem;

class BenchEngineUnpacking
{
public:
    static void unpackAndPlace(const QString& archive)
    {
        TestSupport::await(EngineManager::shared().extractForTesting(
            archive, EngineManager::wineCXFolder(), QStringLiteral("Spiele-Engine")));
    }
};

namespace {

void removeTree(const QString& path)
{
    std::error_code ec;
    fs::remove_all(path.toStdString(), ec);
}

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A game engine's shape: about 4000 files in a few hundred folders, 150 MB unpacked, libraries
// with version links beside them.
QString fullSizeArchive()
{
    const QString archive = QStringLiteral(QUILLFERN_BENCH_DIR "/winecx-full-size.tar.gz");
    if (QFileInfo::exists(archive))
        return archive;
    std::printf("making the full-size archive once (%s)…\n", qPrintable(archive));
    QTemporaryDir tree;
    const QString wine = tree.filePath(QStringLiteral("Wine Crossover 26.1.0.app/Contents/Resources/wine"));
    std::mt19937 random(1);
    std::vector<char> noise(1 << 20);
    for (char& c : noise)
        c = static_cast<char>(random());
    const QByteArray text = QByteArray("wine module text section, repeated; ").repeated(1 << 12);
    qint64 total = 0;
    for (int folder = 0; folder < 300; ++folder) {
        const QString dir = wine + QStringLiteral("/lib/wine/part%1").arg(folder);
        QDir().mkpath(dir);
        for (int i = 0; i < 13; ++i) {
            const qint64 size = 4096 + static_cast<qint64>(random() % 70000);
            QFile file(dir + QStringLiteral("/module%1.dll").arg(i));
            file.open(QIODevice::WriteOnly);
            for (qint64 written = 0; written < size;) {
                const qint64 n = std::min<qint64>(size - written, 16384);
                file.write(written % 32768 == 0 ? noise.data() + (random() % (noise.size() - n)) : text.constData(), n);
                written += n;
            }
            total += size;
        }
        QFile::link(QStringLiteral("module0.dll"), dir + QStringLiteral("/module-current.dll"));
    }
    QDir().mkpath(wine + QStringLiteral("/bin"));
    QFile bin(wine + QStringLiteral("/bin/wine"));
    bin.open(QIODevice::WriteOnly);
    bin.write("#!/bin/sh\nexit 0\n");
    std::printf("  %lld MB in 3900 files\n", static_cast<long long>(total >> 20));
    if (!run(QStringLiteral("tar"),
            {QStringLiteral("-czf"), archive, QStringLiteral("-C"), tree.path(),
                QStringLiteral("Wine Crossover 26.1.0.app")}))
        qFatal("tar could not make the full-size archive");
    return archive;
}

void measure(const QString& archive, int runs)
{
    const QString scratch = QStringLiteral(QUILLFERN_BENCH_DIR "/plain-tar");
    std::vector<double> plain;
    std::vector<double> placed;
    // One round of each first, untimed: both read the archive from the same warm cache.
    for (int round = -1; round < runs; ++round) {
        removeTree(scratch);
        QDir().mkpath(scratch);
        QElapsedTimer clock;
        clock.start();
        if (!run(QStringLiteral("/usr/bin/tar"), {QStringLiteral("-xf"), archive, QStringLiteral("-C"), scratch}))
            qFatal("plain tar failed");
        const double plainMs = clock.nsecsElapsed() / 1e6;

        removeTree(EngineManager::wineCXFolder());
        clock.restart();
        BenchEngineUnpacking::unpackAndPlace(archive);
        const double placedMs = clock.nsecsElapsed() / 1e6;
        if (!QFileInfo::exists(EngineManager::wineCXWine()))
            qFatal("the engine was not placed");
        if (round >= 0) {
            plain.push_back(plainMs);
            placed.push_back(placedMs);
        }
    }
    removeTree(scratch);
    const double p = BenchSupport::median(plain);
    const double e = BenchSupport::median(placed);
    std::printf(
        "%s (%lld KB)\n  plain tar -xf       %8.1f ms\n  unpack and place    %8.1f ms\n  ratio               %8.2f"
        "  (goal <= 1.20)\n",
        qPrintable(QFileInfo(archive).fileName()), static_cast<long long>(QFileInfo(archive).size() >> 10), p, e,
        e / p);
}

} // namespace

int main(int argc, char** argv)
{
    TestSupport::PrivateHome home;
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    int runs = 7;
    if (!arguments.isEmpty() && arguments.first().toInt() > 0)
        runs = arguments.takeFirst().toInt();
    if (arguments.isEmpty())
        arguments = QStringList {TestSupport::wineCXArchive(), fullSizeArchive()};

    QDir().mkpath(EngineManager::requireQuillfernDirectory());
    std::printf("median of %d runs each\n", runs);
    for (const QString& archive : std::as_const(arguments))
        measure(archive, runs);
    return 0;
}
