#pragma once

#include "prefix/SteamGame.h"

#include <QWidget>

#include <optional>

class AnimatedValue;
class GameArtworkView;
class PlayButton;
class QPainter;
class QAbstractButton;
class TextLabel;

// One game in the grid of the games page: its cover (the portrait artwork, or the placeholder of
// the artwork view), the measured frame rate as a small badge in the cover's corner and, under the
// cover, the game's name and what it is built with. While the pointer rests on the tile, or while
// the game is being started, a dark layer over the cover carries a compact Play button and the
// round settings button, and the badge steps aside; the hovered tile rises by 4 pixels and its
// cover grows a little and casts a shadow.
//
// The tile takes what it shows from the game library (fingerprint, or whether one is being made)
// and the measurements store, and follows both. It starts nothing: Play and settings are signals
// the page turns into the window's actions. For assistive technology the tile is one button,
// named after the game and its engine line, whose default action is the Play button's press.
//
// The widget is wider and taller than its grid cell by `sideRoom` left and right and `topRoom`
// above, so that the lifted tile, its grown cover and the cover's shadow are not cut; only the
// cell (lifted with the tile) counts as the tile for the pointer. The tile uses no graphics effect
// around its cover: its buttons carry press effects, and Qt cannot nest effects reliably.
// Main thread only.
class GameTile : public QWidget
{
    Q_OBJECT

public:
    static constexpr int sideRoom = 8;
    static constexpr int topRoom = 8;
    // How far the hovered tile rises.
    static constexpr int lift = 4;

    explicit GameTile(const SteamGame& game, QWidget* parent = nullptr);

    const SteamGame& game() const { return m_game; }
    void setGame(const SteamGame& game);

    // `busy`: this game is being started; `disabled`: some action of the window runs.
    void setState(bool busy, bool disabled);
    bool isBusy() const { return m_busy; }
    bool isPlayDisabled() const { return m_disabled; }

    bool isHovering() const { return m_hovering; }
    // How far the hover has come, 0 to 1, and where the cover stands with it (lifted, grown).
    double hoverProgress() const;
    QRectF coverRect() const;
    // The cover's shadow, which reaches beyond the tile and so is drawn by the grid beneath it.
    static void paintCoverShadow(QPainter& painter, const QRectF& cover, double hover);
    // What the caption's second line says: the fingerprint's short summary, "wird untersucht…"
    // while the game is being fingerprinted, else "Windows-Spiel".
    static QString engineName(const SteamGame& game);
    QString engineName() const { return engineName(m_game); }
    // The median of the best measured configuration, as the badge writes it; none when the game
    // was never measured.
    static std::optional<QString> badgeText(const QString& appID);
    // The badge is meant to show (measured, not hovered), and the action layer (hovered or busy).
    bool showsBadge() const;
    bool showsActions() const;

    PlayButton* playButton() const { return m_play; }
    QAbstractButton* settingsButton() const { return m_settings; }
    GameArtworkView* artwork() const { return m_artwork; }
    TextLabel* nameLabel() const { return m_name; }
    TextLabel* engineLabel() const { return m_engine; }
    // The name and engine line as assistive technology reads them.
    QString accessibleText() const;

    // The cell height of a tile `width` wide: the 2:3 cover, 9 pixels, name and engine line.
    static int heightFor(int width);
    // The cell inside the widget's rectangle, where the tile stands while not lifted.
    QRect cell() const;

    // The accessible default action: Play, unless an action of the window runs.
    void pressPlay();

signals:
    void playRequested();
    void detailsRequested();
    void hoverProgressChanged();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Cover;
    class Badge;

    void followHover(const QPointF& position);
    void setHovering(bool hovering);
    void refresh();
    void updateLayers();
    void place();

    SteamGame m_game;
    bool m_busy = false;
    bool m_disabled = false;
    bool m_hovering = false;
    AnimatedValue* m_hover;

    Cover* m_cover;
    GameArtworkView* m_artwork;
    Badge* m_badge;
    QWidget* m_actions;
    PlayButton* m_play;
    QAbstractButton* m_settings;
    TextLabel* m_name;
    TextLabel* m_engine;
};
