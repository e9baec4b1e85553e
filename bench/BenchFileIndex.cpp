// The file index of a game folder next to "find" over the same folder, in one run. What counts is
// the ratio; the goal is at most 1.5. The tree has exactly 40,000 entries (the index's limit): 20
// folders of 20 folders of 98 files each, and 380 files at the top.
// Usage: BenchFileIndex [runs]

#include "BenchSupport.h"
#include "steam/FileIndex.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

int makeTree(const QString& root)
{
    int entries = 0;
    for (int top = 0; top < 380; ++top, ++entries)
        BenchSupport::touch(root + QStringLiteral("/readme_%1.txt").arg(top));
    for (int a = 0; a < 20; ++a) {
        ++entries;
        for (int b = 0; b < 20; ++b, ++entries) {
            const QString folder = root + QStringLiteral("/Area%1/Level%2").arg(a).arg(b);
            QDir().mkpath(folder);
            for (int file = 0; file < 98; ++file, ++entries)
                BenchSupport::touch(folder + QStringLiteral("/Asset_%1_%2_%3.uasset").arg(a).arg(b).arg(file));
        }
    }
    return entries;
}

double timeIndex(const QString& root, qsizetype* items)
{
    QElapsedTimer clock;
    clock.start();
    const FileIndex index(root);
    const double ms = clock.nsecsElapsed() / 1e6;
    *items = index.byName().size() + index.directories().size();
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 9;
    QTemporaryDir dir;
    const int entries = makeTree(dir.path());

    std::vector<double> find;
    std::vector<double> index;
    qsizetype items = 0;
    // One untimed round of each first, so that both read a warm cache.
    for (int round = -1; round < runs; ++round) {
        const double f = BenchSupport::timeFind({dir.path()});
        const double i = timeIndex(dir.path(), &items);
        if (round >= 0) {
            find.push_back(f);
            index.push_back(i);
        }
    }
    const double f = BenchSupport::median(find);
    const double i = BenchSupport::median(index);
    std::printf("%d entries, %lld indexed, median of %d runs each\n  find            %8.1f ms\n"
                "  FileIndex       %8.1f ms\n  ratio           %8.2f  (goal <= 1.50)\n",
        entries, static_cast<long long>(items), runs, f, i, i / f);
    return 0;
}
