// The games page's grid with a large library: what the main thread spends on the grid itself when
// the list arrives and at each scroll step, at 200 and at 2,000 games (or the counts given).
//
// The grid stands alone in a scrolling frame of the window's size, under the offscreen platform,
// with artwork off. Three figures per count, each the median of its runs:
//   - the list arriving at a shown grid (its first tiles are built);
//   - a scroll step of one pixel within rows whose tiles are built already: only the grid's own
//     pass over its list, which should not grow with the library;
//   - a scroll step of one row into rows not built yet: that pass and the tiles of one row.
// The scroll steps time the grid's scheduled pass alone, not the paint that follows.
//
//   cmake --build build --target BenchGameGrid
//   build/bench/BenchGameGrid [--games 200,2000] [--runs 200]

#include "BenchSupport.h"

#include "app/AppWindow.h"
#include "platform/ReduceMotion.h"
#include "remote/Consent.h"
#include "support/PrivateHome.h"
#include "ui/design/DesignSystem.h"
#include "ui/screens/library/GameTile.h"
#include "ui/screens/library/LibraryScreen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>

#include <cstdio>
#include <vector>

namespace {

QList<SteamGame> library(int count)
{
    QList<SteamGame> games;
    games.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("Spiel %1").arg(i, 5, 10, QLatin1Char('0'));
        games.append({QString::number(100000 + i), name, QStringLiteral("/nonexistent/") + name});
    }
    return games;
}

// Milliseconds of the grid's pass that a scroll to `value` schedules.
double scrollStep(QScrollBar* bar, GameGrid* grid, int value)
{
    bar->setValue(value);
    QElapsedTimer clock;
    clock.start();
    QCoreApplication::sendPostedEvents(grid, QEvent::MetaCall);
    const double ms = clock.nsecsElapsed() / 1e6;
    // The paint and whatever else the scroll posted, outside the measure.
    QCoreApplication::processEvents();
    return ms;
}

void measure(int count, int runs)
{
    const QList<SteamGame> games = library(count);
    std::vector<double> arriving;
    std::vector<double> within;
    std::vector<double> intoNewRows;
    int built = 0;
    for (int run = 0; run < std::max(1, runs / 20); ++run) {
        QScrollArea area;
        area.setWidgetResizable(true);
        auto* grid = new GameGrid;
        area.setWidget(grid);
        area.resize(AppWindow::defaultSize);
        area.show();
        QCoreApplication::processEvents();

        QElapsedTimer clock;
        clock.start();
        grid->setGames(games, std::nullopt, false);
        arriving.push_back(clock.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents();

        QScrollBar* bar = area.verticalScrollBar();
        const int pitch = GameTile::heightFor(int(GameGrid::columnWidth(grid->width()))) + GameGrid::rowSpacing;
        for (int step = 0; step < 20; ++step) {
            within.push_back(scrollStep(bar, grid, (step % 2) + 1));
            intoNewRows.push_back(scrollStep(bar, grid, std::min(bar->maximum(), (step + 1) * pitch)));
        }
        built = int(grid->tiles().size());
    }
    std::printf("  %5d games: list arrives %7.3f ms, scroll step within built rows %7.3f ms, "
                "scroll step into a new row %7.3f ms (%d tiles built at the end)\n",
        count, BenchSupport::median(arriving), BenchSupport::median(within), BenchSupport::median(intoNewRows), built);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestSupport::PrivateHome home;
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = BenchSupport::optionValue(args, QStringLiteral("--runs"), 200);
    QList<int> counts;
    for (const QString& text :
        BenchSupport::optionText(args, QStringLiteral("--games"), QStringLiteral("200,2000")).split(u','))
        counts.append(text.toInt());
    DesignSystem::install();
    ReduceMotion::setForTesting(true);
    Consent::shared().setGameArtworkEnabled(false);

    std::printf("BenchGameGrid: %s platform, %dx%d frame, medians of %d steps\n",
        qPrintable(QGuiApplication::platformName()), AppWindow::defaultSize.width(), AppWindow::defaultSize.height(),
        std::max(1, runs / 20) * 20);
    for (int count : counts)
        measure(count, runs);
    return 0;
}
