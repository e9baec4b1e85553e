/*
 * Assembles a tile from stacked child widgets and keeps them in step with the pointer, the game
 * library and the measurements. Changed data or a new game runs refresh(), which rewrites the
 * texts and ends in updateLayers(); hover and busy changes go straight to updateLayers(), which
 * decides from the flags and the measurements which layer fades in. Movement takes a second path:
 * m_hover runs between 0 and 1, and each step calls place(), which derives the cover's and
 * caption's geometry from it. Within the cover, the resize events of its layers carry the new size
 * further down.
 */
#include "ui/screens/library/GameTile.h"

#include "planning/BenchmarkStore.h"
#include "platform/Format.h"
#include "steam/GameLibrary.h"
#include "ui/design/AnimatedValue.h"
#include "ui/design/FadePresence.h"
#include "ui/design/Motion.h"
#include "ui/design/Palette.h"
#include "ui/design/PressableStyle.h"
#include "ui/design/Shadows.h"
#include "ui/design/Shapes.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"
#include "ui/screens/library/GameArtworkView.h"
#include "ui/screens/library/PlayButton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QPainter>

#include <cmath>

namespace {

// Given to the artwork, the action layer's dark fill and the cover's shadow alike, so that their
// rounded outlines coincide.
constexpr double kCoverRadius = 11;
constexpr double kCoverGrowth = 0.03;
constexpr int kCaptionGap = 9;
constexpr int kCaptionSpacing = 2;
// Badge and settings button share this inset from the cover's top right corner, so they occupy the
// same spot.
constexpr int kCornerInset = 7;
const Shadows::Layer kCoverShadow {0.30, 16, QPointF(0, 8)};

QFont nameFont()
{
    return Typography::system(12.5, QFont::Medium);
}

// Rounded up so that a fractional font height does not cut the line: 15.2 becomes 16. heightFor()
// and place() both go through it, which keeps the reserved height and the laid out lines equal.
int lineHeight(const QFont& font)
{
    return int(std::ceil(QFontMetricsF(font).height()));
}

// The round settings button in the cover's corner; never disabled.
class SettingsDot final : public QAbstractButton
{
public:
    explicit SettingsDot(QWidget* parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("tileSettings"));
        setToolTip(QStringLiteral("Einstellungen und Übersetzungsplan"));
        setAccessibleName(QStringLiteral("Einstellungen und Übersetzungsplan"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        PressableStyle::apply(this, 0.972);
    }

    QSize sizeHint() const override
    {
        // The symbol's box with 5.5 pixels on either side, rounded up to a whole square: a box of
        // 12.4 would give 23.4 and so an edge of 24.
        const int edge = int(std::ceil(Symbols::boxSize(kSymbolSize) + 2 * 5.5));
        return {edge, edge};
    }

    void setFade(double fade)
    {
        m_fade = fade;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(m_fade);
        const QRectF area = rect();
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.5f));
        // Keyboard focus shows only in this ring, which goes from faint to strong.
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, hasFocus() ? 0.7f : 0.22f), 1));
        // A pen one pixel wide straddles its path; half a pixel inwards the whole ring lies inside
        // the widget, where otherwise its outer half would be cut off.
        painter.drawEllipse(area.adjusted(0.5, 0.5, -0.5, -0.5));
        Symbols::draw(painter, area, QStringLiteral("slider.horizontal.3"), kSymbolSize, Qt::white);
    }

private:
    static constexpr double kSymbolSize = 10;
    double m_fade = 1;
};

// The dark layer over the cover that carries the tile's buttons. It fades in and out by itself,
// its buttons with it: the buttons carry press effects, which no effect around them may wrap.
class ActionLayer final : public QWidget
{
public:
    explicit ActionLayer(QWidget* parent)
        : QWidget(parent)
        , m_presence(new FadePresence(this, Motion::hover))
    {
        setObjectName(QStringLiteral("tileActions"));
        connect(m_presence, &FadePresence::changed, this, [this] { applyFade(); });
    }

    // Expects both buttons to exist already as children of the layer. The current fade is handed
    // over at once, because a settings button starts at full opacity and would otherwise stand
    // visible until the first hover ended.
    void setButtons(PlayButton* play, SettingsDot* settings)
    {
        m_play = play;
        m_settings = settings;
        place();
        applyFade();
    }

    bool isShown() const { return m_presence->isShown(); }
    void setShown(bool shown) { m_presence->setShown(shown); }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    bool event(QEvent* event) override
    {
        // The Play button changed its size ("Startet…"): it stays centred.
        if (event->type() == QEvent::LayoutRequest)
            place();
        // Handled or not, the event goes on to QWidget, which dispatches paint, resize and all
        // other events from here.
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent*) override
    {
        const double p = std::clamp(m_presence->value(), 0.0, 1.0);
        // Faded out it draws nothing: the cover's shimmer repaints through it many times a second.
        if (p <= 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half black at full presence; midway through the fade, at 0.5, the alpha is 0.25.
        painter.fillPath(Shapes::roundedRect(rect(), kCoverRadius), QColor::fromRgbF(0, 0, 0, float(0.5 * p)));
    }

private:
    void place();
    void applyFade();

    PlayButton* m_play = nullptr;
    SettingsDot* m_settings = nullptr;
    FadePresence* m_presence;
};

// Does nothing until setButtons() has supplied both buttons, since a resize may come earlier. In a
// layer 180 wide, a settings button of 24 lands at x = 180 - 7 - 24 = 149.
void ActionLayer::place()
{
    if (!m_play || !m_settings)
        return;
    const QSize play = m_play->sizeHint();
    m_play->setGeometry(QRect(QPoint((width() - play.width()) / 2, (height() - play.height()) / 2), play));
    const QSize settings = m_settings->sizeHint();
    m_settings->setGeometry(QRect(QPoint(width() - kCornerInset - settings.width(), kCornerInset), settings));
}

// Each step of the fade passes through here: the buttons draw themselves with the value, and the
// layer repaints its own dark fill.
void ActionLayer::applyFade()
{
    const double p = std::clamp(m_presence->value(), 0.0, 1.0);
    if (m_play)
        m_play->setFade(p);
    if (m_settings)
        m_settings->setFade(p);
    update();
}

// The tile as assistive technology sees it: one button named after the game, whose default action
// presses Play; the cover's own controls are folded into it.
class TileAccessible final : public QAccessibleWidget
{
public:
    explicit TileAccessible(GameTile* tile)
        : QAccessibleWidget(tile, QAccessible::Button)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return tile()->accessibleText();
        // The base class falls back to the tooltip when a widget has no description, which would
        // have the install folder read aloud.
        if (t == QAccessible::Description)
            return QString();
        return QAccessibleWidget::text(t);
    }
    // These four answers have to agree: with no children reported, a hit test over the Play button
    // must end at the tile as well.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QStringList actionNames() const override { return {pressAction()}; }
    // Goes through the tile rather than the Play button, so it works while the action layer is
    // faded out and still respects the disabled state.
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            tile()->pressPlay();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // The cast holds because tileAccessible() creates this interface for GameTile objects alone.
    GameTile* tile() const { return static_cast<GameTile*>(widget()); }
};

// The class is matched by its name as text: renaming GameTile or moving it into a namespace would
// compile, yet leave the tile with Qt's default interface. Null hands the object on to the other
// factories.
QAccessibleInterface* tileAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("GameTile") && object && object->isWidgetType())
        return new TileAccessible(static_cast<GameTile*>(object));
    return nullptr;
}

} // namespace

// The cover: artwork, badge and action layer stacked on each other.
class GameTile::Cover final : public QWidget
{
public:
    using QWidget::QWidget;

    // Sets positions only; which layer lies on top follows from the order in which the children
    // were created.
    void setLayers(QList<QWidget*> fill, QWidget* corner)
    {
        m_fill = fill;
        m_corner = corner;
        place();
    }
    // Also called by the badge when its text changes, because a right-aligned widget moves with
    // its width: in a cover 200 wide, a badge of 30 stands at x = 163, one of 38 at x = 155.
    void place()
    {
        for (QWidget* layer : std::as_const(m_fill))
            layer->setGeometry(rect());
        if (m_corner) {
            const QSize size = m_corner->sizeHint();
            m_corner->setGeometry(QRect(QPoint(width() - kCornerInset - size.width(), kCornerInset), size));
        }
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    QList<QWidget*> m_fill;
    QWidget* m_corner = nullptr;
};

// The measured frame rate in a dark capsule with a green edge. It comes with a scale from 0.8 and
// a fade, and goes the same way.
class GameTile::Badge final : public QWidget
{
public:
    explicit Badge(QWidget* parent)
        : QWidget(parent)
        , m_presence(new FadePresence(this, Motion::hover))
    {
        setObjectName(QStringLiteral("tileBadge"));
        // The badge takes no pointer events; they reach whatever lies beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QString text() const { return m_text; }
    bool isShown() const { return m_presence->isShown(); }

    void setText(const QString& text)
    {
        if (text == m_text)
            return;
        m_text = text;
        resize(sizeHint());
        // The tile creates the badge with its cover as parent, and this unchecked cast depends on
        // that.
        if (auto* cover = static_cast<GameTile::Cover*>(parentWidget()))
            cover->place();
        update();
    }

    void setShown(bool shown) { m_presence->setShown(shown); }

    QSize sizeHint() const override
    {
        // Without a figure it never shows: nothing to measure (most tiles of a library).
        if (m_text.isEmpty())
            return {};
        const QFont font = Typography::system(10.5, QFont::Bold);
        // Measured with the font and the tabular digits that paintEvent() uses, so the capsule
        // fits the drawn figure.
        const double width = Typography::tabularWidth(font, m_text) + 2 * 6;
        const double height = QFontMetricsF(font).height() + 2 * 2.5;
        return {int(std::ceil(width)), int(std::ceil(height))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const double p = std::clamp(m_presence->value(), 0.0, 1.0);
        if (p <= 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setOpacity(p);
        const QRectF area = rect();
        const double scale = 0.8 + 0.2 * p;
        // Moving the origin to the centre and back makes the badge scale about its middle; without
        // it, it would shrink towards its top left corner. Halfway through, scale is 0.9 and
        // opacity 0.5.
        painter.translate(area.center());
        painter.scale(scale, scale);
        painter.translate(-area.center());
        painter.fillPath(Shapes::capsule(area), QColor::fromRgbF(0, 0, 0, 0.55f));
        QColor edge = Palette::ok.in(this);
        edge.setAlphaF(0.7f);
        painter.setPen(QPen(edge, 1));
        painter.drawPath(Shapes::capsule(area.adjusted(0.5, 0.5, -0.5, -0.5)));
        painter.setFont(Typography::system(10.5, QFont::Bold));
        painter.setPen(Qt::white);
        Typography::drawTabular(painter, area, Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    FadePresence* m_presence;
};

GameTile::GameTile(const SteamGame& game, QWidget* parent)
    : QWidget(parent)
    , m_game(game)
    , m_hover(new AnimatedValue(this, 0))
{
    // The initialiser of a local static runs once, so the factory is installed with the first tile
    // and not again for later ones.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(tileAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);

    setObjectName(QStringLiteral("gameTile"));
    // Without tracking, moves arrive only while a button is held, and the tile could not notice
    // the pointer crossing from the surrounding room into the cell.
    setMouseTracking(true);

    m_cover = new Cover(this);
    m_cover->setObjectName(QStringLiteral("tileCover"));
    // Artwork, badge and action layer are created in stacking order: a later sibling lies above
    // the earlier ones.
    m_artwork = new GameArtworkView(game.appID, game.name, ArtworkKind::portrait, kCoverRadius, true, m_cover);
    m_badge = new Badge(m_cover);

    auto* actions = new ActionLayer(m_cover);
    m_actions = actions;
    m_play = new PlayButton(true, actions);
    connect(m_play, &QAbstractButton::clicked, this, &GameTile::playRequested);
    auto* settings = new SettingsDot(actions);
    m_settings = settings;
    connect(m_settings, &QAbstractButton::clicked, this, &GameTile::detailsRequested);
    actions->setButtons(m_play, settings);
    m_cover->setLayers({m_artwork, actions}, m_badge);

    m_name = new TextLabel(game.name, nameFont(), Foreground::primary, TextLabel::Lines::one, this);
    m_name->setObjectName(QStringLiteral("tileName"));
    m_engine = new TextLabel(
        QString(), Typography::font(TextStyle::caption2), Foreground::secondary, TextLabel::Lines::one, this);
    m_engine->setObjectName(QStringLiteral("tileEngine"));

    // Besides the layout, each step is announced to the outside, because the grid has to repaint
    // the shadow it draws for this tile.
    connect(m_hover, &AnimatedValue::changed, this, [this] {
        place();
        emit hoverProgressChanged();
    });
    GameLibrary& library = GameLibrary::shared();
    connect(&library, &GameLibrary::fingerprintsChanged, this, &GameTile::refresh);
    connect(&library, &GameLibrary::scanningChanged, this, &GameTile::refresh);
    connect(&BenchmarkStore::shared(), &BenchmarkStore::measurementsChanged, this, &GameTile::refresh);
    // Comes last, as it writes to the labels, the badge and the action layer, which must all exist
    // by then.
    refresh();
}

void GameTile::setGame(const SteamGame& game)
{
    // The grid passes every kept tile its game again on each update, so an unchanged one has to
    // cost nothing. For a changed one, hover and busy state stay as they are.
    if (game == m_game)
        return;
    m_game = game;
    m_artwork->setGame(game.appID, game.name);
    m_name->setText(game.name);
    refresh();
}

// The two flags are independent: while one game starts, its own tile gets busy and disabled, and
// the others get disabled alone. Only busy affects which layers show.
void GameTile::setState(bool busy, bool disabled)
{
    if (busy == m_busy && disabled == m_disabled)
        return;
    m_busy = busy;
    m_disabled = disabled;
    m_play->setState(busy, disabled);
    updateLayers();
}

QString GameTile::engineName(const SteamGame& game)
{
    const GameLibrary& library = GameLibrary::shared();
    // A finished fingerprint wins over a running scan, so a known engine stays on display while
    // the game is examined again.
    if (const std::optional<GameFingerprint> fingerprint = library.fingerprint(game))
        return fingerprint->shortSummary();
    if (library.scanning().contains(game.appID))
        return QStringLiteral("wird untersucht…");
    return QStringLiteral("Windows-Spiel");
}

std::optional<QString> GameTile::badgeText(const QString& appID)
{
    const QList<ConfigurationResult> results = BenchmarkStore::shared().results(appID);
    if (results.isEmpty())
        return std::nullopt;
    // Takes the first entry without comparing, so the badge depends on the order in which the
    // store returns its results.
    return Format::fixed(results.first().median, 0);
}

bool GameTile::showsBadge() const
{
    return m_badge->isShown();
}

// The same condition that updateLayers() hands to the action layer; the two have to change
// together.
bool GameTile::showsActions() const
{
    return m_hovering || m_busy;
}

QString GameTile::accessibleText() const
{
    return m_game.name + QStringLiteral(", ") + engineName();
}

// Must add up the same parts as place(), or the caption would not fit its cell. With text lines of
// 16 and 14, a width of 180 gives 270 + 9 + 16 + 2 + 14 = 311.
int GameTile::heightFor(int width)
{
    return int(std::lround(width * 1.5)) + kCaptionGap + lineHeight(nameFont()) + kCaptionSpacing
        + lineHeight(Typography::font(TextStyle::caption2));
}

// The reverse of GameGrid::tileGeometry(): a widget of 196 by 319 holds a cell of 180 by 311 at
// (8, 8). There is no extra room below.
QRect GameTile::cell() const
{
    return rect().adjusted(sideRoom, topRoom, -sideRoom, 0);
}

// Emits the signal without a click on the Play button, so the disabled state has to be checked
// here.
void GameTile::pressPlay()
{
    if (!m_disabled)
        emit playRequested();
}

void GameTile::refresh()
{
    const QString engine = engineName();
    if (engine != m_engine->text())
        m_engine->setText(engine);
    setAccessibleName(accessibleText());
    // The install folder as a path, never read as markup.
    setToolTip(TextLabel::plainToolTip(m_game.installDir));
    updateLayers();
}

void GameTile::updateLayers()
{
    const std::optional<QString> badge = badgeText(m_game.appID);
    // When a measurement disappears, the old text stays in place, so the badge fades out with its
    // last figure instead of collapsing to an empty size.
    if (badge)
        m_badge->setText(*badge);
    m_badge->setShown(badge.has_value() && !m_hovering);
    // The header knows this layer only as a QWidget, because its class is local to this source
    // file.
    static_cast<ActionLayer*>(m_actions)->setShown(m_hovering || m_busy);
    m_name->setColor(m_hovering ? Palette::accent : Foreground::primary);
}

void GameTile::setHovering(bool hovering)
{
    // Every pointer move ends up here; without this check each one would start the animation
    // again.
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    m_hover->animateTo(hovering ? 1 : 0, Motion::hover);
    updateLayers();
}

// Entering the widget is not yet entering the tile, so enter and move events both test the
// position. The tested area rises with the animation: with the cell's top at 8, a pointer at y = 5
// misses a resting tile but meets a fully lifted one, whose top is at 4.
void GameTile::followHover(const QPointF& position)
{
    // The room around the cell is the tile's only to draw in; while lifted, the tile stands in
    // the room above its cell.
    const QRectF standing = QRectF(cell()).translated(0, -lift * m_hover->value());
    setHovering(standing.contains(position));
}

void GameTile::enterEvent(QEnterEvent* event)
{
    followHover(event->position());
    QWidget::enterEvent(event);
}

void GameTile::leaveEvent(QEvent* event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

void GameTile::mouseMoveEvent(QMouseEvent* event)
{
    followHover(event->position());
    QWidget::mouseMoveEvent(event);
}

void GameTile::resizeEvent(QResizeEvent*)
{
    place();
}

QRectF GameTile::coverRect() const
{
    // The hovered cover stands higher and grows about its centre; its children follow its size.
    const QRect area = cell();
    // At full hover, a cell 180 wide has its 180 by 270 cover raised by 4 and enlarged by 3
    // percent: 2.7 pixels more left and right, 4.05 above and below, 185.4 by 278.1 in all.
    const double h = m_hover->value();
    QRectF cover(area.x(), area.y() - lift * h, area.width(), std::round(area.width() * 1.5));
    const double grow = kCoverGrowth * h;
    return cover.marginsAdded(QMarginsF(
        cover.width() * grow / 2, cover.height() * grow / 2, cover.width() * grow / 2, cover.height() * grow / 2));
}

// Clamped because callers use it as an opacity; the geometry works with the raw animated value.
double GameTile::hoverProgress() const
{
    return std::clamp(m_hover->value(), 0.0, 1.0);
}

void GameTile::paintCoverShadow(QPainter& painter, const QRectF& cover, double hover)
{
    if (hover <= 0)
        return;
    // Faded through the painter: one blurred image serves every step.
    const double opacity = painter.opacity();
    // Multiplied into the painter's own opacity and put back afterwards, since the grid draws the
    // shadows of several tiles with one painter.
    painter.setOpacity(opacity * hover);
    Shadows::paintRoundedRect(painter, cover, kCoverRadius, kCoverShadow);
    painter.setOpacity(opacity);
}

void GameTile::place()
{
    const QRect area = cell();
    const double h = m_hover->value();
    const int raised = int(std::lround(lift * h));
    const int coverHeight = int(std::lround(area.width() * 1.5));
    // Rounds outwards to whole pixels, so the widget is never smaller than the computed cover.
    m_cover->setGeometry(coverRect().toAlignedRect());
    // Uses the cover's height before growth, so the caption rises with the tile but is not pushed
    // down by the larger cover; the gap narrows instead. With the cell at y = 8 and a cover of
    // 270, the name moves from 287 at rest to 283 when lifted.
    int y = area.y() - raised + coverHeight + kCaptionGap;
    const int nameHeight = lineHeight(nameFont());
    m_name->setGeometry(area.x(), y, area.width(), nameHeight);
    y += nameHeight + kCaptionSpacing;
    m_engine->setGeometry(area.x(), y, area.width(), lineHeight(Typography::font(TextStyle::caption2)));
}
