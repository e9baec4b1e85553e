/*
 * Drives the games page, its banner, its tiles and its grid with small made-up Steam libraries and
 * compares what they show with what the stores hold. A test first writes manifests, play history
 * or measurements, then lets readGames() scan them, then builds a page and acts on it by clicks,
 * hover events or accessible presses. Launches and Steam actions are replaced through ModelWiring,
 * and a Gate keeps one running for as long as the busy state is looked at. Games, consents and
 * measurements sit in shared objects, so init() has to empty them before each test. Artwork comes
 * from a local HTTPS server whose address is set once, before the first test.
 */
#include "app/AppFixture.h"
#include "remote/HttpsFixture.h"

#include "app/MainWindow.h"
#include "planning/BenchmarkStore.h"
#include "planning/PlayMeasurement.h"
#include "platform/Paths.h"
#include "platform/ReduceMotion.h"
#include "remote/AppInfo.h"
#include "steam/ArtworkStore.h"
#include "steam/SteamApp.h"
#include "support/Files.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "ui/design/DesignButton.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/EmptyStateView.h"
#include "ui/design/Spinner.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextField.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"
#include "ui/screens/library/FeaturedGame.h"
#include "ui/screens/library/GameArtworkView.h"
#include "ui/screens/library/GameTile.h"
#include "ui/screens/library/LibraryScreen.h"
#include "ui/screens/library/PlayButton.h"
#include "ui/screens/library/SearchField.h"
#include "ui/screens/library/SponsorCard.h"

#include <QAccessible>
#include <QBuffer>
#include <QEnterEvent>
#include <QJsonArray>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QUuid>

#include <algorithm>
#include <cmath>

using Reply = TestSupport::TestServer::Reply;

namespace {

// The eight games of the fixture, in the order the library scan lists them (by name). One of them
// has a stored fingerprint, one was measured, and the play history names the one played last.
struct FixtureGame {
    // The app id is text throughout, since it becomes part of file names, settings keys and web
    // paths.
    const char* appID;
    const char* name;
};
// Tests address the games by their index here, so a new entry in the middle would shift what
// id(2), id(4) and id(5) stand for. The names must keep ascending, so that this order is the order
// of the scan.
constexpr FixtureGame kGames[] = {
    {"1001", "Astral Drift"},
    {"1002", "Beacon Fall"},
    {"1003", "Cinder Road"}, // measured
    {"1004", "Deep Lantern"},
    {"1005", "Ember Tide"}, // fingerprinted: Unreal 5, DirectX 12, DLSS
    {"1006", "Frost Harbor"}, // played last
    {"1007", "Glass Orchard"},
    {"1008", "Hollow Pines"},
};

// Takes an index into kGames, 0 to 7; nothing here checks the range.
QString id(int index)
{
    return QString::fromLatin1(kGames[index].appID);
}

// Keeps order and duplicates, so comparing the result checks the order of the games along with
// their names.
QStringList names(const QList<SteamGame>& games)
{
    QStringList result;
    for (const SteamGame& game : games)
        result.append(game.name);
    return result;
}

// Reads the game a tile holds and not its caption, so it still tells which game is where if the
// label is shortened.
QStringList tileNames(const QList<GameTile*>& tiles)
{
    QStringList result;
    for (const GameTile* tile : tiles)
        result.append(tile->game().name);
    return result;
}

// The start time in seconds since 1970, under a key such as "history.1001.last". The largest value
// decides which game the banner shows.
void setLastStart(const QString& appID, double seconds)
{
    Defaults::shared().setReal(QStringLiteral("history.") + appID + QStringLiteral(".last"), seconds);
}

// The hours played so far, with fractions; rounding is left to the banner.
void setHours(const QString& appID, double hours)
{
    Defaults::shared().setReal(QStringLiteral("history.") + appID + QStringLiteral(".hours"), hours);
}

// Measured plays of one configuration per entry (median, sessions), written as the store keeps
// them and read back.
void measure(const QList<std::pair<QString, double>>& medians)
{
    // The file is written whole, so a call replaces the measurements of the call before. A test
    // that wants to keep one has to list it again.
    QJsonArray array;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Gives each entry its own date and its own configuration key: the first ends in "proven|1"
    // and is a day old, the second in "proven|2" and is two days old. Two medians of the same game
    // therefore stay two configurations.
    int n = 0;
    for (const auto& [appID, median] : medians)
        array.append(PlayMeasurement {QUuid::createUuid(), appID, now.addDays(-(++n)),
            QStringLiteral("d3d11|wined3d|proven|") + QString::number(n), QStringLiteral("DirectX 11 · Bewährt"),
            median, median * 0.8, 120, 30.0}
                         .toJson());
    TestSupport::writeFile(*Paths::dataRoot() + QStringLiteral("/measurements.json"), QJsonDocument(array).toJson());
    // The store may have read the file before, so it is told to read it again; pages that are
    // already open learn of the change this way.
    BenchmarkStore::shared().reloadForTesting();
}

void install(const QString& appID, const QString& name)
{
    AppFixture::installGame(appID, name);
}

// Removes only the manifest, for example appmanifest_1001.acf. The game stays in the shared list
// until the next readGames().
void uninstall(const QString& appID)
{
    QFile::remove(SteamApp::steamApps() + QStringLiteral("/appmanifest_") + appID + QStringLiteral(".acf"));
}

// Waits for the scan and then handles the events it left behind, so that open pages have taken in
// the new list when this returns.
void readGames()
{
    TestSupport::await(BottleManager::shared().refreshGames());
    QCoreApplication::processEvents();
}

// Sends the event straight to the tile, so the real pointer plays no part. It aims at the centre
// of the cell, because a tile ignores a pointer in the room around its cell.
void hover(GameTile* tile)
{
    const QPointF inside = QRectF(tile->cell()).center();
    QEnterEvent enter(inside, tile->mapTo(tile->window(), inside), tile->mapToGlobal(inside));
    QCoreApplication::sendEvent(tile, &enter);
}

// Takes any widget, since the banner is left in the same way as a tile.
void unhover(QWidget* widget)
{
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &leave);
}

// Presses the tile as assistive software does, without passing through the Play button. That the
// button is disabled does not stop this path, so the tile has to check the busy state itself.
void pressAccessibly(GameTile* tile)
{
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(tile);
    QVERIFY(element && element->actionInterface());
    element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// Finds the chips by object name and reads the text from a property, so the test does not depend
// on how a chip is drawn.
QStringList chipTexts(const FeaturedGame* banner)
{
    QStringList texts;
    for (const QWidget* chip : banner->findChildren<QWidget*>(QStringLiteral("chip")))
        texts.append(chip->property("text").toString());
    return texts;
}

// The grid's games whose tiles are built, as index ranges ("0-24, 500-534"), so that a failure
// shows which rows differ.
QString ranges(const QList<int>& indices)
{
    // Expects ascending indices; a stretch is recognised only when neighbours in the list follow
    // each other.
    QStringList parts;
    for (qsizetype i = 0; i < indices.size();) {
        qsizetype j = i;
        // Moves j to the end of a consecutive stretch: 0, 1, 2, 7 first gives i = 0 and j = 2,
        // then 7 alone, and so "0-2, 7".
        while (j + 1 < indices.size() && indices[j + 1] == indices[j] + 1)
            ++j;
        parts.append(i == j ? QString::number(indices[i]) : QStringLiteral("%1-%2").arg(indices[i]).arg(indices[j]));
        i = j + 1;
    }
    return parts.join(QStringLiteral(", "));
}

// Walks the games and asks the grid for each tile instead of collecting the tiles. The result is
// thus ascending, as ranges() and the binary search further down need it.
QList<int> builtIndices(const GameGrid* grid)
{
    QList<int> built;
    const QList<SteamGame>& games = grid->games();
    for (qsizetype i = 0; i < games.size(); ++i) {
        if (grid->tile(games[i].appID))
            built.append(int(i));
    }
    return built;
}

// The games of the rows the frame shows and of the row above and the row below them. A row counts
// as shown when its tiles reach into the viewport: the cell and the room above it that the hover
// draws in.
QList<int> rowsInViewAndOneOnEitherSide(const GameGrid* grid, const QScrollArea& area)
{
    // Works out the expected rows from positions on screen alone, so it can be held against what
    // the grid has built.
    const int count = int(grid->games().size());
    const int width = grid->width();
    const int columns = GameGrid::columnCount(width);
    // Rounds up, so a last row that is only part filled counts too: 1999 games in 5 columns give
    // (1999 + 4) / 5 = 400 rows.
    const int rows = (count + columns - 1) / columns;
    const QWidget* viewport = area.viewport();
    int first = -1;
    int last = -1;
    for (int row = 0; row < rows; ++row) {
        // The first cell of a row speaks for all of it, as the cells of a row share their top and
        // height.
        const QRect cell = grid->cellRect(row * columns, width);
        // Positions are taken relative to the viewport: rows scrolled off above have negative
        // values, rows below start at its height or further down.
        const int top = grid->mapTo(viewport, QPoint(0, cell.top() - GameTile::topRoom)).y();
        const int bottom = grid->mapTo(viewport, QPoint(0, cell.bottom())).y();
        // A row whose last pixel line is still at 0 counts as shown; one that begins exactly at
        // the viewport's height does not.
        if (bottom >= 0 && top < viewport->height()) {
            if (first < 0)
                first = row;
            last = row;
        }
    }
    QList<int> indices;
    // No row in view means that nothing is expected, not even a neighbouring row.
    if (first < 0)
        return indices;
    // Adds a row at either end and clamps to the list. With rows 10 to 13 shown in 5 columns this
    // runs from 9 * 5 = 45 up to, but not including, 15 * 5 = 75, which is rows 9 to 14.
    for (int i = std::max(0, first - 1) * columns; i < std::min(count, (last + 2) * columns); ++i)
        indices.append(i);
    return indices;
}

// Joins two sets of indices into one ascending list without duplicates.
QList<int> united(const QList<int>& a, const QList<int>& b)
{
    QList<int> all = a + b;
    std::sort(all.begin(), all.end());
    // std::unique drops only equal neighbours, so the sort has to come first.
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

// Every built tile stands in the cell of its game's index.
bool tilesStandInTheirCells(const GameGrid* grid)
{
    const QList<SteamGame>& games = grid->games();
    for (qsizetype i = 0; i < games.size(); ++i) {
        const GameTile* tile = grid->tile(games[i].appID);
        // A tile that was not built has no position to compare; whether it should exist is checked
        // elsewhere.
        if (!tile)
            continue;
        // A tile is larger than its cell, with room around it for the hover. cell() is given in
        // the tile's own coordinates, so moving it by the tile's position makes it comparable with
        // the grid's cellRect().
        const QRect stands = tile->cell().translated(tile->pos());
        const QRect cell = grid->cellRect(int(i), grid->width());
        if (stands != cell) {
            // Reports both rectangles, because the false that follows would only say that some
            // tile is misplaced.
            qWarning("game %d stands at %d, %d (%d × %d), its cell is at %d, %d (%d × %d)", int(i), stands.x(),
                stands.y(), stands.width(), stands.height(), cell.x(), cell.y(), cell.width(), cell.height());
            return false;
        }
    }
    return true;
}

// The games page as the main window builds it, shown on its own so hover and visibility are real.
// The window is not shown: its start-up task stays off and only its actions run.
struct Page {
    // The page is built from a reference to the window, so the window has to exist first and
    // outlast it.
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<LibraryScreen> screen;

    explicit Page(QSize size = {860, 1300})
    {
        window = std::make_unique<MainWindow>();
        // Takes the page from the table the main window uses, so its actions are wired to the
        // window as in the app.
        screen.reset(qobject_cast<LibraryScreen*>(ViewTable::shared().pages.value(Screen::library)(*window)));
        TestSupport::render(screen.get(), size);
    }
    ~Page()
    {
        // The page goes before the window it was built from.
        screen.reset();
        window.reset();
    }

    // Lets tests write page->banner() for the screen, while page.window and page.tile(2) reach the
    // members of this struct.
    LibraryScreen* operator->() const { return screen.get(); }
    GameTile* tile(int index) const { return screen->tile(id(index)); }
};

// Puts the games page of `window` into `area`, a scrolling frame as the main column holds it, and
// shows it at `size`.
LibraryScreen* showInScrollingFrame(MainWindow& window, QScrollArea& area, QSize size)
{
    // The frame sets the width of the page, so the number of columns follows the frame. Without
    // this the page would keep a size of its own and only be scrolled.
    area.setWidgetResizable(true);
    auto* page = qobject_cast<LibraryScreen*>(ViewTable::shared().pages.value(Screen::library)(window));
    // The scroll area takes ownership of the page through setWidget(), so the page lives as long
    // as the area. Callers declare the window before the area, which destroys the page first and
    // the window after it.
    area.setWidget(page);
    TestSupport::render(&area, size);
    return page;
}

} // namespace

// The games page against the real prefix manager (its library scan over manifests in the play
// prefix), the real defaults store, game library, measurements store and artwork store (fed by a
// local HTTPS server standing in for Steam's content server), driven through the main window's
// actions with the launch of the game replaced.
class TestLibraryScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void derivedLists_data();
    void derivedLists();
    void theLastPlayedGameStandsInTheBannerAndTheRestInListOrder();
    void aSearchHidesTheBannerAndFiltersByName();
    void sectionAndSearchFieldByLibrarySize_data();
    void sectionAndSearchFieldByLibrarySize();
    void emptyLibrary_data();
    void emptyLibrary();
    void steamButtonsRunTheWindowsSteamActions();
    void hoveringAMeasuredTileSwapsItsBadgeForTheActions();
    void aMeasurementThatArrivesLaterPutsItsBadgeInTheCorner();
    void numbersRoundHalvesToEven_data();
    void numbersRoundHalvesToEven();
    void bannerFacts_data();
    void bannerFacts();
    void playStartsTheRightGameAndTheBusyKeyDisablesTheOthers();
    void aRefreshKeepsEveryTileAndItsHover();
    void engineLineFollowsTheFingerprinting();
    void bannerTakesTheBestArtworkAsItArrives();
    void gameColourFollowsTheAppID();
    void playButtonsDifferOnlyInSize();
    void gridBuildsOnlyTheTilesInView();
    void aLargeLibraryBuildsTheRowsInViewAndOneOnEitherSide_data();
    void aLargeLibraryBuildsTheRowsInViewAndOneOnEitherSide();
    void aGridWithoutAScrollingFrameBuildsEveryTile_data();
    void aGridWithoutAScrollingFrameBuildsEveryTile();
    void gamesThatArriveBeforeAPictureAreInIt();
    void screenshots();

private:
    void installAll();
    QByteArray picture(const QColor& color, QSize size) const;
    // A logo: the name in white letters on a clear ground.
    QByteArray logo(const QString& name, QSize size) const;
    // The delay holds the reply back by that many milliseconds, so a test can look at the page
    // while a picture is still missing.
    void serve(const QString& appID, const QString& file, const QColor& color, QSize size, int delayMs = 0);
    // Contains the server's port, so it is asked for only after the server has started.
    QString origin() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_https.server().port()); }

    // One server for all the tests of this class, started in initTestCase() before the app's
    // addresses are built from its port.
    HttpsFixture m_https;
};

void TestLibraryScreen::initTestCase()
{
    DesignSystem::install();
    QVERIFY(m_https.start());
    // Set for the whole run: the root ends in a slash because page names are resolved against it,
    // the artwork base does not, since "/steam/apps" is a folder to which an app id and a file
    // name are added.
    AppInfo::setServerRootForTesting(origin() + QLatin1Char('/'));
    ArtworkStore::setDefaultBaseForTesting(origin() + QStringLiteral("/steam/apps"));

    // The library reads games.json once, on first use.
    GameFingerprint unreal;
    unreal.engine = GameEngineKind::unreal5;
    unreal.availableAPIs = {RenderAPI::d3d12, RenderAPI::d3d11};
    unreal.defaultAPI = RenderAPI::d3d12;
    unreal.upscalers = {Upscaler::dlss};
    unreal.scanVersion = GameFingerprint::currentScanVersion;
    unreal.takenAt = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 3600, Qt::UTC);
    // Written before GameLibrary::shared() is touched for the first time; later the file would no
    // longer be read. Only the game at index 4, Ember Tide, gets a fingerprint.
    TestSupport::writeFile(*Paths::dataRoot() + QStringLiteral("/games.json"),
        QJsonDocument(QJsonObject {{id(4), unreal.toJson()}}).toJson());
    // The first use of the library, and with it the reading of the file above.
    QCOMPARE(GameLibrary::shared().fingerprints().size(), 1);
    // Pins the text that later tests expect on the tile and on the banner, so a change in the
    // wording fails here first and not only there.
    QCOMPARE(unreal.shortSummary(), QStringLiteral("Unreal 5 · DX12 · DLSS"));
}

void TestLibraryScreen::init()
{
    AppFixture::reset();
    Consent::shared().acceptLegal();
    // Off by default, so pages show gradients and placeholders and ask for no pictures. The tests
    // about artwork switch it on for themselves.
    Consent::shared().setGameArtworkEnabled(false);
    // Removes pictures that an earlier test loaded; with them in the cache a page would show
    // artwork it should still be waiting for.
    ArtworkStore::shared().clearCache();
    // The measurements may still be held in memory from an earlier test, so they are read again
    // after the reset.
    BenchmarkStore::shared().reloadForTesting();
    // Fixes the colours, so that pixel and label colours do not depend on the desktop's setting.
    DesignSystem::setForcedScheme(Scheme::light);
    // The detail sheet is the window's; here it only has to open.
    ViewTable::shared().gameDetailSheet
        = [](MainWindow& window, const SteamGame& game) { return AppFixture::sheet(&window, game.appID); };
    // Brings the shared list of games into line with the reset library before a test installs its
    // own.
    readGames();
}

void TestLibraryScreen::cleanup()
{
    DesignSystem::setForcedScheme(std::nullopt);
    // Tests run with reduced motion, so a hover is at its end state when the event returns.
    // bannerTakesTheBestArtworkAsItArrives() turns the motion on, and this puts it back even if
    // that test stops early.
    ReduceMotion::setForTesting(true);
    AppFixture::settle();
    // Scans once more after everything has settled, so the shared list matches what is on disk at
    // the end.
    readGames();
}

// The common starting point: eight games, two of them played and one measured. Tests change single
// values afterwards.
void TestLibraryScreen::installAll()
{
    for (const FixtureGame& game : kGames)
        install(QString::fromLatin1(game.appID), QString::fromLatin1(game.name));
    // Beacon Fall has a date as well, but an older one. The banner must take the latest start and
    // not simply the first game that was ever played.
    setLastStart(id(1), 1'700'000'000);
    setLastStart(id(5), 1'750'000'000);
    // A value on a half: the badge shows it as 120.
    measure({{id(2), 119.5}});
    readGames();
    QCOMPARE(BottleManager::shared().games().size(), 8);
}

// Draws a plain picture of the given size in one colour and returns it as PNG bytes, ready to be
// served.
QByteArray TestLibraryScreen::picture(const QColor& color, QSize size) const
{
    // A diagonal band keeps a blurred or zoomed picture recognisable in the screenshots.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The band is a twelfth of the width, 10 pixels for a cover of 120, and runs from the bottom
    // left to the top right corner. The other two corners keep the pure colour, which a later
    // pixel check relies on.
    painter.setPen(QPen(color.lighter(160), size.width() / 12.0));
    painter.drawLine(QPointF(0, size.height()), QPointF(size.width(), 0));
    // The painter must be finished before the image is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray TestLibraryScreen::logo(const QString& name, QSize size) const
{
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is cleared first; the transparent ground lets the
    // banner show through around the letters.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The letters follow the height of the picture: 120 pixels high gives a size of 50.4.
    QFont font = Typography::system(size.height() * 0.42, QFont::Black);
    font.setLetterSpacing(QFont::PercentageSpacing, 110);
    painter.setFont(font);
    painter.setPen(QColor(246, 240, 228));
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignLeft | Qt::AlignVCenter, name.toUpper());
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void TestLibraryScreen::serve(const QString& appID, const QString& file, const QColor& color, QSize size, int delayMs)
{
    // The bytes are PNG even where the file name ends in .jpg, so a picture appears only if the
    // reader goes by content and not by name.
    Reply reply = HttpsFixture::reply(200, picture(color, size), "image/png");
    reply.delayMs = delayMs;
    // The path has to match the artwork base set in initTestCase(), followed by the app id and the
    // file name.
    m_https.server().setReply(QStringLiteral("/steam/apps/%1/%2").arg(appID, file), reply);
}

// The columns give the start dates and the search, then the game for the banner and the tiles
// under it. The dates stand in the order of the three games.
void TestLibraryScreen::derivedLists_data()
{
    // Games "Alpha Beta" (1), "gamma" (2), "Delta" (3) in this list order, with their last starts.
    QTest::addColumn<QList<double>>("lastStarts");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("featured");
    QTest::addColumn<QStringList>("shelf");
    QTest::addColumn<bool>("showsShelf");
    const QList<double> never {0, 0, 0};
    QTest::newRow("no play dates: the first game is featured")
        << never << ""
        << "Alpha Beta" << QStringList {"gamma", "Delta"} << true;
    QTest::newRow("the latest start is featured") << QList<double> {100, 300, 200} << ""
                                                  << "gamma" << QStringList {"Alpha Beta", "Delta"} << true;
    // Game 2 and game 3 share the latest date; the one listed first wins, so the banner does not
    // depend on chance.
    QTest::newRow("equal latest starts: the earlier game in the list")
        << QList<double> {100, 300, 300} << ""
        << "gamma" << QStringList {"Alpha Beta", "Delta"} << true;
    QTest::newRow("zero and negative dates count as never played")
        << QList<double> {0, -5, 0} << ""
        << "Alpha Beta" << QStringList {"gamma", "Delta"} << true;
    // NaN is only a marker in this table: derivedLists() stores a text for it where a number is
    // expected.
    QTest::newRow("a date that is no number counts as never played")
        << QList<double> {qQNaN(), 0, 10} << ""
        << "Delta" << QStringList {"Alpha Beta", "gamma"} << true;
    // "ta" is found in "Beta" and "Delta". Alpha Beta is still the featured game, but a search
    // shows no banner, so it has to appear among the tiles or it could not be found.
    QTest::newRow("a search keeps the featured game as a tile")
        << QList<double> {100, 0, 0} << "ta"
        << "Alpha Beta" << QStringList {"Alpha Beta", "Delta"} << true;
    QTest::newRow("capitals find lower case") << never << "GAMMA"
                                              << "Alpha Beta" << QStringList {"gamma"} << true;
    // "2" is the app id of gamma and occurs in none of the names.
    QTest::newRow("only names are searched: an app id finds nothing") << never << "2"
                                                                      << "Alpha Beta" << QStringList {} << true;
    // With its space "a " fits only the end of "Alpha" before "Beta"; trimmed to "a" it would find
    // all three games.
    QTest::newRow("the search is not trimmed") << never << "a "
                                               << "Alpha Beta" << QStringList {"Alpha Beta"} << true;
}

// Calls the page's static functions with a list made by hand, so neither a scan nor a widget takes
// part; only the play history comes from the store.
void TestLibraryScreen::derivedLists()
{
    QFETCH(QList<double>, lastStarts);
    QFETCH(QString, search);
    QFETCH(QString, featured);
    QFETCH(QStringList, shelf);
    QFETCH(bool, showsShelf);
    const QList<SteamGame> games {
        {"1", "Alpha Beta", "/games/a"}, {"2", "gamma", "/games/g"}, {"3", "Delta", "/games/d"}};
    for (qsizetype i = 0; i < games.size(); ++i) {
        // NaN has to be caught first, because it also compares as different from 0 and would be
        // stored as a number. A 0 writes nothing, so for that game the key is missing altogether.
        if (std::isnan(lastStarts[i]))
            Defaults::shared().setString(
                QStringLiteral("history.") + games[i].appID + QStringLiteral(".last"), QStringLiteral("gestern"));
        else if (lastStarts[i] != 0)
            setLastStart(games[i].appID, lastStarts[i]);
    }
    QCOMPARE(LibraryScreen::featured(games)->name, featured);
    QCOMPARE(names(LibraryScreen::shelf(games, search)), shelf);
    QCOMPARE(LibraryScreen::showsShelf(games, search), showsShelf);
    // Without games there is nothing to feature, and the result is empty.
    QVERIFY(!LibraryScreen::featured({}));
}

void TestLibraryScreen::theLastPlayedGameStandsInTheBannerAndTheRestInListOrder()
{
    installAll();
    Page page;
    // The banner exists only while a game is featured, so the pointer is checked before it is
    // used.
    FeaturedGame* banner = page->banner();
    QVERIFY(banner);
    QCOMPARE(banner->game().name, QStringLiteral("Frost Harbor"));
    QVERIFY(banner->isVisible());
    QCOMPARE(banner->height(), FeaturedGame::bannerHeight);
    QCOMPARE(banner->width(), page->width());
    // Without artwork: the game's colour and its name as the title.
    QCOMPARE(banner->background(), FeaturedGame::Background::gradient);
    QVERIFY(!banner->showsLogo());
    QVERIFY(banner->findChild<QWidget*>(QStringLiteral("bannerTitle"))->isVisible());

    // The list of the fixture without Frost Harbor: a game stands either in the banner or among
    // the tiles, not in both.
    const QStringList rest {
        "Astral Drift", "Beacon Fall", "Cinder Road", "Deep Lantern", "Ember Tide", "Glass Orchard", "Hollow Pines"};
    QCOMPARE(names(page->shelfGames()), rest);
    QCOMPARE(tileNames(page->tiles()), rest);
    QCOMPARE(page->sectionTitle()->text(), QStringLiteral("Alle Spiele"));
    // Counts all installed games, the one in the banner included: seven tiles, but "8
    // installiert".
    QCOMPARE(page->countLabel()->text(), QStringLiteral("8 installiert"));
    QVERIFY(page->searchField()->isVisible());
    QVERIFY(page->banner()->geometry().bottom() < page->gamesSection()->geometry().top());

    // Tiles: in reading order on the grid, five columns in 860 pixels; the caption names the game
    // and what it is built with; the tooltip is the install folder.
    QList<GameTile*> tiles = page->tiles();
    // With five columns the tiles 0 to 4 form the first row and tile 5 begins the second; the
    // position checks below build on that.
    QCOMPARE(GameGrid::columnCount(page->gamesSection()->width()), 5);
    QVERIFY(tiles[0]->geometry().top() == tiles[4]->geometry().top());
    QVERIFY(tiles[0]->geometry().left() < tiles[1]->geometry().left());
    QVERIFY(tiles[5]->geometry().top() > tiles[0]->geometry().bottom());
    QCOMPARE(tiles[4]->engineLabel()->text(), QStringLiteral("Unreal 5 · DX12 · DLSS"));
    // A game without a fingerprint gets this general line, so the caption has two lines for every
    // game.
    QCOMPARE(tiles[0]->engineLabel()->text(), QStringLiteral("Windows-Spiel"));
    QCOMPARE(tiles[0]->nameLabel()->text(), QStringLiteral("Astral Drift"));
    QVERIFY(tiles[0]->toolTip().contains(tiles[0]->game().installDir));
    QVERIFY(tiles[0]->game().installDir.endsWith(QStringLiteral("/common/Astral Drift")));
    QCOMPARE(tiles[0]->artwork()->kind(), ArtworkKind::portrait);
    // Two to three, multiplied crosswise to stay in whole numbers: a cover of 120 by 180 gives 360
    // on both sides.
    QCOMPARE(tiles[0]->artwork()->height() * 2, tiles[0]->artwork()->width() * 3);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(tiles[4]);
    QCOMPARE(element->role(), QAccessible::Button);
    // Name and engine line together, so the caption can be heard as well as read.
    QCOMPARE(element->text(QAccessible::Name), QStringLiteral("Ember Tide, Unreal 5 · DX12 · DLSS"));
    // The tile offers itself as one button; the Play and settings buttons inside it are not listed
    // on their own.
    QCOMPARE(element->childCount(), 0);

    // The sponsor card closes the page; the reset link shows only with Steam installed.
    QVERIFY(page->findChild<SponsorCard*>());
    QVERIFY(!page->resetLink()->isVisible());
}

// Follows one page through typing, clearing and a shrinking library, because the search has to
// survive changes that rebuild the list under it.
void TestLibraryScreen::aSearchHidesTheBannerAndFiltersByName()
{
    installAll();
    Page page;
    TextField* field = page->searchField()->field();
    // "OR" is found in "Harbor" and in "Orchard", so capitals do not matter and one of the two
    // hits is the game from the banner.
    QTest::keyClicks(field, QStringLiteral("OR"));
    QCOMPARE(page->search(), QStringLiteral("OR"));
    // The played-last game is a tile now, among the others that match, in list order.
    QVERIFY(!page->banner());
    // banner() is empty at once, while the widget itself may remain until the event loop removes
    // it. It only has to be out of sight.
    QTRY_VERIFY(!page->findChild<FeaturedGame*>() || !page->findChild<FeaturedGame*>()->isVisible());
    QCOMPARE(tileNames(page->tiles()), (QStringList {"Frost Harbor", "Glass Orchard"}));
    QVERIFY(page->searchField()->clearButton()->isVisible());

    // The search is now "ORx", which fits no name. Title and count stay as they are, since they
    // describe the library and not the hits.
    QTest::keyClicks(field, QStringLiteral("x"));
    QVERIFY(page->noMatchLabel()->isVisible());
    QCOMPARE(page->noMatchLabel()->text(), QStringLiteral("Kein Spiel heißt so."));
    QVERIFY(page->tiles().isEmpty());
    QCOMPARE(page->sectionTitle()->text(), QStringLiteral("Alle Spiele"));
    QCOMPARE(page->countLabel()->text(), QStringLiteral("8 installiert"));

    // The list shrinks below seven games while the search stands: the field goes, the search
    // keeps filtering.
    QTest::mouseClick(page->searchField()->clearButton(), Qt::LeftButton);
    // Clearing the search brings the banner back, which shows that hiding it was bound to the
    // search.
    QCOMPARE(page->search(), QString());
    QVERIFY(page->banner());
    QTest::keyClicks(field, QStringLiteral("e"));
    for (int i : {0, 3})
        uninstall(id(i));
    // Six of the eight games are left, one below the seven from which the field is shown.
    readGames();
    QVERIFY(!page->searchField()->isVisible());
    QCOMPARE(page->search(), QStringLiteral("e"));
    // Of the six, Frost Harbor and Glass Orchard have no "e" in their names. That they are missing
    // shows that the search still applies without its field.
    QCOMPARE(tileNames(page->tiles()), (QStringList {"Beacon Fall", "Cinder Road", "Ember Tide", "Hollow Pines"}));
}

// The rows stand on either side of two limits: tiles need a second game, since the first goes to
// the banner, and the search field needs a seventh.
void TestLibraryScreen::sectionAndSearchFieldByLibrarySize_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("section");
    QTest::addColumn<bool>("searchField");
    QTest::newRow("one game: the banner only") << 1 << false << false;
    QTest::newRow("six games: no search field") << 6 << true << false;
    QTest::newRow("seven games: the search field") << 7 << true << true;
}

void TestLibraryScreen::sectionAndSearchFieldByLibrarySize()
{
    QFETCH(int, count);
    QFETCH(bool, section);
    QFETCH(bool, searchField);
    for (int i = 0; i < count; ++i)
        install(id(i), QString::fromLatin1(kGames[i].name));
    readGames();
    Page page;
    QVERIFY(page->banner());
    // No game has a start date here, so the first one in the list is featured.
    QCOMPARE(page->banner()->game().name, QStringLiteral("Astral Drift"));
    QCOMPARE(page->gamesSection()->isVisible(), section);
    QCOMPARE(page->searchField()->isVisibleTo(page.screen.get()), searchField);
    // One game less than installed; with a single game no tile is left and the whole section is
    // hidden.
    QCOMPARE(page->tiles().size(), count - 1);
}

// The rows cover the three states of the empty page: Steam missing, Steam ready, and an action
// under way.
void TestLibraryScreen::emptyLibrary_data()
{
    QTest::addColumn<bool>("steamInstalled");
    QTest::addColumn<QString>("busy");
    QTest::addColumn<QString>("button");
    QTest::newRow("Steam missing") << false << ""
                                   << "Steam installieren & öffnen";
    QTest::newRow("Steam installed: open it, or reset it") << true << ""
                                                           << "Steam öffnen";
    QTest::newRow("a Steam action runs: both disabled") << true << "steam"
                                                        << "Steam öffnen";
}

// Builds the page directly from its parameters, without a main window, so busy state and
// installation can be set freely and the two actions only write down that they ran.
void TestLibraryScreen::emptyLibrary()
{
    QFETCH(bool, steamInstalled);
    QFETCH(QString, busy);
    QFETCH(QString, button);
    // Declared before the page, because the actions hold a reference to it.
    QStringList calls;
    LibraryScreen::Actions actions;
    actions.openSteam = [&calls] { calls << QStringLiteral("openSteam"); };
    actions.resetSteam = [&calls] { calls << QStringLiteral("resetSteam"); };
    LibraryScreen page(busy.isEmpty() ? std::nullopt : std::optional(busy), steamInstalled, actions);
    TestSupport::render(&page, {860, 700});

    QVERIFY(!page.banner());
    QCOMPARE(page.sectionTitle()->text(), QStringLiteral("Deine Spiele"));
    QVERIFY(!page.countLabel()->isVisible());
    QVERIFY(!page.searchField()->isVisible());
    QVERIFY(page.emptyState()->isVisible());
    QCOMPARE(page.emptyState()->titleLabel()->text(), QStringLiteral("Noch keine Spiele"));
    QCOMPARE(page.emptyState()->messageLabel()->text(),
        QStringLiteral("Melde dich in Steam an und lade ein Spiel – es erscheint hier von selbst."));
    QCOMPARE(page.emptyState()->symbolView()->symbolName(), QStringLiteral("square.grid.2x2"));
    // The caption depends on the installation, but the action behind it does not: with Steam
    // missing the button still calls openSteam.
    QCOMPARE(page.emptyStateButton()->text(), button);
    QCOMPARE(page.resetLink()->isVisible(), steamInstalled);
    QCOMPARE(page.resetLink()->toolTip(),
        QStringLiteral("Beendet Steam, räumt seinen Zwischenspeicher auf und startet neu. Anmeldung und Spiele bleiben "
                       "erhalten."));
    QVERIFY(page.findChild<SponsorCard*>());

    const bool enabled = busy.isEmpty();
    QCOMPARE(page.emptyStateButton()->isEnabled(), enabled);
    QCOMPARE(page.resetLink()->isEnabled(), enabled);
    // Clicked in the busy row as well, where the disabled buttons must leave the list of calls
    // empty.
    QTest::mouseClick(page.emptyStateButton(), Qt::LeftButton);
    // The reset link is hidden without Steam, so only rows that show it click it.
    if (steamInstalled)
        QTest::mouseClick(page.resetLink(), Qt::LeftButton);
    QStringList expected;
    // Both clicks must arrive, in this order; without Steam only the first was made.
    if (enabled)
        expected << QStringLiteral("openSteam") << (steamInstalled ? QStringList {"resetSteam"} : QStringList {});
    QCOMPARE(calls, expected);

    // The action ends: the buttons come back.
    page.setBusy(std::nullopt);
    QVERIFY(page.emptyStateButton()->isEnabled());
}

// Where emptyLibrary() passes its own actions, this goes through the main window and the
// operations registered in ModelWiring.
void TestLibraryScreen::steamButtonsRunTheWindowsSteamActions()
{
    // A file of filler bytes in the place of the client makes Steam count as installed, which
    // brings out the reset link.
    TestSupport::writeFile(SteamApp::steamExe(), QByteArray(2048, 'x'));
    ModelWiring& models = ModelWiring::shared();
    {
        // Without the Steam client's operations the window could only do nothing: both are disabled.
        models.installSteam = nullptr;
        models.launchSteam = nullptr;
        models.resetSteam = nullptr;
        Page page({860, 700});
        QVERIFY(page->resetLink()->isVisible());
        QVERIFY(!page->emptyStateButton()->isEnabled());
        QVERIFY(!page->resetLink()->isEnabled());
    }
    QStringList calls;
    // Whoever awaits gate.pass() waits until the test calls open(), so the launch lasts exactly as
    // long as the checks need.
    AppFixture::Gate gate;
    models.steamInstalled = [] { return true; };
    models.installSteam = [&calls]() -> QCoro::Task<> {
        calls << QStringLiteral("install");
        co_return;
    };
    // Not a coroutine itself: it notes the call and hands on the task of the gate. The call is
    // therefore recorded right when the button is pressed.
    models.launchSteam = [&calls, &gate]() -> QCoro::Task<> {
        calls << QStringLiteral("launch");
        return gate.pass();
    };
    models.resetSteam = [&calls]() -> QCoro::Task<> {
        calls << QStringLiteral("reset");
        co_return;
    };
    Page page({860, 700});
    QCOMPARE(page->emptyStateButton()->text(), QStringLiteral("Steam öffnen"));
    QTest::mouseClick(page->emptyStateButton(), Qt::LeftButton);
    // Steam is installed here, so the button must launch it and leave the install operation alone.
    QCOMPARE(calls, QStringList {"launch"});
    // The same key that the busy row of emptyLibrary() passes in by hand.
    QCOMPARE(page.window->busy(), std::optional(QStringLiteral("steam")));
    QCOMPARE(page.window->statusText(), QStringLiteral("Steam wird geöffnet…"));
    // While Steam opens, neither button takes another press.
    QVERIFY(!page->emptyStateButton()->isEnabled());
    QVERIFY(!page->resetLink()->isEnabled());
    // Ends the launch; the busy state is cleared through the event loop, so it is waited for
    // before the next click.
    gate.open();
    QTRY_VERIFY(!page.window->busy());
    QTest::mouseClick(page->resetLink(), Qt::LeftButton);
    QCOMPARE(calls, (QStringList {"launch", "reset"}));
    QTRY_VERIFY(!page.window->busy());
}

void TestLibraryScreen::aMeasurementThatArrivesLaterPutsItsBadgeInTheCorner()
{
    // An unmeasured tile's badge has nothing to show and is not measured; the first measurement
    // gives it its size and its place in the cover's top trailing corner.
    installAll();
    Page page;
    GameTile* tile = page.tile(0);
    QVERIFY(!tile->showsBadge());
    // Lists Cinder Road once more, because measure() replaces the whole file. The page is already
    // open, so the tile must learn of its value without being rebuilt.
    measure({{id(2), 119.5}, {tile->game().appID, 58.4}});
    QTRY_VERIFY(tile->showsBadge());
    const auto* badge = tile->findChild<QWidget*>(QStringLiteral("tileBadge"));
    const auto* cover = tile->findChild<QWidget*>(QStringLiteral("tileCover"));
    QVERIFY(!badge->sizeHint().isEmpty());
    // A badge that was placed while it was still empty would keep the wrong size, so its size must
    // be the one it asks for now.
    QCOMPARE(badge->size(), badge->sizeHint());
    QCOMPARE(badge->geometry().top(), 7);
    // QRect::right() names the last pixel inside, one less than left plus width. For a cover 140
    // wide and a badge ending at pixel 132 the gap is 140 - 132 - 1 = 7, the same as above it.
    QCOMPARE(cover->width() - badge->geometry().right() - 1, 7);
}

// Badge and buttons take turns on the cover. Each state is checked by the tile's own answer and by
// the visibility of the widgets, since one could change without the other.
void TestLibraryScreen::hoveringAMeasuredTileSwapsItsBadgeForTheActions()
{
    installAll();
    Page page;
    GameTile* measured = page.tile(2);
    QVERIFY(measured->showsBadge());
    QCOMPARE(measured->findChild<QWidget*>(QStringLiteral("tileBadge"))->isVisible(), true);
    QVERIFY(!measured->showsActions());
    QVERIFY(!measured->playButton()->isVisible());
    // An unmeasured tile has no badge.
    QVERIFY(!page.tile(0)->showsBadge());
    QVERIFY(!page.tile(0)->findChild<QWidget*>(QStringLiteral("tileBadge"))->isVisible());

    // Kept from before the hover, as the measure for the lift and the growth below.
    const QRect cover = measured->findChild<QWidget*>(QStringLiteral("tileCover"))->geometry();
    hover(measured);
    QVERIFY(measured->isHovering());
    QVERIFY(!measured->showsBadge());
    QVERIFY(!measured->findChild<QWidget*>(QStringLiteral("tileBadge"))->isVisible());
    QVERIFY(measured->showsActions());
    QVERIFY(measured->playButton()->isVisible());
    QVERIFY(measured->settingsButton()->isVisible());
    QCOMPARE(measured->playButton()->label(), QStringLiteral("Spielen"));
    QCOMPARE(measured->settingsButton()->toolTip(), QStringLiteral("Einstellungen und Übersetzungsplan"));
    // The tile rises by 4 pixels, its cover grows by 3 % about its centre, its name takes the
    // accent colour.
    const QRect grown = measured->findChild<QWidget*>(QStringLiteral("tileCover"))->geometry();
    // The centre moves up by the lift, so adding the lift brings the difference back to about
    // zero. One pixel is allowed because QRect rounds its centre.
    QVERIFY((grown.center() - cover.center() + QPoint(0, GameTile::lift)).manhattanLength() <= 1);
    // A cover 140 wide would grow to 144.2, which whole pixels can only come close to; hence the
    // margin of 2.
    QVERIFY(std::abs(grown.width() - cover.width() * 1.03) <= 2);
    QCOMPARE(measured->nameLabel()->color(), Palette::accent);

    unhover(measured);
    QVERIFY(measured->showsBadge());
    QVERIFY(measured->findChild<QWidget*>(QStringLiteral("tileBadge"))->isVisible());
    QVERIFY(!measured->playButton()->isVisible());
    QCOMPARE(measured->nameLabel()->color(), Foreground::primary);

    // The room around the cell, where only the grown cover draws, is no part of the tile.
    const QPointF beside(2, measured->height() / 2.0);
    QEnterEvent enter(beside, measured->mapTo(measured->window(), beside), measured->mapToGlobal(beside));
    QCoreApplication::sendEvent(measured, &enter);
    QVERIFY(!measured->isHovering());

    // The settings button opens the game's detail sheet.
    hover(measured);
    QTest::mouseClick(measured->settingsButton(), Qt::LeftButton);
    // The window remembers which game its sheet is for. The sheet itself is the simple one that
    // init() put in place.
    QCOMPARE(page.window->detailGame(), std::optional(measured->game()));
}

void TestLibraryScreen::numbersRoundHalvesToEven_data()
{
    QTest::addColumn<double>("median");
    QTest::addColumn<QString>("badge");
    // Rounding halves upwards would pass this row and the one for 59.5 as well. The other two tell
    // the rules apart, since 120.5 would then show 121 and 58.5 would show 59.
    QTest::newRow("119.5 rounds up to the even 120") << 119.5 << "120";
    QTest::newRow("120.5 rounds down to the even 120") << 120.5 << "120";
    QTest::newRow("59.5 shows 60") << 59.5 << "60";
    QTest::newRow("58.5 shows 58") << 58.5 << "58";
}

// Asks the badge and the banner for the same median, so both places must round alike.
void TestLibraryScreen::numbersRoundHalvesToEven()
{
    QFETCH(double, median);
    QFETCH(QString, badge);
    // Two configurations: the better one counts.
    measure({{id(2), median}, {id(2), median - 20}});
    QCOMPARE(GameTile::badgeText(id(2)), std::optional(badge));
    const SteamGame game {id(2), QStringLiteral("Cinder Road"), QStringLiteral("/games/c")};
    QCOMPARE(FeaturedGame::facts(game).value(0),
        (FeaturedGame::Fact {QStringLiteral("speedometer"), badge + QStringLiteral(" Bilder/s"), true}));
    // Deep Lantern was never measured: no text at all, not a zero.
    QVERIFY(!GameTile::badgeText(id(3)));
}

// Playing time appears from half an hour and is rounded to even halves: 0.5 is enough for a chip
// but reads "0 h", 1.5 becomes 2, and 3.2 becomes 3.
void TestLibraryScreen::bannerFacts_data()
{
    QTest::addColumn<int>("game");
    QTest::addColumn<double>("hours");
    QTest::addColumn<QStringList>("chips");
    QTest::newRow("nothing known: no chips") << 0 << 0.0 << QStringList {};
    QTest::newRow("0.49 hours: no time chip") << 0 << 0.49 << QStringList {};
    QTest::newRow("exactly half an hour: 0 h") << 0 << 0.5 << QStringList {"0 h gespielt"};
    QTest::newRow("1.5 hours: 2 h") << 0 << 1.5 << QStringList {"2 h gespielt"};
    QTest::newRow("measured") << 2 << 0.0 << QStringList {"120 Bilder/s"};
    // Also fixes the order of the chips: what the game is built with comes before the time played.
    QTest::newRow("fingerprinted and played") << 4 << 3.2 << QStringList {"Unreal 5 · DX12 · DLSS", "3 h gespielt"};
}

void TestLibraryScreen::bannerFacts()
{
    QFETCH(int, game);
    QFETCH(double, hours);
    QFETCH(QStringList, chips);
    installAll();
    // The rows with 0 hours leave the key unset and so cover a game without any record of playing
    // time.
    if (hours > 0)
        setHours(id(game), hours);
    // Later than the dates from installAll(), so the game of the row takes the banner from Frost
    // Harbor.
    setLastStart(id(game), 1'800'000'000);
    readGames();
    Page page;
    FeaturedGame* banner = page->banner();
    QCOMPARE(banner->game().appID, id(game));
    QCOMPARE(chipTexts(banner), chips);
    // Without chips the whole row is hidden, so that it takes no room in the banner.
    QCOMPARE(banner->findChild<QWidget*>(QStringLiteral("bannerFacts"))->isVisible(), !chips.isEmpty());
    if (game == 2)
        QCOMPARE(FeaturedGame::facts(banner->game()).first().symbol, QStringLiteral("speedometer"));
    if (game == 4)
        QCOMPARE(FeaturedGame::facts(banner->game()).first().symbol, QStringLiteral("cpu"));
}

// Starts three games in turn, by a tile's button, by the accessible press and from the banner. The
// gate keeps each start running until its checks are done.
void TestLibraryScreen::playStartsTheRightGameAndTheBusyKeyDisablesTheOthers()
{
    installAll();
    QList<SteamGame> launched;
    AppFixture::Gate gate;
    // Notes the game and then waits at the gate. The count of launches shows whether a press got
    // through, and the busy state lasts as long as the wait.
    ModelWiring::shared().launchGame = [&launched, &gate](SteamGame game) -> QCoro::Task<> {
        launched.append(game);
        return gate.pass();
    };
    Page page;
    GameTile* cinder = page.tile(2);
    GameTile* other = page.tile(0);
    hover(cinder);
    QTest::mouseClick(cinder->playButton(), Qt::LeftButton);
    QCOMPARE(launched.size(), 1);
    QCOMPARE(launched[0], cinder->game());
    // The key carries the app id, here "game-1003". From it a tile can tell that its own game is
    // starting and not just any.
    QCOMPARE(page.window->busy(), std::optional(QStringLiteral("game-") + id(2)));
    // The page holds its own copy of the busy state, which must follow the window's.
    QCOMPARE(page->busy(), page.window->busy());

    // The starting game keeps its action layer and shows the spinner at full strength, also when
    // the pointer leaves; every other Play button is inactive at half strength.
    unhover(cinder);
    QVERIFY(cinder->showsActions());
    QVERIFY(cinder->playButton()->isVisible());
    QCOMPARE(cinder->playButton()->label(), QStringLiteral("Startet…"));
    QVERIFY(cinder->playButton()->findChild<Spinner*>()->isVisible());
    QCOMPARE(cinder->playButton()->drawnOpacity(), 1.0);
    QVERIFY(!cinder->playButton()->isEnabled());
    for (GameTile* tile : page->tiles()) {
        if (tile == cinder)
            continue;
        // A blocked tile is not a busy one: only the starting game shows the spinner, and the
        // settings stay open to the others.
        QVERIFY(!tile->isBusy());
        QVERIFY(!tile->playButton()->isEnabled());
        QVERIFY(tile->settingsButton()->isEnabled());
    }
    // The actions are on view only under the pointer, so the tile is hovered before the strength
    // of its button is read.
    hover(other);
    QCOMPARE(other->playButton()->drawnOpacity(), 0.5);
    unhover(other);
    QVERIFY(!page->banner()->playButton()->isEnabled());
    // The banner's game is not the one starting, so its button is disabled but keeps its usual
    // label.
    QCOMPARE(page->banner()->playButton()->label(), QStringLiteral("Spielen"));
    QVERIFY(page->banner()->settingsButton()->isEnabled());

    // While an action runs the accessible press is ignored, as the button would be.
    pressAccessibly(other);
    QCOMPARE(launched.size(), 1);

    // Lets the waiting launch end. The gate closes again behind it, as the next launch waits in
    // the same way.
    gate.open();
    QTRY_VERIFY(!page.window->busy());
    QVERIFY(other->playButton()->isEnabled());
    hover(other);
    QCOMPARE(other->playButton()->drawnOpacity(), 1.0);
    unhover(other);
    // The pointer left this tile long ago; only the start kept its buttons there, so they go with
    // its end.
    QVERIFY(!cinder->showsActions());

    // Idle again: the accessible element starts its game, and so does the banner.
    pressAccessibly(other);
    QCOMPARE(launched.size(), 2);
    QCOMPARE(launched[1], other->game());
    QCOMPARE(page.window->busy(), std::optional(QStringLiteral("game-") + id(0)));
    // Now it is the tile's game that starts, and the banner has to step back like any other
    // button.
    QCOMPARE(page->banner()->playButton()->drawnOpacity(), 0.5);
    gate.open();
    QTRY_VERIFY(!page.window->busy());
    QTest::mouseClick(page->banner()->playButton(), Qt::LeftButton);
    QCOMPARE(launched.size(), 3);
    // The game in the banner, started by its own button, which also shows the spinner.
    QCOMPARE(launched[2].name, QStringLiteral("Frost Harbor"));
    QVERIFY(page->banner()->playButton()->findChild<Spinner*>()->isVisible());
    gate.open();
    QTRY_VERIFY(!page.window->busy());
}

// Compares widgets by address across two scans. A tile that was rebuilt could look the same, but
// it would lose its hover and the keyboard focus.
void TestLibraryScreen::aRefreshKeepsEveryTileAndItsHover()
{
    installAll();
    Page page;
    GameTile* hovered = page.tile(6);
    // A QPointer turns null when its object is deleted, which is how the removal is seen below.
    const QPointer<GameTile> gone = page.tile(3);
    hover(hovered);
    page->activateWindow();
    // A widget only has the keyboard focus while its window is active, so the activation is waited
    // for.
    QVERIFY(QTest::qWaitForWindowActive(page.screen.get()));
    hovered->playButton()->setFocus();
    QVERIFY(hovered->playButton()->hasFocus());
    // Remembers the tiles by app id and not by place, since places shift when games come and go.
    QHash<QString, GameTile*> before;
    for (GameTile* tile : page->tiles())
        before.insert(tile->game().appID, tile);

    // The list is read again unchanged, and then with one game more and one less.
    readGames();
    for (GameTile* tile : page->tiles())
        QCOMPARE(tile, before.value(tile->game().appID));
    // Aurora Basin sorts in directly after Astral Drift, and Deep Lantern leaves. Beacon Fall and
    // Cinder Road each move on by one cell, while Ember Tide and those behind it stay, because one
    // game more and one less cancel out there.
    install(QStringLiteral("1000"), QStringLiteral("Aurora Basin"));
    uninstall(id(3));
    readGames();
    // Objects given to deleteLater() are deleted by events of this kind. Sending them now makes
    // sure that the removed tile is really gone when it is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(tileNames(page->tiles()),
        (QStringList {"Astral Drift", "Aurora Basin", "Beacon Fall", "Cinder Road", "Ember Tide", "Glass Orchard",
            "Hollow Pines"}));
    QVERIFY(!gone);
    QCOMPARE(page.tile(6), hovered);
    QVERIFY(hovered->isHovering());
    QVERIFY(hovered->showsActions());
    QVERIFY(hovered->playButton()->hasFocus());
    // The tiles stand in their new cells.
    const QList<GameTile*> tiles = page->tiles();
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        // The tile's corner lies outside its cell by the room for the hover, so that room is added
        // before the corners are compared.
        QCOMPARE(tiles[i]->geometry().topLeft() + QPoint(GameTile::sideRoom, GameTile::topRoom),
            page->findChild<GameGrid*>()->cellRect(int(i), page->findChild<GameGrid*>()->width()).topLeft());
    }
}

// Holds two scans in the middle, one for the banner's game and one for a tile, to see the interim
// text and then its replacement.
void TestLibraryScreen::engineLineFollowsTheFingerprinting()
{
    installAll();
    // The next game played is fingerprinted while the page shows it: the scan waits for the test.
    setLastStart(id(7), 1'800'000'000);
    readGames();
    Page page;
    const SteamGame game = page->banner()->game();
    QCOMPARE(game.appID, id(7));
    GameTile* tile = page.tile(0);
    // Both scans wait on the library's worker until the test lets them go, whatever happens here.
    const auto proceed = std::make_shared<QSemaphore>();
    // One permit for each of the two scans. A check that fails leaves the test early, and without
    // this the worker would wait forever. After a normal run the extra permits have no effect.
    const auto release = qScopeGuard([proceed] { proceed->release(2); });
    // Takes the place of the search for the game's program: it blocks until a permit is free and
    // then names a file in the game's folder.
    const GameLibrary::MainExecutableRule waiting = [proceed](const QString& folder) {
        proceed->acquire();
        return std::optional(folder + QStringLiteral("/game.exe"));
    };
    // With a rule as second argument this starts a scan and returns its task. The form with the
    // game alone, used below, only returns the stored result.
    auto scan = GameLibrary::shared().fingerprint(game, waiting);
    auto first = GameLibrary::shared().fingerprint(tile->game(), waiting);
    QTRY_VERIFY(GameLibrary::shared().scanning().contains(game.appID));
    QVERIFY(GameLibrary::shared().scanning().contains(tile->game().appID));
    QVERIFY(chipTexts(page->banner()).contains(QStringLiteral("wird untersucht…")));
    // While a scan runs its note is the first fact, ahead of anything else known about the game.
    QCOMPARE(FeaturedGame::facts(game).value(0).symbol, QStringLiteral("magnifyingglass"));
    QCOMPARE(tile->engineLabel()->text(), QStringLiteral("wird untersucht…"));

    proceed->release(2);
    // Tasks can be moved but not copied, so they are handed over to await() and not used again
    // here.
    const GameFingerprint made = TestSupport::await(std::move(scan));
    TestSupport::await(std::move(first));
    // Compares with the result of the scan, whatever it found; the test does not fix the wording
    // itself.
    QVERIFY(chipTexts(page->banner()).contains(made.shortSummary()));
    QVERIFY(!chipTexts(page->banner()).contains(QStringLiteral("wird untersucht…")));
    QCOMPARE(tile->engineLabel()->text(), GameLibrary::shared().fingerprint(tile->game())->shortSummary());
    // The accessible name must change along with the label, or assistive software would go on
    // reading the interim text.
    QCOMPARE(QAccessible::queryAccessibleInterface(tile)->text(QAccessible::Name),
        tile->game().name + QStringLiteral(", ") + tile->engineLabel()->text());
}

// Watches the banner climb from the cover to the hero picture and from the written title to the
// logo, then tries the hover on the finished picture.
void TestLibraryScreen::bannerTakesTheBestArtworkAsItArrives()
{
    Consent::shared().setGameArtworkEnabled(true);
    installAll();
    // The cover comes at once, hero and logo a moment later.
    const QString appID = id(5);
    serve(appID, QStringLiteral("library_600x900_2x.jpg"), QColor(40, 120, 60), {120, 180});
    // The delay of 600 ms leaves a span in which only the cover is there; without it that step
    // could pass unseen.
    serve(appID, QStringLiteral("library_hero_2x.jpg"), QColor(200, 60, 40), {384, 124}, 600);
    serve(appID, QStringLiteral("logo_2x.png"), QColor(250, 250, 250), {160, 60}, 600);
    // Has to come before the page is built. With reduced motion there would be no progress to
    // follow from 0 to 1.
    ReduceMotion::setForTesting(false);
    Page page;
    FeaturedGame* banner = page->banner();
    QTRY_COMPARE(banner->background(), FeaturedGame::Background::portrait);
    QVERIFY(!banner->showsLogo());
    QTRY_COMPARE(banner->background(), FeaturedGame::Background::hero);
    QTRY_VERIFY(banner->showsLogo());
    // Title and logo name the same game, so the title steps aside once the logo is there.
    QTRY_VERIFY(!banner->findChild<QWidget*>(QStringLiteral("bannerTitle"))->isVisible());
    // Every kind was asked for, the header too, though the banner does not show it.
    for (const QString& file : {QStringLiteral("library_600x900_2x.jpg"), QStringLiteral("library_hero_2x.jpg"),
             QStringLiteral("logo_2x.png"), QStringLiteral("header.jpg")})
        QTRY_VERIFY2(
            m_https.server().requestCount(QStringLiteral("/steam/apps/%1/%2").arg(appID, file)) == 1, qPrintable(file));

    // The hero fills the banner: its trailing bottom corner, clear of the picture's light band,
    // shows the hero's red under the shades.
    QImage image = TestSupport::render(banner);
    // Taken at 95 % of the width and 85 % of the height, in the bottom right, away from the band
    // that picture() draws into the top right corner.
    QColor middle = image.pixelColor(image.width() * 19 / 20, image.height() * 17 / 20);
    // The hero is served as red 200 and green 60. The shades darken both, so the check looks at
    // their ratio and not at fixed values.
    QVERIFY2(middle.red() > middle.green() * 2, qPrintable(middle.name()));

    // Hovering zooms the hero and deepens the shadow; it settles back when the pointer leaves.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(banner, &enter);
    QVERIFY(banner->isHovering());
    // The progress runs over time here, so its end value is waited for in both directions.
    QTRY_COMPARE(banner->hoverProgress(), 1.0);
    unhover(banner);
    QTRY_COMPARE(banner->hoverProgress(), 0.0);
}

// Checks the colour on its own first and then in the drawn banner, so a failure shows whether the
// calculation or the drawing changed.
void TestLibraryScreen::gameColourFollowsTheAppID()
{
    const QColor color = FeaturedGame::gameColor(QStringLiteral("abc"));
    // "abc" hashes to 193485963, which leaves 3 modulo 360.
    QCOMPARE(qRound(color.hsvHueF() * 360), 3);
    QCOMPARE(qRound(color.hsvSaturationF() * 100), 34);
    QCOMPARE(qRound(color.valueF() * 100), 62);
    // The same id must give the same colour at each call, since nothing stores it.
    QCOMPARE(FeaturedGame::gameColor(QStringLiteral("620")), FeaturedGame::gameColor(QStringLiteral("620")));
    // The banner of a game without artwork is drawn in the colour of its app id, whatever its name.
    install(QStringLiteral("620"), QStringLiteral("Lanterns"));
    readGames();
    Page page({860, 600});
    const QImage image = TestSupport::render(page->banner());
    // A point close to the right edge and near the top, where the gradient is seen without text
    // over it.
    const QColor drawn = image.pixelColor(image.width() - 4, 30);
    const double hue = FeaturedGame::gameColor(QStringLiteral("620")).hsvHueF();
    // The drawn gradient and its shades may shift the hue a little, so up to 6 degrees are
    // allowed.
    QVERIFY2(std::abs(drawn.hsvHueF() - hue) * 360 < 6, qPrintable(drawn.name()));
}

// Uses bare buttons without a page, so size, label and strength are seen without the influence of
// a tile or the banner.
void TestLibraryScreen::playButtonsDifferOnlyInSize()
{
    PlayButton compact(true);
    PlayButton full(false);
    QCOMPARE(compact.textSize(), 12.0);
    QCOMPARE(full.textSize(), 13.0);
    QVERIFY(compact.sizeHint().width() < full.sizeHint().width());
    QVERIFY(compact.sizeHint().height() < full.sizeHint().height());
    for (PlayButton* button : {&compact, &full}) {
        QCOMPARE(button->label(), QStringLiteral("Spielen"));
        // The first flag says that this game is starting, the second that the button is blocked.
        // Blocked alone gives half strength; both together give full strength and the other label,
        // as for the game being started.
        button->setState(false, true);
        QCOMPARE(button->drawnOpacity(), 0.5);
        QVERIFY(!button->isEnabled());
        button->setState(true, true);
        QCOMPARE(button->label(), QStringLiteral("Startet…"));
        QCOMPARE(button->drawnOpacity(), 1.0);
    }
}

// The numbers in the names are padded to two digits, so sorting by name keeps the order of the app
// ids: "Spiel 02" comes before "Spiel 10", and the last game is 2039.
void TestLibraryScreen::gridBuildsOnlyTheTilesInView()
{
    // Forty games in a scrolling column: only the rows in view and the next one are built, and
    // scrolling builds the others as they come.
    for (int i = 0; i < 40; ++i)
        install(QString::number(2000 + i), QStringLiteral("Spiel %1").arg(i, 2, 10, QLatin1Char('0')));
    readGames();
    MainWindow window;
    QScrollArea area;
    LibraryScreen* page = showInScrollingFrame(window, area, {860, 700});
    const int built = int(page->tiles().size());
    // A loose bound on purpose: at least one row of five, at most four rows. The exact rows are
    // checked with the large library below.
    QVERIFY2(built >= 5 && built <= 20, qPrintable(QString::number(built)));
    // The page knows 39 games for its tiles, one being in the banner; only the widgets are held
    // back.
    QCOMPARE(page->shelfGames().size(), 39);
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    QTRY_VERIFY(page->tile(QStringLiteral("2039")));
    QCOMPARE(page->tile(QStringLiteral("2039"))->game().name, QStringLiteral("Spiel 39"));
    // More tiles than before, because those built at the top stay when the view moves down.
    QVERIFY(page->tiles().size() > built);
}

void TestLibraryScreen::aLargeLibraryBuildsTheRowsInViewAndOneOnEitherSide_data()
{
    QTest::addColumn<double>("scrollTo"); // the share of the scroll range
    QTest::addColumn<int>("widthAfter"); // the frame's width once there; 0 keeps it
    QTest::newRow("at the top") << 0.0 << 0;
    QTest::newRow("scrolled to the middle") << 0.5 << 0;
    QTest::newRow("scrolled to the end") << 1.0 << 0;
    // A new width changes the number of columns, so other games come into view although nobody
    // scrolled. These rows make sure that a resize builds them too.
    QTest::newRow("widened to more columns in the middle") << 0.5 << 1300;
    QTest::newRow("narrowed to fewer columns in the middle") << 0.5 << 560;
    QTest::newRow("widened to more columns at the top") << 0.0 << 1300;
}

// Calculates the rows in reach from the geometry after each step and keeps their union in `built`.
// The grid must have exactly that: no row missing, and none built along the way of a jump.
void TestLibraryScreen::aLargeLibraryBuildsTheRowsInViewAndOneOnEitherSide()
{
    // Two thousand games in a scrolling frame: the rows in view and one more on either side are
    // built, however far down the frame stands, and every tile stands in its cell. Tiles built
    // before stay; a scroll or a resize adds exactly the rows that came into reach.
    QFETCH(double, scrollTo);
    QFETCH(int, widthAfter);
    for (int i = 0; i < 2000; ++i)
        install(QString::number(10000 + i), QStringLiteral("Spiel %1").arg(i, 4, 10, QLatin1Char('0')));
    readGames();
    QCOMPARE(BottleManager::shared().games().size(), 2000);
    MainWindow window;
    QScrollArea area;
    LibraryScreen* page = showInScrollingFrame(window, area, {860, 700});
    const auto* grid = page->findChild<GameGrid*>();
    QVERIFY(grid);
    // One of the two thousand is in the banner.
    QCOMPARE(grid->games().size(), 1999);

    QList<int> built = rowsInViewAndOneOnEitherSide(grid, area);
    // Guards the calculation itself: an empty expectation or one of nearly the whole list would
    // make the comparison after it worthless.
    QVERIFY2(!built.isEmpty() && built.size() < 50, qPrintable(ranges(built)));
    // Compared as text, so that a failure prints the rows and not two long lists of numbers.
    QCOMPARE(ranges(builtIndices(grid)), ranges(built));
    QVERIFY(tilesStandInTheirCells(grid));

    // What comes into reach is added to what was built.
    auto want = [&] {
        // The message for a wait that ran out; it shows the built and the expected ranges side by
        // side.
        return QStringLiteral("built %1, in reach %2")
            .arg(ranges(builtIndices(grid)), ranges(rowsInViewAndOneOnEitherSide(grid, area)));
    };
    // Asks only whether all rows in reach are there and ignores extra ones, since earlier tiles
    // remain. Extra rows are caught by the exact comparison that follows each wait.
    auto reached = [&] {
        const QList<int> now = builtIndices(grid);
        for (int index : rowsInViewAndOneOnEitherSide(grid, area)) {
            if (!std::binary_search(now.cbegin(), now.cend(), index))
                return false;
        }
        return true;
    };
    QScrollBar* bar = area.verticalScrollBar();
    // Without a scroll range the rows for the middle and the end would quietly test the top again.
    QVERIFY(bar->maximum() > 0);
    bar->setValue(int(std::lround(bar->maximum() * scrollTo)));
    QTRY_VERIFY2(reached(), qPrintable(want()));
    // Adds the rows of the new position. Those that the jump skipped are in neither list, so the
    // comparison fails if the grid built them on the way.
    built = united(built, rowsInViewAndOneOnEitherSide(grid, area));
    QCOMPARE(ranges(builtIndices(grid)), ranges(built));
    QVERIFY(tilesStandInTheirCells(grid));
    // At the very end the last game has to have its tile, which a mistake in counting the last row
    // would leave out.
    if (scrollTo >= 1)
        QVERIFY(grid->tile(grid->games().last().appID));

    if (widthAfter > 0) {
        // Remembered so that the wait below can tell when the new width has reached the grid.
        const int columns = GameGrid::columnCount(grid->width());
        area.resize(widthAfter, 700);
        QTRY_VERIFY(GameGrid::columnCount(grid->width()) != columns);
        QTRY_VERIFY2(reached(), qPrintable(want()));
        built = united(built, rowsInViewAndOneOnEitherSide(grid, area));
        // The indices stay valid across the resize, as they count games and not cells; only the
        // cells move, which the next line checks for old and new tiles alike.
        QCOMPARE(ranges(builtIndices(grid)), ranges(built));
        QVERIFY(tilesStandInTheirCells(grid));
    }
}

void TestLibraryScreen::aGridWithoutAScrollingFrameBuildsEveryTile_data()
{
    QTest::addColumn<int>("count");
    // With five columns 20 games fill four rows, and 23 leave three games in a fifth; a single
    // game is the smallest grid.
    QTest::newRow("one game") << 1;
    QTest::newRow("full rows") << 20;
    QTest::newRow("a last row part filled") << 23;
}

void TestLibraryScreen::aGridWithoutAScrollingFrameBuildsEveryTile()
{
    // Nothing cuts a grid that does not scroll: all of it is in view.
    QFETCH(int, count);
    // Handed to the grid directly, so neither manifests nor a scan are needed and no game is set
    // aside for a banner.
    QList<SteamGame> games;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("Spiel %1").arg(i, 2, 10, QLatin1Char('0'));
        games.append({QString::number(4000 + i), name, SteamApp::steamApps() + QStringLiteral("/common/") + name});
    }
    GameGrid grid;
    grid.setGames(games, std::nullopt, false);
    // The grid gets the full height it asks for at this width, so no row lies outside the widget.
    TestSupport::render(&grid, {860, grid.heightForWidth(860)});
    QCOMPARE(GameGrid::columnCount(grid.width()), 5);
    // The number of tiles is enough here, because builtIndices() finds at most one for each game.
    QCOMPARE(builtIndices(&grid).size(), count);
    QVERIFY(tilesStandInTheirCells(&grid));
}

void TestLibraryScreen::gamesThatArriveBeforeAPictureAreInIt()
{
    // The window opens with no games yet; the list arrives while its picture is still due. The
    // tiles must be built and in their cells before the next paint, not one frame after it.
    MainWindow window;
    QScrollArea area;
    area.setWidgetResizable(true);
    auto* page = qobject_cast<LibraryScreen*>(ViewTable::shared().pages.value(Screen::library)(window));
    area.setWidget(page);
    area.resize(860, 700);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    // The starting point: the page is on screen and has not built a tile.
    QVERIFY(page->tiles().isEmpty());

    QList<SteamGame> games;
    for (int i = 0; i < 12; ++i) {
        const QString appID = QString::number(3000 + i);
        const QString name = QStringLiteral("Spiel %1").arg(i, 2, 10, QLatin1Char('0'));
        // The manifests are written too, so that a scan that runs later finds the same games.
        install(appID, name);
        games.append({appID, name, SteamApp::steamApps() + QStringLiteral("/common/") + name});
    }
    // Published as the scan's result lands: no event is handled in between.
    BottleManager::shared().publishGamesForTesting(games);
    // Read at once and without a QTRY macro, which would handle events and so hide tiles that come
    // a frame late.
    const QList<GameTile*> tiles = page->tiles();
    QVERIFY(!tiles.isEmpty());
    for (GameTile* tile : tiles) {
        QVERIFY(!tile->isHidden());
        // A tile that was created but not yet laid out would have no size.
        QVERIFY2(tile->width() > 0 && tile->height() > 0, qPrintable(tile->game().name));
        // The grid already has the height of its rows: a tile beyond it would not be drawn.
        QVERIFY2(tile->geometry().bottom() < tile->parentWidget()->height(), qPrintable(tile->game().name));
    }
}

// Takes pictures of the page in two states and only checks that they differ; what they show is
// left to the eye.
void TestLibraryScreen::screenshots()
{
    installAll();
    setHours(id(5), 12.4);
    // The page as the window's column holds it: 26 pixels in from the window's edges.
    std::unique_ptr<MainWindow> window;
    // Each call makes a new window and a new page for it. The window is kept out here, since the
    // page needs it while it lives, and the page itself goes to the caller.
    const auto page = [&window] {
        window = std::make_unique<MainWindow>();
        auto* screen = qobject_cast<LibraryScreen*>(ViewTable::shared().pages.value(Screen::library)(*window));
        // The margins belong to the page, so it has to paint its own ground for them to appear in
        // the picture.
        screen->setAutoFillBackground(true);
        screen->setContentsMargins(26, 26, 26, 26);
        return screen;
    };
    const QSize size(880, 1060);
    // Without artwork: placeholders and the gradient of the game's colour.
    const auto plain = TestSupport::saveScreenshots(QStringLiteral("library-page"), page, size);
    // The pair of pictures must not be the same; that also rules out two blank ones.
    QVERIFY(plain.first != plain.second);

    // With artwork from the local server: covers for the first tiles, hero and logo for the banner;
    // one tile hovered and another one starting.
    Consent::shared().setGameArtworkEnabled(true);
    const QColor covers[] = {QColor(64, 92, 160), QColor(150, 70, 90), QColor(70, 130, 110), QColor(170, 130, 60)};
    for (int i = 0; i < 4; ++i)
        serve(id(i), QStringLiteral("library_600x900_2x.jpg"), covers[i], {120, 180});
    // Frost Harbor was played last, so the hero and the logo are served for it, while the covers
    // go to the first four tiles.
    serve(id(5), QStringLiteral("library_hero_2x.jpg"), QColor(60, 90, 150), {768, 248});
    m_https.server().setReply(QStringLiteral("/steam/apps/%1/logo_2x.png").arg(id(5)),
        HttpsFixture::reply(200, logo(QStringLiteral("Frost Harbor"), {560, 120}), "image/png"));
    {
        // Loads the artwork once through a page that is then thrown away. The pages for the
        // pictures find it in the store and need not wait for the server.
        std::unique_ptr<LibraryScreen> warmUp(page());
        TestSupport::render(warmUp.get(), size);
        for (int i : {0, 1, 2, 3})
            QTRY_VERIFY(warmUp->tile(id(i))->artwork()->showsPicture());
        QTRY_VERIFY(warmUp->banner()->showsLogo());
    }
    // Stays closed while the pictures are taken, so the started game keeps its spinner.
    AppFixture::Gate gate;
    ModelWiring::shared().launchGame = [&gate](SteamGame) -> QCoro::Task<> { return gate.pass(); };
    const auto artwork = TestSupport::saveScreenshots(
        QStringLiteral("library-page-artwork"),
        [&] {
            LibraryScreen* screen = page();
            // The page is rendered before tile() is used, because the grid builds its tiles only
            // once they are in view.
            TestSupport::render(screen, size);
            // Starts through the window and not by a click, as the Play button of a tile is on
            // view only under the pointer.
            window->play(screen->tile(id(3))->game());
            hover(screen->tile(id(1)));
            return screen;
        },
        size);
    QVERIFY(artwork.first != plain.first);
    // Ends the launch while gate and window still exist, and waits until the window has taken note
    // of it.
    gate.open();
    QTRY_VERIFY(!window->busy());
}

QUILLFERN_TEST_MAIN(TestLibraryScreen)

#include "TestLibraryScreen.moc"
