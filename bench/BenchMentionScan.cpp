// The text search of the PE inspection over a 192 MiB executable next to "grep -c -F -i" for the
// same library names over the same file, in one run. What counts is the ratio of the throughputs;
// the goal is at least 0.5. The file names none of the libraries, so every name is searched to the
// end (the slowest case), but it holds other library names in ASCII and UTF-16 as real
// executables do.
// Usage: BenchMentionScan [runs]

#include "BenchSupport.h"
#include "steam/PEInspector.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr qint64 kFileBytes = 192LL * 1024 * 1024;

void put16(QByteArray& bytes, qsizetype at, quint16 value)
{
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char(value >> 8);
}

void put32(QByteArray& bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

// A PE32+ header with one section and no import table.
QByteArray header()
{
    QByteArray bytes(1024, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    put32(bytes, 60, 64);
    bytes.replace(64, 4, QByteArray("PE\0\0", 4));
    put16(bytes, 70, 1);
    put16(bytes, 84, 240);
    put16(bytes, 88, 0x20B);
    put32(bytes, 328 + 8, 0x1000);
    put32(bytes, 328 + 12, 0x1000);
    put32(bytes, 328 + 16, 0x200);
    put32(bytes, 328 + 20, 0x200);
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

void makeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(header());
    std::mt19937 random(7);
    const QList<QByteArray> others {"KERNEL32.dll", "user32.dll", utf16("ADVAPI32.DLL"), "MSVCP140.dll",
        utf16("Shell32.dll"), "ws2_32.dll", "Game.Core.dll", "Localization.English.txt"};
    QByteArray block(1 << 20, '\0');
    while (file.size() < kFileBytes) {
        for (char& c : block)
            c = char(random());
        // Some text every 4 KiB, as string tables and resources hold.
        for (qsizetype at = 0; at + 64 < block.size(); at += 4096) {
            const QByteArray& text = others.at(qsizetype(random() % quint32(others.size())));
            block.replace(at, text.size(), text);
        }
        file.write(block.left(std::min<qint64>(block.size(), kFileBytes - file.size())));
    }
}

double timeGrep(const QString& path)
{
    QStringList arguments {QStringLiteral("-c"), QStringLiteral("-F"), QStringLiteral("-i")};
    QStringList names = PEInspector::graphicsLibraries().values();
    names.sort();
    for (const QString& name : names)
        arguments << QStringLiteral("-e") << name;
    arguments << path;
    QProcess grep;
    grep.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    grep.start(QStringLiteral("grep"), arguments);
    if (!grep.waitForFinished(-1) || grep.exitCode() > 1)
        qFatal("grep failed");
    return clock.nsecsElapsed() / 1e6;
}

double timeScan(const QString& path)
{
    QElapsedTimer clock;
    clock.start();
    const auto findings = PEInspector::inspect(path);
    const double ms = clock.nsecsElapsed() / 1e6;
    if (!findings || !findings->mentioned.isEmpty())
        qFatal("the stand-in executable was not read as intended");
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 5;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Game-Win64-Shipping.exe"));
    makeFile(path);

    std::vector<double> grep;
    std::vector<double> scan;
    // One untimed round of each first, so that both read the file from a warm cache.
    for (int round = -1; round < runs; ++round) {
        const double g = timeGrep(path);
        const double s = timeScan(path);
        if (round >= 0) {
            grep.push_back(g);
            scan.push_back(s);
        }
    }
    const double mib = kFileBytes / 1048576.0;
    const double g = mib / (BenchSupport::median(grep) / 1000.0);
    const double s = mib / (BenchSupport::median(scan) / 1000.0);
    std::printf("192 MiB, 19 names, median of %d runs each\n  grep -c -F -i   %8.0f MiB/s\n"
                "  mention scan    %8.0f MiB/s (ASCII and UTF-16)\n  ratio           %8.2f  (goal >= 0.50)\n",
        runs, g, s, s / g);
    return 0;
}
