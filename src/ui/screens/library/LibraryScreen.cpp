#include "ui/screens/library/LibraryScreen.h"

#include "prefix/BottleManager.h"
#include "remote/RemoteConfig.h"
#include "steam/StoredNumbers.h"
#include "ui/design/AnimatedValue.h"
#include "ui/design/DesignButton.h"
#include "ui/design/EmptyStateView.h"
#include "ui/design/Motion.h"
#include "ui/design/Presence.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextField.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"
#include "ui/screens/library/FeaturedGame.h"
#include "ui/screens/library/GameTile.h"
#include "ui/screens/library/SearchField.h"
#include "ui/screens/library/SponsorCard.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kSectionSpacing = 30;
constexpr int kShelfSpacing = 14;
// The banner comes down from the top edge as it fades in, and goes back up.
const QPointF kBannerEntrance(0, -16);

// Rounds towards minus infinity, for rows above the grid's top as well.
int floorDivision(int a, int b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

// Seconds since 1970 of the game's last start; absent, zero, negative or not a number counts as
// never played (0).
double lastStart(const QString& appID)
{
    const double last = StoredNumbers::realOrZero(QStringLiteral("history.") + appID + QStringLiteral(".last"));
    return std::isfinite(last) && last > 0 ? last : 0;
}

std::optional<QString> busyAppID(const std::optional<QString>& busy)
{
    static const QString prefix = QStringLiteral("game-");
    if (busy && busy->startsWith(prefix))
        return busy->mid(prefix.size());
    return std::nullopt;
}

} // namespace

// The page ----------------------------------------------------------------------------------------

LibraryScreen::LibraryScreen(const std::optional<QString>& busy, bool steamInstalled, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_busy(busy)
    , m_steamInstalled(steamInstalled)
{
    setObjectName(QStringLiteral("libraryScreen"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(kSectionSpacing);

    // The games section: header, then the empty page, the grid or the word that nothing matched.
    m_section = new QWidget(this);
    m_section->setObjectName(QStringLiteral("gamesSection"));
    auto* section = new QVBoxLayout(m_section);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(kShelfSpacing);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(12);
    auto* titleBlock = new QVBoxLayout();
    titleBlock->setSpacing(2);
    const QFont titleFont = Typography::system(15, QFont::DemiBold);
    m_title = new TextLabel(QString(), titleFont, Foreground::primary, TextLabel::Lines::one, m_section);
    m_title->setObjectName(QStringLiteral("shelfTitle"));
    m_count = new TextLabel(
        QString(), Typography::font(TextStyle::caption), Foreground::secondary, TextLabel::Lines::one, m_section);
    m_count->setObjectName(QStringLiteral("shelfCount"));
    titleBlock->addWidget(m_title);
    titleBlock->addWidget(m_count);
    titleBlock->addStretch(1);
    m_searchField = new SearchField(m_section);
    // Title and search text stand on one baseline: the one that sits higher moves down.
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF fieldMetrics(m_searchField->field()->font());
    const double fieldBaseline
        = (m_searchField->sizeHint().height() - fieldMetrics.height()) / 2 + fieldMetrics.ascent();
    const int shift = int(std::lround(fieldBaseline - titleMetrics.ascent()));
    titleBlock->setContentsMargins(0, std::max(0, shift), 0, 0);
    header->addLayout(titleBlock);
    header->addStretch(1);
    auto* fieldColumn = new QVBoxLayout();
    fieldColumn->setContentsMargins(0, std::max(0, -shift), 0, 0);
    fieldColumn->addWidget(m_searchField);
    fieldColumn->addStretch(1);
    header->addLayout(fieldColumn);
    section->addLayout(header);
    connect(m_searchField, &SearchField::textChanged, this, &LibraryScreen::setSearch);

    m_emptyButton = new DesignButton(QString(), DesignButton::Style::borderedProminent);
    m_emptyButton->setObjectName(QStringLiteral("openSteam"));
    m_emptyButton->setTint(Palette::accent);
    connect(m_emptyButton, &QAbstractButton::clicked, this, [this] {
        if (m_actions.openSteam)
            m_actions.openSteam();
    });
    m_empty = new EmptyStateView(QStringLiteral("square.grid.2x2"), QStringLiteral("Noch keine Spiele"),
        QStringLiteral("Melde dich in Steam an und lade ein Spiel – es erscheint hier von selbst."), m_emptyButton,
        m_section);
    m_empty->setObjectName(QStringLiteral("emptyState"));
    section->addWidget(m_empty);

    m_grid = new GameGrid(m_section);
    connect(m_grid, &GameGrid::playRequested, this, [this](const SteamGame& game) {
        if (m_actions.play)
            m_actions.play(game);
    });
    connect(m_grid, &GameGrid::detailsRequested, this, [this](const SteamGame& game) {
        if (m_actions.showDetails)
            m_actions.showDetails(game);
    });
    section->addWidget(m_grid);

    m_noMatch = new TextLabel(QStringLiteral("Kein Spiel heißt so."), Typography::font(TextStyle::callout),
        Foreground::secondary, TextLabel::Lines::wrap, m_section);
    m_noMatch->setObjectName(QStringLiteral("noMatch"));
    m_noMatch->setAlignment(Qt::AlignCenter);
    m_noMatch->setContentsMargins(0, 30, 0, 30);
    section->addWidget(m_noMatch);
    m_column->addWidget(m_section);

    m_reset = new DesignButton(QStringLiteral("Steam neu aufsetzen"), DesignButton::Style::link, this);
    m_reset->setObjectName(QStringLiteral("resetSteam"));
    m_reset->setTextFont(Typography::font(TextStyle::caption));
    m_reset->setToolTip(
        QStringLiteral("Beendet Steam, räumt seinen Zwischenspeicher auf und startet neu. Anmeldung und "
                       "Spiele bleiben erhalten."));
    connect(m_reset, &QAbstractButton::clicked, this, [this] {
        if (m_actions.resetSteam)
            m_actions.resetSteam();
    });
    m_column->addWidget(m_reset, 0, Qt::AlignLeft);

    // Whether it draws anything is the card's own decision.
    m_column->addWidget(new SponsorCard(this));
    m_column->addStretch(1);

    connect(&BottleManager::shared(), &BottleManager::gamesChanged, this, [this] {
        refresh();
        // The list may arrive while the window waits for its picture: the new height of the grid
        // is settled now, so that this picture shows the tiles in their places, not the next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    });
    // Nothing is read from the configuration; a new one only draws the page again.
    connect(&RemoteConfig::shared(), &RemoteConfig::valuesChanged, this, &LibraryScreen::refresh);
    refresh();
}

void LibraryScreen::setBusy(const std::optional<QString>& busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    refresh();
}

void LibraryScreen::setSteamInstalled(bool installed)
{
    if (installed == m_steamInstalled)
        return;
    m_steamInstalled = installed;
    refresh();
}

void LibraryScreen::setSearch(const QString& text)
{
    m_searchField->setText(text);
    if (text == m_search)
        return;
    m_search = text;
    refresh();
}

QList<SteamGame> LibraryScreen::filter(const QList<SteamGame>& games, const QString& search)
{
    if (search.isEmpty())
        return games;
    QList<SteamGame> kept;
    for (const SteamGame& game : games) {
        if (game.name.contains(search, Qt::CaseInsensitive))
            kept.append(game);
    }
    return kept;
}

std::optional<SteamGame> LibraryScreen::featured(const QList<SteamGame>& games)
{
    std::optional<SteamGame> chosen;
    double latest = 0;
    for (const SteamGame& game : games) {
        // Only a strictly later start replaces the choice: of equal ones the earlier game stays.
        const double last = lastStart(game.appID);
        if (last > latest) {
            latest = last;
            chosen = game;
        }
    }
    if (!chosen && !games.isEmpty())
        chosen = games.first();
    return chosen;
}

QList<SteamGame> LibraryScreen::shelf(const QList<SteamGame>& games, const QString& search)
{
    QList<SteamGame> shown = filter(games, search);
    if (!search.isEmpty())
        return shown;
    if (const std::optional<SteamGame> top = featured(games))
        shown.removeIf([&top](const SteamGame& game) { return game.appID == top->appID; });
    return shown;
}

bool LibraryScreen::showsShelf(const QList<SteamGame>& games, const QString& search)
{
    return games.isEmpty() || !shelf(games, search).isEmpty() || !search.isEmpty();
}

FeaturedGame* LibraryScreen::banner() const
{
    return m_banner && !m_banner->isHidden() && (!Presence::of(m_banner) || Presence::of(m_banner)->isPresent())
        ? m_banner.data()
        : nullptr;
}

QList<SteamGame> LibraryScreen::shelfGames() const
{
    return m_grid->games();
}

QList<GameTile*> LibraryScreen::tiles() const
{
    return m_grid->tiles();
}

GameTile* LibraryScreen::tile(const QString& appID) const
{
    return m_grid->tile(appID);
}

void LibraryScreen::refresh()
{
    const QList<SteamGame>& games = BottleManager::shared().games();
    const bool disabled = m_busy.has_value();
    const std::optional<QString> starting = busyAppID(m_busy);

    showBanner(m_search.isEmpty() ? featured(games) : std::nullopt);
    if (m_banner) {
        const bool busy = starting && *starting == m_banner->game().appID;
        m_banner->setState(busy, disabled);
    }

    // A library still being read for the first time is not empty, only unknown: its section
    // waits for the list rather than say "Noch keine Spiele".
    m_section->setVisible(BottleManager::shared().gamesKnown() && showsShelf(games, m_search));
    m_title->setText(games.isEmpty() ? QStringLiteral("Deine Spiele") : QStringLiteral("Alle Spiele"));
    m_count->setText(QString::number(games.size()) + QStringLiteral(" installiert"));
    m_count->setVisible(!games.isEmpty());
    m_searchField->setVisible(games.size() >= searchFrom);

    const QList<SteamGame> shelved = shelf(games, m_search);
    m_empty->setVisible(games.isEmpty());
    m_emptyButton->setText(
        m_steamInstalled ? QStringLiteral("Steam öffnen") : QStringLiteral("Steam installieren & öffnen"));
    m_emptyButton->setEnabled(!disabled && m_actions.openSteam);
    m_emptyButton->updateGeometry();
    m_grid->setVisible(!shelved.isEmpty());
    m_grid->setGames(shelved, starting, disabled);
    m_noMatch->setVisible(!games.isEmpty() && shelved.isEmpty());
    // The grid keeps room above its cells for a lifted tile; the header's gap gives it back.
    static_cast<QVBoxLayout*>(m_section->layout())
        ->setSpacing(m_grid->isVisibleTo(m_section) ? kShelfSpacing - GameGrid::topRoom : kShelfSpacing);

    m_reset->setVisible(m_steamInstalled);
    m_reset->setEnabled(!disabled && m_actions.resetSteam);
}

void LibraryScreen::showBanner(const std::optional<SteamGame>& game)
{
    if (!game) {
        if (m_banner && !m_banner->isHidden()) {
            Presence* presence = Presence::of(m_banner);
            if (!presence)
                presence = new Presence(m_banner, kBannerEntrance);
            presence->setPresent(false);
        }
        return;
    }
    if (m_banner && m_banner->game().appID == game->appID) {
        m_banner->setGame(*game);
        // The banner comes back with an entrance that removes itself once it is in place: its
        // buttons carry effects of their own, which an effect left in place would not let paint.
        if (m_banner->isHidden() || (Presence::of(m_banner) && !Presence::of(m_banner)->isPresent()))
            Presence::enter(m_banner, kBannerEntrance);
        return;
    }
    // Another game moves into the banner: it comes in anew, a little livelier than a plain entrance.
    const bool replacing = m_banner != nullptr;
    if (m_banner) {
        m_banner->hide();
        m_banner->deleteLater();
    }
    auto* banner = new FeaturedGame(*game, this);
    m_banner = banner;
    connect(banner, &FeaturedGame::playRequested, this, [this, banner] {
        if (m_actions.play)
            m_actions.play(banner->game());
    });
    connect(banner, &FeaturedGame::detailsRequested, this, [this, banner] {
        if (m_actions.showDetails)
            m_actions.showDetails(banner->game());
    });
    connect(banner, &FeaturedGame::hoverProgressChanged, this, qOverload<>(&QWidget::update));
    m_column->insertWidget(0, banner);
    Presence::enter(banner, kBannerEntrance, replacing ? Motion::appear : Motion::smooth);
    connect(banner, &QObject::destroyed, this, qOverload<>(&QWidget::update));
}

void LibraryScreen::paintEvent(QPaintEvent*)
{
    if (!m_banner || m_banner->isHidden())
        return;
    // The banner's shadow lies outside the banner, on the page; it comes and goes with the banner.
    const Presence* presence = Presence::of(m_banner);
    const double shown = presence ? std::clamp(presence->progress(), 0.0, 1.0) : 1.0;
    if (shown <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(shown);
    const QRectF area = QRectF(m_banner->geometry()).translated(kBannerEntrance * (1 - shown));
    FeaturedGame::paintShadow(painter, area, m_banner->hoverProgress());
}

// The grid ----------------------------------------------------------------------------------------

GameGrid::GameGrid(QWidget* parent)
    : QWidget(parent)
    , m_move(new AnimatedValue(this, 1))
{
    setObjectName(QStringLiteral("gameGrid"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(m_move, &AnimatedValue::changed, this, &GameGrid::place);
}

int GameGrid::columnCount(int width)
{
    const int room = width - 2 * edgeRoom;
    return std::max(1, (room + columnSpacing) / (minimumColumn + columnSpacing));
}

double GameGrid::columnWidth(int width)
{
    const int columns = columnCount(width);
    const double room = width - 2 * edgeRoom - (columns - 1) * columnSpacing;
    return std::clamp(room / columns, double(std::min(minimumColumn, std::max(1, width))), double(maximumColumn));
}

GameGrid::Cells GameGrid::cellsFor(int width)
{
    const double column = columnWidth(width);
    const int cellWidth = int(std::floor(column));
    return {columnCount(width), column, cellWidth, GameTile::heightFor(cellWidth)};
}

QRect GameGrid::Cells::at(int index) const
{
    const int row = index / columns;
    const int x = edgeRoom + int(std::lround((index % columns) * (column + columnSpacing)));
    const int y = topRoom + row * (height + rowSpacing);
    return {x, y, width, height};
}

QRect GameGrid::cellRect(int index, int width) const
{
    return cellsFor(width).at(index);
}

int GameGrid::heightForWidth(int width) const
{
    if (m_games.isEmpty())
        return 0;
    const Cells cells = cellsFor(width);
    const int rows = int((m_games.size() + cells.columns - 1) / cells.columns);
    return topRoom + rows * cells.height + (rows - 1) * rowSpacing;
}

QSize GameGrid::sizeHint() const
{
    const int width = 5 * maximumColumn + 4 * columnSpacing + 2 * edgeRoom;
    return {width, heightForWidth(width)};
}

QSize GameGrid::minimumSizeHint() const
{
    return {minimumColumn + 2 * edgeRoom, 0};
}

QList<GameTile*> GameGrid::tiles() const
{
    QList<GameTile*> built;
    for (const SteamGame& game : m_games) {
        if (GameTile* tile = m_tiles.value(game.appID))
            built.append(tile);
    }
    return built;
}

void GameGrid::setGames(const QList<SteamGame>& games, const std::optional<QString>& busyAppID, bool disabled)
{
    const bool orderChanged = [&] {
        if (games.size() != m_games.size())
            return true;
        for (qsizetype i = 0; i < games.size(); ++i) {
            if (games[i].appID != m_games[i].appID)
                return true;
        }
        return false;
    }();
    m_busy = busyAppID;
    m_disabled = disabled;

    // What left the list goes; what stays keeps its tile, and with it hover and focus.
    QSet<QString> kept;
    for (const SteamGame& game : games)
        kept.insert(game.appID);
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        if (!kept.contains(it.key())) {
            it.value()->hide();
            it.value()->deleteLater();
            it = m_tiles.erase(it);
        } else {
            ++it;
        }
    }
    if (orderChanged) {
        // The tiles move from where they stand to their new cells.
        m_from.clear();
        for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it)
            m_from.insert(it.key(), it.value()->geometry());
    }
    m_games = games;
    for (const SteamGame& game : std::as_const(m_games)) {
        if (GameTile* tile = m_tiles.value(game.appID)) {
            tile->setGame(game);
            tile->setState(m_busy && *m_busy == game.appID, m_disabled);
        }
    }
    if (orderChanged) {
        updateGeometry();
        m_move->setImmediately(0);
        m_move->animateTo(1, Motion::smooth);
        // Games that join a grid already shown fade in; the first filling just stands there.
        buildVisible(!m_from.isEmpty());
    }
}

QRect GameGrid::tileGeometry(const QRect& cell)
{
    return cell.adjusted(-GameTile::sideRoom, -GameTile::topRoom, GameTile::sideRoom, 0);
}

void GameGrid::place()
{
    const double p = std::clamp(m_move->value(), 0.0, 1.0);
    const Cells cells = cellsFor(width());
    for (qsizetype i = 0; i < m_games.size(); ++i) {
        GameTile* tile = m_tiles.value(m_games[i].appID);
        if (!tile)
            continue;
        const QRect to = tileGeometry(cells.at(int(i)));
        const auto from = m_from.constFind(m_games[i].appID);
        if (p >= 1 || from == m_from.cend() || !from->isValid()) {
            tile->setGeometry(to);
            continue;
        }
        auto mix = [p](int a, int b) { return int(std::lround(a + (b - a) * p)); };
        tile->setGeometry(QRect(mix(from->x(), to.x()), mix(from->y(), to.y()), to.width(), to.height()));
    }
    if (p >= 1)
        m_from.clear();
    // A hovered tile's shadow moves with it.
    update();
}

void GameGrid::buildVisible(bool arriving)
{
    m_buildScheduled = false;
    if (!isVisible() || m_games.isEmpty() || width() <= 0) {
        place();
        return;
    }
    // The part of the grid inside the scrolling viewport, one row more on either side so that a
    // scroll finds its tiles ready; the whole grid when it does not scroll.
    QRect view = rect();
    if (auto* area = qobject_cast<QScrollArea*>(m_scroller.data())) {
        QWidget* viewport = area->viewport();
        view = QRect(mapFrom(viewport, QPoint(0, 0)), viewport->size());
    }
    const Cells cells = cellsFor(width());
    const int pitch = cells.height + rowSpacing;
    view.adjust(0, -pitch, 0, pitch);
    // The rows stand at one pitch, so the view's top and bottom tell which rows meet it: only
    // their games are looked at, however long the list. A tile reaches from the room above its
    // cell down to the cell's last line: the first row is the first whose last line is at or below
    // the view's top, the last one the last whose room starts at or above the view's bottom.
    const int rows = int((m_games.size() + cells.columns - 1) / cells.columns);
    const int firstRow = std::max(0, floorDivision(view.top() - topRoom - cells.height, pitch) + 1);
    const int lastRow = std::min(rows - 1, floorDivision(view.bottom() - topRoom + GameTile::topRoom, pitch));
    const qsizetype end = std::min(m_games.size(), qsizetype(lastRow + 1) * cells.columns);
    for (qsizetype i = qsizetype(firstRow) * cells.columns; i < end; ++i) {
        const SteamGame& game = m_games[i];
        if (m_tiles.contains(game.appID))
            continue;
        const QRect geometry = tileGeometry(cells.at(int(i)));
        if (!geometry.intersects(view))
            continue;
        auto* tile = new GameTile(game, this);
        tile->setState(m_busy && *m_busy == game.appID, m_disabled);
        // The tile's game is read when it is pressed: a refreshed entry counts.
        connect(tile, &GameTile::playRequested, this, [this, tile] { emit playRequested(tile->game()); });
        connect(tile, &GameTile::detailsRequested, this, [this, tile] { emit detailsRequested(tile->game()); });
        connect(tile, &GameTile::hoverProgressChanged, this, qOverload<>(&QWidget::update));
        m_tiles.insert(game.appID, tile);
        tile->setGeometry(geometry);
        if (arriving)
            Presence::enter(tile, QPointF(0, 0));
        else
            tile->show();
    }
    place();
}

void GameGrid::scheduleBuild()
{
    if (m_buildScheduled)
        return;
    m_buildScheduled = true;
    QTimer::singleShot(0, this, [this] { buildVisible(); });
}

void GameGrid::paintEvent(QPaintEvent*)
{
    // A hovered cover's shadow reaches beyond its tile; the grid draws it beneath the tiles.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const GameTile* tile : std::as_const(m_tiles)) {
        if (tile->isVisible() && tile->hoverProgress() > 0)
            GameTile::paintCoverShadow(
                painter, tile->coverRect().translated(tile->geometry().topLeft()), tile->hoverProgress());
    }
}

void GameGrid::resizeEvent(QResizeEvent*)
{
    buildVisible();
}

void GameGrid::moveEvent(QMoveEvent*)
{
    scheduleBuild();
}

void GameGrid::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_scroller) {
        for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(up)) {
                m_scroller = area;
                connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &GameGrid::scheduleBuild);
                break;
            }
        }
    }
    buildVisible();
}
