/*
 * Draws the games page's banner and keeps its pictures, title and facts in step with the shared
 * stores. Store signals lead to refresh or followArtwork, which copy the current state into
 * members; paintEvent then draws the picture and two dark shades from those members, while title,
 * logo, chips and buttons are child widgets on top. Pictures are requested when the banner is
 * shown or switched to another game while visible, and they arrive later through the store's
 * signal. Hovering drives two animated values: one is passed on for the shadow, the other zooms
 * the hero.
 */
#include "ui/screens/library/FeaturedGame.h"

#include "planning/BenchmarkStore.h"
#include "platform/Format.h"
#include "steam/ArtworkStore.h"
#include "steam/GameHistory.h"
#include "steam/GameLibrary.h"
#include "ui/design/AnimatedValue.h"
#include "ui/design/Depth.h"
#include "ui/design/Motion.h"
#include "ui/design/Palette.h"
#include "ui/design/PressableStyle.h"
#include "ui/design/Shadows.h"
#include "ui/design/Shapes.h"
#include "ui/design/Symbols.h"
#include "ui/design/Typography.h"
#include "ui/screens/library/PlayButton.h"
#include "ui/screens/common/ProgramGlyph.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The banner's clip, its rim and both shadow layers share this radius; if one of them differed,
// the corners would no longer line up.
constexpr double kRadius = 15;
constexpr int kInset = 22;
// The hero's zoom follows the pointer on a slow spring that does not overshoot.
const Motion::Animation kZoom = Motion::Animation::springy(0.7, 1.0);
const Shadows::Layer kRestShadow {0.22, 16, QPointF(0, 8)};
const Shadows::Layer kHoverShadow {0.34, 26, QPointF(0, 12)};

QColor white(double opacity)
{
    return QColor::fromRgbF(1, 1, 1, float(opacity));
}

// Where `source` lands when it fills `area` keeping its proportions, scaled by `zoom` about the
// centre: the overflow is cut.
QRectF aspectFill(const QSizeF& source, const QRectF& area, double zoom)
{
    // The larger of the two ratios makes the picture cover both sides. A 1920 × 620 source in a
    // 1000 × 250 area gives max(0.521, 0.403) = 0.521, so it lands at 1000 × 323 and about 36
    // pixels hang over at top and bottom. Both sides of `source` are divisors and must be above
    // zero.
    const double scale = std::max(area.width() / source.width(), area.height() / source.height()) * zoom;
    QRectF target(0, 0, source.width() * scale, source.height() * scale);
    target.moveCenter(area.center());
    return target;
}

// Three box passes along rows and columns: close to a Gaussian of the same reach.
void boxBlur(QImage& image, int radius)
{
    // Works in place on an image of 32 bits per pixel, since the scan lines are read as QRgb. Each
    // pass reads from `copy` and writes to `image`; the first write detaches the two, so a pixel
    // already averaged is never fed into its neighbours within the same pass.
    const int w = image.width(), h = image.height();
    QImage copy = image;
    auto pass = [&](bool horizontal) {
        const int length = horizontal ? w : h;
        const int lines = horizontal ? h : w;
        for (int line = 0; line < lines; ++line) {
            for (int i = 0; i < length; ++i) {
                int sum[4] = {0, 0, 0, 0};
                int count = 0;
                for (int k = -radius; k <= radius; ++k) {
                    // Beyond the border the edge pixel is repeated, so `count` comes to 2 * radius
                    // + 1 everywhere and the edges do not darken.
                    const int j = std::clamp(i + k, 0, length - 1);
                    const QRgb p = horizontal ? reinterpret_cast<const QRgb*>(copy.constScanLine(line))[j]
                                              : reinterpret_cast<const QRgb*>(copy.constScanLine(j))[line];
                    sum[0] += qRed(p);
                    sum[1] += qGreen(p);
                    sum[2] += qBlue(p);
                    sum[3] += qAlpha(p);
                    ++count;
                }
                // The sums are of premultiplied values, so a transparent pixel adds no colour of
                // its own to the average.
                const QRgb out = qRgba(sum[0] / count, sum[1] / count, sum[2] / count, sum[3] / count);
                if (horizontal)
                    reinterpret_cast<QRgb*>(image.scanLine(line))[i] = out;
                else
                    reinterpret_cast<QRgb*>(image.scanLine(i))[line] = out;
            }
        }
        // Hands this pass's result to the next one as its input; without it the vertical pass
        // would start again from the unblurred picture.
        copy = image;
    };
    for (int round = 0; round < 3; ++round) {
        pass(true);
        pass(false);
    }
}

// An opaque blur of `radius` pixels of the source: the picture is shrunk so that the blur spans a
// few of its pixels, blurred there, and scaled up smoothly when drawn.
QImage blurred(const QImage& source, double radius)
{
    // A radius of 3 or less keeps the full size. A radius of 13.8 shrinks by 4.6, so a 600 × 900
    // cover is blurred at about 130 × 195; three passes of radius 2 reach 6 of those pixels, about
    // 28 of the source's. The result keeps the small size, and the caller has to scale it up.
    const double shrink = std::max(1.0, radius / 3.0);
    // At least one pixel per side, since scaling a very flat or narrow picture down could
    // otherwise give an empty image.
    const QSize small(std::max(1, int(source.width() / shrink)), std::max(1, int(source.height() / shrink)));
    QImage image = source.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    boxBlur(image, 2);
    return image;
}

// One fact: a symbol and a short text on a capsule, quiet white or, prominent, in its tint.
class Chip final : public QWidget
{
public:
    Chip(const FeaturedGame::Fact& fact, QWidget* parent)
        : QWidget(parent)
        , m_fact(fact)
    {
        setObjectName(QStringLiteral("chip"));
        // The class is local to this file, so text and symbol are also set as dynamic properties,
        // which code elsewhere can read through QObject::property.
        setProperty("text", fact.text);
        setProperty("symbol", fact.symbol);
        setAccessibleName(fact.text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF text(textFont());
        // Inset, symbol, gap, text, inset: paintEvent places symbol and text with the same 9 and
        // 5, so a change here has to be made there too.
        const double width = 9 + Symbols::boxSize(kSymbolSize) + 5 + text.horizontalAdvance(m_fact.text) + 9;
        const double height = 4.5 + std::max(text.height(), Symbols::boxSize(kSymbolSize)) + 4.5;
        return {int(std::ceil(width)), int(std::ceil(height))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const QRectF area = rect();
        // A prominent chip uses one tint for fill, outline and text, at different opacities; the
        // others mix plain white.
        const QColor base = m_fact.prominent ? Palette::ok.in(this) : QColor(Qt::white);
        auto at = [&base](double opacity) {
            QColor c = base;
            c.setAlphaF(float(opacity));
            return c;
        };
        const QColor ink = m_fact.prominent ? base : white(0.86);
        painter.fillPath(Shapes::capsule(area), m_fact.prominent ? at(0.18) : white(0.13));
        painter.setPen(QPen(m_fact.prominent ? at(0.40) : white(0.14), 1));
        // The pen is centred on its path, so moving the path in by half a pixel keeps the one
        // pixel outline wholly inside the widget.
        painter.drawPath(Shapes::capsule(area.adjusted(0.5, 0.5, -0.5, -0.5)));
        const double box = Symbols::boxSize(kSymbolSize);
        Symbols::draw(painter, QRectF(9, (area.height() - box) / 2, box, box), m_fact.symbol, kSymbolSize, ink);
        painter.setFont(textFont());
        painter.setPen(ink);
        // The rectangle reaches past the right edge, which does no harm to left-aligned text:
        // sizeHint has already reserved the text's full width.
        painter.drawText(QRectF(9 + box + 5, 0, area.width(), area.height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_fact.text);
    }

private:
    static constexpr double kSymbolSize = 9.5;
    static QFont textFont() { return Typography::system(11, QFont::Medium); }

    FeaturedGame::Fact m_fact;
};

// "Einstellungen" on a faint white capsule; never disabled.
class SettingsCapsule final : public QAbstractButton
{
public:
    explicit SettingsCapsule(QWidget* parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("bannerSettings"));
        setText(QStringLiteral("Einstellungen"));
        setFont(Typography::system(12, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        PressableStyle::apply(this, 0.972);
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        const double box = Symbols::boxSize(12);
        // The insets of 13 and the gap must match the positions in paintEvent.
        return {int(std::ceil(13 + box + kGap + metrics.horizontalAdvance(text()) + 13)),
            int(std::ceil(8 + std::max(metrics.height(), box) + 8))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const QRectF area = rect();
        painter.fillPath(Shapes::capsule(area), white(0.14));
        // The button paints itself completely, so the brighter outline is what shows keyboard
        // focus here.
        painter.setPen(QPen(white(hasFocus() ? 0.7 : 0.20), 1));
        painter.drawPath(Shapes::capsule(area.adjusted(0.5, 0.5, -0.5, -0.5)));
        const double box = Symbols::boxSize(12);
        Symbols::draw(painter, QRectF(13, (area.height() - box) / 2, box, box), QStringLiteral("slider.horizontal.3"),
            12, Qt::white);
        painter.setFont(font());
        painter.setPen(Qt::white);
        painter.drawText(QRectF(13 + box + kGap, 0, area.width(), area.height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }

private:
    static constexpr double kGap = 6;
};

} // namespace

// The game's name as the title: white, bold, at most two lines of at most 380 pixels, the second
// cut with an ellipsis, over a soft shadow.
class FeaturedGame::Title final : public QWidget
{
public:
    explicit Title(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("bannerTitle"));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setFont(titleFont());
        // The widget takes ownership of the effect, which renders everything the widget paints, so
        // the shadow follows the letters and not the rectangle.
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.6f));
        shadow->setBlurRadius(8);
        shadow->setOffset(0, 2);
        setGraphicsEffect(shadow);
    }

    QString text() const { return m_text; }
    void setText(const QString& text)
    {
        if (text == m_text)
            return;
        m_text = text;
        setAccessibleName(text);
        // Text, font and width limit are all that the line breaks depend on, so they are worked
        // out once here. This must come before updateGeometry, because sizeHint measures m_lines.
        m_lines = lines();
        updateGeometry();
        update();
    }
    // The lines as drawn.
    QStringList shownLines() const { return m_lines; }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        double width = 0;
        for (const QString& line : m_lines)
            width = std::max(width, metrics.horizontalAdvance(line));
        // An empty title still counts as one line, so its height does not drop to zero.
        return {int(std::ceil(width)), int(std::ceil(metrics.lineSpacing() * std::max<qsizetype>(1, m_lines.size())))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font());
        painter.setPen(Qt::white);
        // drawText with a point places the baseline there, hence the ascent is added for the first
        // line.
        const QFontMetricsF metrics(font());
        for (qsizetype i = 0; i < m_lines.size(); ++i)
            painter.drawText(QPointF(0, metrics.ascent() + i * metrics.lineSpacing()), m_lines[i]);
    }

private:
    static constexpr double kMaxWidth = 380;

    static QFont titleFont() { return Typography::system(27, QFont::Bold); }

    // Breaks the text at kMaxWidth and returns one or two lines. If a name needs three, the first
    // is taken as laid out, and everything from the start of the second goes through elidedText as
    // a single string, which cuts it with an ellipsis.
    QStringList lines() const
    {
        const QFont font = titleFont();
        QTextLayout layout(m_text, font);
        QTextOption option;
        // A single word wider than the limit is broken inside the word instead of running past the
        // edge.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QStringList found;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(kMaxWidth);
            if (found.size() == 1) {
                // The second line takes the rest of the text, cut to the width.
                const QString rest = m_text.mid(line.textStart());
                // simplified turns line breaks and runs of spaces into single spaces, since this
                // string is drawn on one line.
                found << QFontMetricsF(font).elidedText(rest.simplified(), Qt::ElideRight, kMaxWidth);
                break;
            }
            found << m_text.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return found;
    }

    QString m_text;
    QStringList m_lines;
};

// The game's logo, fitted into at most 300 × 76 pixels at the bottom-leading corner, over a soft
// shadow; it fades in when it arrives and out when it goes.
class FeaturedGame::Logo final : public QWidget
{
public:
    explicit Logo(QWidget* parent)
        : QWidget(parent)
        , m_presence(new AnimatedValue(this, 0))
    {
        setObjectName(QStringLiteral("bannerLogo"));
        // The box keeps its size whatever the logo's proportions, so the rows around it do not
        // move when one logo replaces another.
        setFixedSize(300, 76);
        hide();
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.5f));
        shadow->setBlurRadius(10);
        shadow->setOffset(0, 3);
        setGraphicsEffect(shadow);
        // Hides the widget at the end of a fade-out. The test for m_image is needed because a
        // fade-in also starts from 0 and must not hide the logo again.
        connect(m_presence, &AnimatedValue::changed, this, [this](double value) {
            if (value <= 0 && !m_image)
                hide();
        });
    }

    bool isShown() const { return m_image.has_value(); }

    // An empty `image` takes the logo away. Presence is animated just when a logo comes or goes;
    // one logo replacing another swaps at once at the current opacity.
    void setImage(const std::optional<QImage>& image)
    {
        const bool had = m_image.has_value();
        if (image)
            m_image = image;
        else
            m_image.reset();
        if (image) {
            // Kept after m_image is reset, so that paintEvent still has a picture to draw while
            // the logo fades out.
            m_last = *image;
            show();
        }
        if (had != image.has_value())
            m_presence->animateTo(image ? 1 : 0, Motion::smooth);
        // With the presence already at 0 there may be no change to wait for, so the widget is
        // hidden directly.
        if (!image && m_presence->value() <= 0)
            hide();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const double p = std::clamp(m_presence->value(), 0.0, 1.0);
        if (p <= 0 || m_last.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(p);
        // A 1200 × 200 logo becomes 300 × 50 and is drawn from y = 26, so it stands on the lower
        // edge. Smaller logos are scaled up to the box as well.
        const QSizeF fitted = QSizeF(m_last.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(QPointF(0, height() - fitted.height()), fitted), m_last);
    }

private:
    std::optional<QImage> m_image;
    QImage m_last;
    AnimatedValue* m_presence;
};

// Builds the children first, then connects the stores, and calls refresh last, because refresh
// writes to the title, the logo and the fact row. Pictures the store already holds appear from the
// start; requests wait for showEvent.
FeaturedGame::FeaturedGame(const SteamGame& game, QWidget* parent)
    : QWidget(parent)
    , m_game(game)
    , m_hover(new AnimatedValue(this, 0))
    , m_zoom(new AnimatedValue(this, 0))
{
    setObjectName(QStringLiteral("featuredGame"));
    setFixedHeight(bannerHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Makes Qt repaint the widget when the pointer enters or leaves.
    setAttribute(Qt::WA_Hover);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kInset, kInset, kInset, kInset);
    column->setSpacing(12);
    // The stretch takes up the free height, which pushes title, facts and buttons to the bottom.
    column->addStretch(1);

    m_title = new Title(this);
    column->addWidget(m_title, 0, Qt::AlignLeft | Qt::AlignBottom);
    m_logo = new Logo(this);
    column->addWidget(m_logo, 0, Qt::AlignLeft | Qt::AlignBottom);

    m_facts = new QWidget(this);
    m_facts->setObjectName(QStringLiteral("bannerFacts"));
    m_factRow = new QHBoxLayout(m_facts);
    m_factRow->setContentsMargins(0, 0, 0, 0);
    m_factRow->setSpacing(8);
    column->addWidget(m_facts, 0, Qt::AlignLeft);

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(9);
    m_play = new PlayButton(false, this);
    connect(m_play, &QAbstractButton::clicked, this, &FeaturedGame::playRequested);
    buttons->addWidget(m_play, 0, Qt::AlignVCenter);
    m_settings = new SettingsCapsule(this);
    connect(m_settings, &QAbstractButton::clicked, this, &FeaturedGame::detailsRequested);
    buttons->addWidget(m_settings, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    column->addLayout(buttons);

    new Depth::RimShape(kRadius, 1.4, this);

    connect(m_hover, &AnimatedValue::changed, this, &FeaturedGame::hoverProgressChanged);

    ArtworkStore& store = ArtworkStore::shared();
    // The store reports pictures of every game, so others are filtered out. The kind does not
    // matter, as followArtwork reads all it needs again. With `this` as context the connection
    // ends with the banner, while the shared store lives on.
    connect(&store, &ArtworkStore::imageChanged, this, [this](const QString& appID, ArtworkKind, bool) {
        if (appID == m_game.appID)
            followArtwork();
    });
    // Clearing concerns all games, so there is no id to compare; the banner rereads the store and
    // falls back as far as it must.
    connect(&store, &ArtworkStore::imagesCleared, this, &FeaturedGame::followArtwork);
    GameLibrary& library = GameLibrary::shared();
    // These three run for changes to any game; refresh rebuilds the chips just when this game's
    // facts differ.
    connect(&library, &GameLibrary::fingerprintsChanged, this, &FeaturedGame::refresh);
    connect(&library, &GameLibrary::scanningChanged, this, &FeaturedGame::refresh);
    connect(&BenchmarkStore::shared(), &BenchmarkStore::measurementsChanged, this, &FeaturedGame::refresh);
    refresh();
}

void FeaturedGame::setGame(const SteamGame& game)
{
    if (game == m_game)
        return;
    // Has to be compared before m_game is overwritten. The new game must then be in place before
    // requestArtwork, which reads the id from it.
    const bool another = game.appID != m_game.appID;
    m_game = game;
    // A hidden banner asks for nothing here; showEvent makes up for it with whichever game is set
    // by then.
    if (another && isVisible())
        requestArtwork();
    refresh();
}

void FeaturedGame::setState(bool busy, bool disabled)
{
    m_play->setState(busy, disabled);
}

double FeaturedGame::hoverProgress() const
{
    // Limits the value so that paintShadow's weights, `hover` and 1 - `hover`, stay between 0 and
    // 1.
    return std::clamp(m_hover->value(), 0.0, 1.0);
}

void FeaturedGame::paintShadow(QPainter& painter, const QRectF& rect, double hover)
{
    // At rest and hovered cross-faded: one blurred image each serves every step.
    const double opacity = painter.opacity();
    // Scales the opacity the caller has set instead of replacing it, and restores it at the end.
    // At `hover` 0.25 the rest shadow gets 75 percent of it and the deeper one 25.
    painter.setOpacity(opacity * (1 - hover));
    Shadows::paintRoundedRect(painter, rect, kRadius, kRestShadow);
    painter.setOpacity(opacity * hover);
    Shadows::paintRoundedRect(painter, rect, kRadius, kHoverShadow);
    painter.setOpacity(opacity);
}

QColor FeaturedGame::gameColor(const QString& appID)
{
    // Saturation 0.34 and value 0.62 are also used by GameArtworkView::placeholderColors, so a
    // game's placeholder and its banner share one colour; change both together.
    return QColor::fromHsvF(float(ProgramGlyph::hue(appID)), 0.34f, 0.62f, 1.0f);
}

QList<FeaturedGame::Fact> FeaturedGame::facts(const SteamGame& game)
{
    QList<Fact> facts;
    // The frame rate shown is the median of the first result, so the order in which the store
    // returns them decides which measurement it is.
    const QList<ConfigurationResult> results = BenchmarkStore::shared().results(game.appID);
    if (!results.isEmpty())
        facts.append(Fact {QStringLiteral("speedometer"),
            Format::fixed(results.first().median, 0) + QStringLiteral(" Bilder/s"), true});
    const GameLibrary& library = GameLibrary::shared();
    // A known fingerprint wins over a running scan: at most one of these two facts appears, and
    // neither if the game is unknown and not being scanned.
    if (const std::optional<GameFingerprint> fingerprint = library.fingerprint(game))
        facts.append(Fact {QStringLiteral("cpu"), fingerprint->shortSummary(), false});
    else if (library.scanning().contains(game.appID))
        facts.append(Fact {QStringLiteral("magnifyingglass"), QStringLiteral("wird untersucht…"), false});
    // Below half an hour the whole number would read 0, so the fact is left out.
    if (const std::optional<double> hours = GameHistory::hoursPlayed(game.appID); hours && *hours >= 0.5)
        facts.append(Fact {QStringLiteral("clock"), Format::fixed(*hours, 0) + QStringLiteral(" h gespielt"), false});
    return facts;
}

FeaturedGame::Background FeaturedGame::background() const
{
    // paintBackground dereferences the optional that belongs to the returned value, so a case may
    // be returned only while its picture is present.
    if (m_hero)
        return Background::hero;
    if (m_portrait)
        return Background::portrait;
    return Background::gradient;
}

bool FeaturedGame::showsLogo() const
{
    // Turns false as soon as the logo is taken away, even while its last picture is still fading
    // out.
    return m_logo->isShown();
}

void FeaturedGame::refresh()
{
    m_title->setText(m_game.name);
    const QList<Fact> now = facts(m_game);
    // Most refreshes change nothing here; comparing first spares deleting and recreating the chips
    // and laying them out again.
    if (now != m_shownFacts) {
        m_shownFacts = now;
        // takeAt passes ownership of the item to the caller, and an item does not own its widget,
        // so both have to be deleted.
        while (QLayoutItem* item = m_factRow->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const Fact& fact : now)
            m_factRow->addWidget(new Chip(fact, m_facts));
    }
    // A hidden row takes neither height nor spacing in the column.
    m_facts->setVisible(!now.isEmpty());
    followArtwork();
}

void FeaturedGame::followArtwork()
{
    const ArtworkStore& store = ArtworkStore::shared();
    // An empty answer replaces the old picture as well, so nothing of a previous game or a cleared
    // store stays behind.
    m_hero = store.image(m_game.appID, ArtworkKind::hero);
    m_portrait = store.image(m_game.appID, ArtworkKind::portrait);
    const std::optional<QImage> logo = store.image(m_game.appID, ArtworkKind::logo);
    m_logo->setImage(logo);
    // Title and logo stand for each other: the name returns as soon as there is no logo.
    m_title->setVisible(!logo);
    update();
}

void FeaturedGame::requestArtwork()
{
    // This merely asks; followArtwork picks up what the store publishes.
    ArtworkStore& store = ArtworkStore::shared();
    for (const ArtworkKind kind : {ArtworkKind::portrait, ArtworkKind::hero, ArtworkKind::logo, ArtworkKind::header})
        store.request(m_game.appID, kind);
}

void FeaturedGame::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    requestArtwork();
}

void FeaturedGame::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QWidget::enterEvent(event);
}

void FeaturedGame::leaveEvent(QEvent* event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

void FeaturedGame::setHovering(bool hovering)
{
    // Without this check a repeated call would start both animations again.
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    m_hover->animateTo(hovering ? 1 : 0, Motion::smooth);
    m_zoom->animateTo(hovering ? 1 : 0, kZoom);
}

const QImage& FeaturedGame::blurredPortrait()
{
    // Blurred once per picture and banner width: the blur's reach is measured on screen.
    const QRectF target = aspectFill(QSizeF(m_portrait->size()), QRectF(rect()), 1.3);
    // Screen pixels per source pixel. For a 600 × 900 cover in a banner 1000 wide it is 1000 / 600
    // * 1.3 = 2.17, so 30 pixels on screen become a radius of 13.8 in the source. The 1.3 must
    // equal the zoom paintBackground draws with. The caller has to make sure m_portrait is set.
    const double onScreen = target.width() / m_portrait->width();
    // cacheKey changes with the picture's contents, and the width is mixed into the upper bits.
    // The height can stay out, as the banner's is fixed.
    const qint64 key = m_portrait->cacheKey() ^ (qint64(width()) << 48);
    if (key != m_blurredKey || m_blurred.isNull()) {
        // The lower bound of 0.01 keeps the division finite and the radius at 3000 or less.
        m_blurred = blurred(*m_portrait, 30 / std::max(onScreen, 0.01));
        m_blurredKey = key;
    }
    return m_blurred;
}

void FeaturedGame::paintBackground(QPainter& painter, const QRectF& area)
{
    const QColor color = gameColor(m_game.appID);
    switch (background()) {
    case Background::hero: {
        // Fully hovered the zoom is 1.045, and the clamp caps it at 1.054. It must not fall below
        // 1, or the hero would no longer cover the banner.
        const double zoom = 1 + 0.045 * std::clamp(m_zoom->value(), 0.0, 1.2);
        painter.drawImage(aspectFill(QSizeF(m_hero->size()), area, zoom), *m_hero);
        break;
    }
    case Background::portrait: {
        const QImage& soft = blurredPortrait();
        // Enlarged by 1.3, the outer rim of the blur, where edge pixels were repeated, is mostly
        // cut off.
        painter.drawImage(aspectFill(QSizeF(soft.size()), area, 1.3), soft);
        QColor veil = color;
        veil.setAlphaF(0.18f);
        painter.fillRect(area, veil);
        break;
    }
    case Background::gradient: {
        QLinearGradient gradient(area.topLeft(), area.bottomRight());
        QColor from = color, to = color;
        from.setAlphaF(0.75f);
        to.setAlphaF(0.25f);
        gradient.setColorAt(0, from);
        gradient.setColorAt(1, to);
        painter.fillRect(area, gradient);
        break;
    }
    }
}

void FeaturedGame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = rect();
    // The clip stays set for the picture and for both shades, so all of them end at the same
    // rounded corners.
    painter.setClipPath(Shapes::roundedRect(area, kRadius));
    paintBackground(painter, area);

    // Darkens the leading side, where the white text stands, and has faded out at 88 percent of
    // the width; beyond that the last stop's full transparency continues.
    QLinearGradient across(area.topLeft(), area.topRight());
    across.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.90f));
    across.setColorAt(0.24, QColor::fromRgbF(0, 0, 0, 0.72f));
    across.setColorAt(0.62, QColor::fromRgbF(0, 0, 0, 0.22f));
    across.setColorAt(0.88, QColor::fromRgbF(0, 0, 0, 0));
    painter.fillRect(area, across);
    // The second shade rises from the lower edge and adds to the first: in the bottom-left corner
    // 0.10 * 0.45 = 0.045 of the picture's light remains.
    QLinearGradient up(area.bottomLeft(), area.topLeft());
    up.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.55f));
    up.setColorAt(0.5, QColor::fromRgbF(0, 0, 0, 0.12f));
    up.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0));
    painter.fillRect(area, up);
}
