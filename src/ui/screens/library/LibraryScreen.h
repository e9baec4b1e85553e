#pragma once

#include "prefix/SteamGame.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AnimatedValue;
class DesignButton;
class EmptyStateView;
class FeaturedGame;
class GameGrid;
class GameTile;
class QVBoxLayout;
class SearchField;
class TextLabel;

// The page "Spiele": the Steam games of the play prefix as the prefix manager's library scan lists
// them. The game played last stands in a large banner; the others fill a grid of tiles in the
// list's order; from seven games on a search field filters them by name. With no game yet, the page
// offers to open (or first install) Steam; while Steam is installed, a link resets it.
//
// The page keeps one tile per app id and updates it in place whenever the list is read again
// (every 8 seconds), so that hover and keyboard focus survive the refresh. Tiles are built as they
// scroll into view. The search text is the page's only state; it starts empty whenever the window
// builds the page anew and keeps filtering while the field is hidden.
//
// Everything else is read from the models at every refresh: the game list, the play history
// ("history.<app id>.last"), fingerprints, measurements. Every button calls one of the window's
// actions, handed in; their failures are the window's to report. Main thread only.
class LibraryScreen : public QWidget
{
    Q_OBJECT

public:
    // An empty Steam action (the Steam client's operations are missing) disables its button.
    struct Actions {
        std::function<void()> openSteam; // installs the Steam client first when it is missing
        std::function<void()> resetSteam;
        std::function<void(const SteamGame&)> play;
        std::function<void(const SteamGame&)> showDetails;
    };

    // The search field shows from this many games on.
    static constexpr int searchFrom = 7;

    LibraryScreen(const std::optional<QString>& busy, bool steamInstalled, Actions actions, QWidget* parent = nullptr);

    // The window's busy key: "game-<app id>" while that game starts. While it is set every Play
    // button, the empty page's Steam button and the reset link are disabled; the starting game's
    // Play button shows its spinner.
    const std::optional<QString>& busy() const { return m_busy; }
    void setBusy(const std::optional<QString>& busy);
    bool isSteamInstalled() const { return m_steamInstalled; }
    void setSteamInstalled(bool installed);

    // The search text, taken as typed (not trimmed).
    const QString& search() const { return m_search; }
    void setSearch(const QString& text);

    // The games whose name holds the search text, ignoring letter case; all of them without one.
    static QList<SteamGame> filter(const QList<SteamGame>& games, const QString& search);
    // The game started last (the largest "history.<app id>.last" above 0, the earlier in the list
    // of equal ones), else the list's first game; none for an empty list. The search plays no part.
    static std::optional<SteamGame> featured(const QList<SteamGame>& games);
    // The grid's games: the filtered ones, without the featured game while there is no search.
    static QList<SteamGame> shelf(const QList<SteamGame>& games, const QString& search);
    // Whether the games section shows: for an empty library, a shelf with games, or a search.
    static bool showsShelf(const QList<SteamGame>& games, const QString& search);

    // The banner; null while none is shown.
    FeaturedGame* banner() const;
    // The grid's games in order, and the tiles built so far (those in view), in grid order.
    QList<SteamGame> shelfGames() const;
    QList<GameTile*> tiles() const;
    GameTile* tile(const QString& appID) const;
    SearchField* searchField() const { return m_searchField; }
    TextLabel* sectionTitle() const { return m_title; }
    TextLabel* countLabel() const { return m_count; }
    EmptyStateView* emptyState() const { return m_empty; }
    DesignButton* emptyStateButton() const { return m_emptyButton; }
    TextLabel* noMatchLabel() const { return m_noMatch; }
    DesignButton* resetLink() const { return m_reset; }
    QWidget* gamesSection() const { return m_section; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void showBanner(const std::optional<SteamGame>& game);

    Actions m_actions;
    std::optional<QString> m_busy;
    bool m_steamInstalled;
    QString m_search;

    QVBoxLayout* m_column;
    QPointer<FeaturedGame> m_banner;
    QWidget* m_section;
    TextLabel* m_title;
    TextLabel* m_count;
    SearchField* m_searchField;
    EmptyStateView* m_empty;
    DesignButton* m_emptyButton;
    GameGrid* m_grid;
    TextLabel* m_noMatch;
    DesignButton* m_reset;
};

// The grid of the games page: one adaptive column definition (each column 136 to 174 pixels wide,
// 16 between columns, as many as fit), 18 pixels between rows, leading-aligned. It keeps one tile
// per app id and builds a tile only once its cell comes into view; a changed list moves the tiles
// to their new cells (smoothly, at once with reduce motion on).
class GameGrid : public QWidget
{
    Q_OBJECT

public:
    static constexpr int minimumColumn = 136;
    static constexpr int maximumColumn = 174;
    static constexpr int columnSpacing = 16;
    static constexpr int rowSpacing = 18;
    // Room kept free around the cells for what a hovered tile draws beyond its cell: its rise and
    // growth above, its growth at the sides (its shadow may be cut there).
    static constexpr int topRoom = 8;
    static constexpr int edgeRoom = 3;

    explicit GameGrid(QWidget* parent = nullptr);

    // `busy`: the app id whose game is being started; `disabled`: some action of the window runs.
    void setGames(const QList<SteamGame>& games, const std::optional<QString>& busyAppID, bool disabled);
    const QList<SteamGame>& games() const { return m_games; }
    QList<GameTile*> tiles() const;
    GameTile* tile(const QString& appID) const { return m_tiles.value(appID); }

    // Columns and their width for the grid's width.
    static int columnCount(int width);
    static double columnWidth(int width);
    // The cell of the game at `index` for the grid's width.
    QRect cellRect(int index, int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void playRequested(const SteamGame& game);
    void detailsRequested(const SteamGame& game);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // Builds the tiles whose cells are in view now (fading in when they join the list), and places
    // every tile.
    void buildVisible(bool arriving = false);
    void scheduleBuild();
    void place();

    // The cells for one width. Every tile has the same height, and measuring it takes font
    // metrics: a pass over the grid measures once, never once per game, so that a library of
    // thousands scrolls and resizes without a stall.
    struct Cells {
        int columns;
        double column; // the exact column width; a cell takes its whole pixels
        int width;
        int height;
        QRect at(int index) const;
    };
    static Cells cellsFor(int width);
    // The tile's widget around its cell, with the room its hover draws in.
    static QRect tileGeometry(const QRect& cell);

    QList<SteamGame> m_games;
    std::optional<QString> m_busy;
    bool m_disabled = false;
    QHash<QString, GameTile*> m_tiles;
    // Where each tile stood when the list last changed; it moves from there to its cell.
    QHash<QString, QRect> m_from;
    AnimatedValue* m_move;
    bool m_buildScheduled = false;
    QPointer<QWidget> m_scroller;
};
