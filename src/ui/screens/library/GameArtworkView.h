#pragma once

#include "steam/ArtworkStore.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class AnimatedValue;
class Shimmer;

// One store picture of a game, clipped to a rounded rectangle and filling whatever frame the
// embedding view gives it (what overflows is cut off). Until the artwork store publishes the
// picture it shows a placeholder drawn from the game itself: a gradient in the game's own hue
// under its initials, shimmering while a picture may still arrive (artwork allowed and the store
// still loading it) and standing still otherwise: once the store has given up on the picture (no
// network, nothing on the server) the placeholder is all there is. The placeholder is drawn once
// per size and appearance and kept, so a shimmer frame costs a copy of it. When the picture comes it fades in over the placeholder, or replaces it at once
// with reduce motion on.
//
// The view never downloads anything itself: when it is shown, and again when its app id changes,
// it asks the store for the picture and then shows whatever the store publishes. Main thread.
class GameArtworkView : public QWidget
{
    Q_OBJECT

public:
    GameArtworkView(const QString& appID, const QString& name, ArtworkKind kind, double cornerRadius, bool bordered,
        QWidget* parent = nullptr);

    QString appID() const { return m_appID; }
    QString name() const { return m_name; }
    ArtworkKind kind() const { return m_kind; }
    // A new app id asks the store again; a new kind alone does not.
    void setGame(const QString& appID, const QString& name);
    void setKind(ArtworkKind kind);

    // The store has a picture for the view's app id and kind.
    bool showsPicture() const;
    // The placeholder's band sweeps.
    bool isShimmering() const;

    // The first characters of the name's first two words that are no article or conjunction
    // ("the", "of", "a", "an", "and", "der", "die", "das", "und", in any letter case); words are
    // separated by spaces, colons and hyphens. Without such a word, the name's first two
    // characters as they stand. Upper case.
    static QString initials(const QString& name);
    // The font and text the initials are drawn with in a box `width` wide: shrunk to at most half
    // size to fit, and only then cut.
    static QPair<QFont, QString> fittedInitials(const QString& initials, double width);
    // The placeholder's hue in [0, 1): the name hash of the app id (of the name when the app id is
    // empty), modulo 360, over 360. The same game has the same hue on every page and every start.
    static double hue(const QString& appID, const QString& name);
    // The two gradient colours of the placeholder, top-leading first.
    static QPair<QColor, QColor> placeholderColors(const QString& appID, const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void follow();
    void paintPlaceholder(QPainter& painter, const QRectF& area);
    // The placeholder in the view's shape at its current size and appearance, drawn when needed.
    const QPixmap& placeholder();

    QString m_appID;
    QString m_name;
    ArtworkKind m_kind;
    double m_radius;
    std::optional<QImage> m_image;
    // How far the picture covers the placeholder: 0 to 1.
    AnimatedValue* m_presence;
    QPointer<Shimmer> m_shimmer;
    // The store has been asked for the picture since the view was shown or its game changed.
    bool m_asked = false;
    QPixmap m_placeholder;
    QString m_placeholderKey;
};
