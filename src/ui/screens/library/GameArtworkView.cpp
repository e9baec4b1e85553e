/*
 * Shows one picture of a game, or a coloured placeholder with the name's initials while there is
 * none. Store signals, the setters and showEvent lead to follow, which rereads the picture, starts
 * the fade and switches the shimmer. paintEvent then lays the picture over the cached placeholder
 * at the opacity given by the presence value. m_asked records whether the store has been asked for
 * the current game, which tells "not requested yet" apart from "nothing came".
 */
#include "ui/screens/library/GameArtworkView.h"

#include "ui/design/AnimatedValue.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Depth.h"
#include "ui/design/Motion.h"
#include "ui/design/Palette.h"
#include "ui/design/Shapes.h"
#include "ui/design/Shimmer.h"
#include "ui/design/Typography.h"
#include "ui/screens/common/ProgramGlyph.h"

#include <QPainter>
#include <QTextBoundaryFinder>

namespace {

// The first `count` user-perceived characters of the text (a letter keeps its combining marks).
QString leadingCharacters(const QString& text, int count)
{
    // The finder returns -1 once the text is used up, so a text with fewer than `count` characters
    // comes back whole and an empty one stays empty.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = graphemes.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

bool isStopWord(const QString& word)
{
    static const QStringList stopWords {QStringLiteral("the"), QStringLiteral("of"), QStringLiteral("a"),
        QStringLiteral("an"), QStringLiteral("and"), QStringLiteral("der"), QStringLiteral("die"),
        QStringLiteral("das"), QStringLiteral("und")};
    // The list is in lower case, so the word is lowered first and "The" matches too.
    return stopWords.contains(word.toLower());
}

constexpr double kInitialsSize = 30;
constexpr double kInitialsPadding = 8;

} // namespace

GameArtworkView::GameArtworkView(
    const QString& appID, const QString& name, ArtworkKind kind, double cornerRadius, bool bordered, QWidget* parent)
    : QWidget(parent)
    , m_appID(appID)
    , m_name(name)
    , m_kind(kind)
    , m_radius(cornerRadius)
{
    setObjectName(QStringLiteral("gameArtwork"));
    setAccessibleName(name);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_presence = new AnimatedValue(this, 0);
    connect(m_presence, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    if (bordered)
        new Depth::RimShape(cornerRadius, 1.0, this);

    ArtworkStore& store = ArtworkStore::shared();
    // The lambda compares with the members at the time of the signal, so setGame and setKind need
    // no new connections.
    connect(&store, &ArtworkStore::imageChanged, this, [this](const QString& id, ArtworkKind changedKind, bool) {
        if (id == m_appID && changedKind == m_kind)
            follow();
    });
    // A load can end without a picture, and then imageChanged cannot be relied on; this is what
    // stops the shimmer in that case.
    connect(&store, &ArtworkStore::loadingEnded, this, [this](const QString& id, ArtworkKind endedKind) {
        if (id == m_appID && endedKind == m_kind)
            follow();
    });
    connect(&store, &ArtworkStore::imagesCleared, this, &GameArtworkView::follow);
    m_image = store.image(m_appID, m_kind);
    // A picture the store already holds is there at once, without a fade.
    m_presence->setImmediately(m_image ? 1 : 0);
    m_shimmer = m_image ? nullptr : shimmering(this, store.isEnabled());
}

void GameArtworkView::setGame(const QString& appID, const QString& name)
{
    const bool newGame = appID != m_appID;
    m_appID = appID;
    m_name = name;
    setAccessibleName(name);
    if (newGame) {
        // A hidden view leaves the request to showEvent. Until then m_asked is false, and follow
        // keeps the shimmer on if the store is enabled.
        m_asked = isVisible();
        if (m_asked)
            ArtworkStore::shared().request(m_appID, m_kind);
    }
    // Needed for a mere change of name as well, since the placeholder shows the initials.
    follow();
}

void GameArtworkView::setKind(ArtworkKind kind)
{
    m_kind = kind;
    follow();
}

bool GameArtworkView::showsPicture() const
{
    return m_image.has_value();
}

bool GameArtworkView::isShimmering() const
{
    return m_shimmer && m_shimmer->isSweeping();
}

void GameArtworkView::follow()
{
    const ArtworkStore& store = ArtworkStore::shared();
    const bool had = m_image.has_value();
    m_image = store.image(m_appID, m_kind);
    const bool has = m_image.has_value();
    // Fades just between having a picture and having none; a picture replaced by another is simply
    // repainted. If calmAnimation yields nothing, the value jumps to its end.
    if (has != had) {
        if (const std::optional<Motion::Animation> animation = Motion::calmAnimation(Motion::appear))
            m_presence->animateTo(has ? 1 : 0, *animation);
        else
            m_presence->setImmediately(has ? 1 : 0);
    }
    // The band runs only under the placeholder, and only while a picture may still come: until the
    // store is asked, and then while it reads the cache or fetches.
    const bool wantShimmer = !has && store.isEnabled() && (!m_asked || store.isLoading(m_appID, m_kind));
    // Acts on a change alone, so a running band is not started afresh by every signal.
    if (wantShimmer != bool(m_shimmer))
        m_shimmer = shimmering(this, wantShimmer);
    update();
}

void GameArtworkView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The request comes before m_asked is set and follow runs: from then on the shimmer depends on
    // isLoading, which is meaningful only once the store has been asked.
    ArtworkStore::shared().request(m_appID, m_kind);
    m_asked = true;
    follow();
}

// Splits at spaces, colons and hyphens, drops the stop words and takes the first character of up
// to two words. "The Lost City: Part 2" leaves Lost, City, Part and 2, and gives "LC". A name made
// of stop words alone, such as "The", falls back to its first two characters, "TH"; an empty name
// gives an empty text.
QString GameArtworkView::initials(const QString& name)
{
    QStringList words;
    QString word;
    for (const QChar c : name) {
        if (c == QLatin1Char(' ') || c == QLatin1Char(':') || c == QLatin1Char('-')) {
            // Two separators in a row, as in ": ", would otherwise produce an empty word.
            if (!word.isEmpty())
                words << word;
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.isEmpty())
        words << word;
    words.removeIf(isStopWord);

    QString result;
    if (words.isEmpty()) {
        result = leadingCharacters(name, 2);
    } else {
        for (qsizetype i = 0; i < std::min<qsizetype>(2, words.size()); ++i)
            result += leadingCharacters(words[i], 1);
    }
    return result.toUpper();
}

double GameArtworkView::hue(const QString& appID, const QString& name)
{
    // Without an app id the name decides, so that such games do not all get the same colour.
    return ProgramGlyph::hue(appID.isEmpty() ? name : appID);
}

QPair<QColor, QColor> GameArtworkView::placeholderColors(const QString& appID, const QString& name)
{
    const float h = float(hue(appID, name));
    return {QColor::fromHsvF(h, 0.34f, 0.62f, 0.5f), QColor::fromHsvF(h, 0.34f, 0.62f, 0.14f)};
}

QPair<QFont, QString> GameArtworkView::fittedInitials(const QString& initials, double width)
{
    QFont font = Typography::system(kInitialsSize, QFont::DemiBold);
    // The initials shrink to half their size before they are cut. A font's advance does not scale
    // exactly with its size (sizes round to what the font can take), so the size is stepped down
    // until the text really fits.
    const double natural = QFontMetricsF(font).horizontalAdvance(initials);
    if (natural > width && natural > 0) {
        // With 50 pixels of text and a width of 40 this starts at 30 * 0.8 = 24, and the loop goes
        // down by 0.5 while the text is still too wide. It stops at 15, and what does not fit then
        // is cut by elidedText.
        double size = kInitialsSize * std::max(0.5, width / natural);
        font = Typography::system(size, QFont::DemiBold);
        while (QFontMetricsF(font).horizontalAdvance(initials) > width && size > kInitialsSize / 2) {
            size = std::max(kInitialsSize / 2, size - 0.5);
            font = Typography::system(size, QFont::DemiBold);
        }
    }
    return {font, QFontMetricsF(font).elidedText(initials, Qt::ElideRight, width)};
}

void GameArtworkView::paintPlaceholder(QPainter& painter, const QRectF& area)
{
    const auto [first, second] = placeholderColors(m_appID, m_name);
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0, first);
    gradient.setColorAt(1, second);
    painter.fillRect(area, gradient);
    // This colour depends on the light or dark scheme, which is why the scheme is part of the key
    // in placeholder.
    painter.fillRect(area, SystemColors::windowBackground.opacity(0.3).in(this));

    const QString text = initials(m_name);
    if (text.isEmpty())
        return;
    const QRectF box = area.adjusted(kInitialsPadding, kInitialsPadding, -kInitialsPadding, -kInitialsPadding);
    const auto [font, shown] = fittedInitials(text, box.width());
    painter.setFont(font);
    // A soft shadow below the letters: a few faint copies around the offset stand in for the blur.
    for (const QPointF offset : {QPointF(0, 2), QPointF(-1, 2.5), QPointF(1, 2.5), QPointF(0, 3.5)}) {
        // Each copy has an opacity of 0.125; where all four overlap they add up to about 0.41.
        painter.setPen(QColor::fromRgbF(0, 0, 0, 0.25f / 2));
        painter.drawText(box.translated(offset), Qt::AlignCenter | Qt::TextSingleLine, shown);
    }
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.7f));
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, shown);
}

const QPixmap& GameArtworkView::placeholder()
{
    const qreal ratio = devicePixelRatioF();
    // Everything the drawing depends on has to be in this key; a missing value would leave an
    // outdated placeholder on screen. The returned reference holds until the next call that
    // redraws it.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                            .arg(m_appID, m_name)
                            .arg(width())
                            .arg(height())
                            .arg(ratio)
                            .arg(m_radius)
                            .arg(int(DesignSystem::scheme(this)));
    if (key == m_placeholderKey && !m_placeholder.isNull())
        return m_placeholder;
    // The pixmap is made in device pixels: a view of 100 × 150 at a ratio of 1.5 gets 150 × 225.
    // With the ratio set before the painter opens, the drawing code can go on using the view's own
    // coordinates.
    m_placeholder = QPixmap((QSizeF(size()) * ratio).toSize());
    m_placeholder.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined, and the corners outside the clip are never painted.
    m_placeholder.fill(Qt::transparent);
    QPainter painter(&m_placeholder);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF area = rect();
    painter.setClipPath(Shapes::roundedRect(area, m_radius));
    paintPlaceholder(painter, area);
    m_placeholderKey = key;
    return m_placeholder;
}

void GameArtworkView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF area = rect();
    const double presence = m_presence->value();
    // Once the picture is gone the placeholder is drawn even if presence is still on its way down.
    // During a fade-in it lies at full strength under the picture, so the background does not
    // shine through.
    if (presence < 1 || !m_image) {
        // The placeholder comes clipped to the view's shape already: a shimmer frame is a copy.
        if (!size().isEmpty())
            painter.drawPixmap(0, 0, placeholder());
    }
    // A null image would have a size of zero, by which the scale below divides.
    if (m_image && !m_image->isNull() && presence > 0) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setClipPath(Shapes::roundedRect(area, m_radius));
        // Fill the frame, keeping the picture's proportions: the overflow is cut at the centre.
        const QSizeF source = m_image->size();
        // A 600 × 900 picture in a 150 × 200 view gives max(0.25, 0.222) = 0.25, so 600 × 800 of
        // the source is used, starting 50 pixels from its top.
        const double scale = std::max(area.width() / source.width(), area.height() / source.height());
        const QSizeF cut(area.width() / scale, area.height() / scale);
        const QRectF from(
            (source.width() - cut.width()) / 2, (source.height() - cut.height()) / 2, cut.width(), cut.height());
        painter.setOpacity(std::clamp(presence, 0.0, 1.0));
        painter.drawImage(area, *m_image, from);
    }
}
