#pragma once

#include "prefix/SteamGame.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <optional>

class AnimatedValue;
class PlayButton;
class QAbstractButton;
class QHBoxLayout;

// The banner at the top of the games page for the game played last: the game's wide store picture
// (the hero, else its cover blurred, else a gradient in the game's own colour) under two shades,
// its logo or its name, up to three facts in small capsules (the best measured frame rate, what the
// game is built with, how long it has been played), the full Play button and "Einstellungen".
//
// While it is shown the banner asks the artwork store for the game's pictures (cover, hero, logo,
// header, in that order) and again whenever it shows another game; it takes every picture as the
// store publishes it. It follows the game library, the measurements store and the play history
// at every refresh of the page. Hovering zooms the hero a little and deepens the shadow below.
// Play and settings are signals the page turns into the window's actions. Main thread only.
class FeaturedGame : public QWidget
{
    Q_OBJECT

public:
    static constexpr int bannerHeight = 250;

    explicit FeaturedGame(const SteamGame& game, QWidget* parent = nullptr);

    const SteamGame& game() const { return m_game; }
    // Another app id asks the store for that game's pictures.
    void setGame(const SteamGame& game);
    // `busy`: this game is being started; `disabled`: some action of the window runs.
    void setState(bool busy, bool disabled);
    // Reads the facts and pictures again.
    void refresh();

    // What the background shows now.
    enum class Background { hero, portrait, gradient };
    Background background() const;
    bool showsLogo() const;
    bool isHovering() const { return m_hovering; }
    // How far the hover has come, 0 to 1: it deepens the banner's shadow.
    double hoverProgress() const;
    // The banner's shadow, which lies outside it and so is drawn by the page beneath it: deeper
    // while hovered (`hover` 1) than at rest (0).
    static void paintShadow(QPainter& painter, const QRectF& rect, double hover);

    // The game's colour where no picture is: the name hue of its app id (not of its name).
    static QColor gameColor(const QString& appID);
    // The facts as the capsules show them, in their order: symbol and text.
    struct Fact {
        QString symbol;
        QString text;
        bool prominent = false; // the measured frame rate, in the good colour

        bool operator==(const Fact&) const = default;
    };
    static QList<Fact> facts(const SteamGame& game);

    PlayButton* playButton() const { return m_play; }
    QAbstractButton* settingsButton() const { return m_settings; }

signals:
    void playRequested();
    void detailsRequested();
    void hoverProgressChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    class Title;
    class Logo;

    void requestArtwork();
    void followArtwork();
    void setHovering(bool hovering);
    void paintBackground(QPainter& painter, const QRectF& area);
    const QImage& blurredPortrait();

    SteamGame m_game;
    bool m_hovering = false;
    AnimatedValue* m_hover;
    AnimatedValue* m_zoom;

    std::optional<QImage> m_hero;
    std::optional<QImage> m_portrait;
    QImage m_blurred;
    qint64 m_blurredKey = 0;

    Title* m_title;
    Logo* m_logo;
    QWidget* m_facts;
    QHBoxLayout* m_factRow;
    QList<Fact> m_shownFacts;
    PlayButton* m_play;
    QAbstractButton* m_settings;
};
