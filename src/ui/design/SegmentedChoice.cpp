/*
 * Shows a row of segments in one custom-painted bar, with an explanation text below it. Mouse and
 * arrow keys in the bar end in choose(), which maps an index to an option id and hands it to
 * setSelection(), the same path a caller uses. That stores the id, starts the highlight animations
 * and then emits the signal. The bar keeps no selection of its own: it reads the options, the
 * selected id and the highlight values from its owner whenever it paints or handles input.
 */
#include "ui/design/SegmentedChoice.h"

#include "ui/design/AnimatedValue.h"
#include "ui/design/CrossfadeText.h"
#include "ui/design/FocusRing.h"
#include "ui/design/Palette.h"
#include "ui/design/Shapes.h"
#include "ui/design/Symbols.h"
#include "ui/design/Typography.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kBarPadding = 3;
// Used twice: between neighbouring segments, and between a symbol and its title.
constexpr int kSpacing = 4;
constexpr int kSegmentPadding = 9;
constexpr double kSymbolSize = 14;
constexpr double kTitleSize = 10.5;

QFont titleFont(double scale = 1.0)
{
    return Typography::system(kTitleSize * scale, QFont::Medium);
}

} // namespace

// The row of segments, drawn as one widget; a click anywhere on a segment counts.
class SegmentBar final : public QWidget
{
public:
    explicit SegmentBar(SegmentedChoice* choice)
        : QWidget(choice)
        , m_choice(choice)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFocusPolicy(Qt::StrongFocus);
        setFixedHeight(heightFor());
    }

    // Stacks bar padding, segment padding, symbol box, gap and title line, rounded up so the
    // title's height is not cut. paintEvent() places symbol and title by the same constants, so
    // both must change together.
    static int heightFor()
    {
        const QFontMetricsF title(titleFont());
        return int(std::ceil(
            2 * kBarPadding + 2 * kSegmentPadding + Symbols::boxSize(kSymbolSize) + kSpacing + title.height()));
    }

    QRect segment(int index) const
    {
        const int n = int(m_choice->m_options.size());
        if (n == 0 || index < 0 || index >= n)
            return {};
        // The gaps and outer padding come off first and the rest is shared equally. At width 300
        // with three segments, 300 - 6 - 8 = 286 gives about 95.3 each, and segment 1 starts at 3
        // + 99.3 = 102.3. Rounding outwards to whole pixels then gives painting and hit testing
        // the same rectangle.
        const double inner = width() - 2.0 * kBarPadding - kSpacing * (n - 1);
        const double w = inner / n;
        const double x = kBarPadding + index * (w + kSpacing);
        return QRectF(x, kBarPadding, w, height() - 2.0 * kBarPadding).toAlignedRect();
    }

    // Gives -1 for a point in the bar's padding or between segments.
    int indexAt(const QPoint& point) const
    {
        for (int i = 0; i < m_choice->m_options.size(); ++i)
            if (segment(i).contains(point))
                return i;
        return -1;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const QRectF bar = rect();
        Shapes::fillRounded(painter, bar, 10, Palette::surface.in(this));
        Shapes::strokeInside(painter, bar, 10, Palette::line.in(this));

        const QColor accent = Palette::accent.in(this);
        const QColor secondary = Foreground::secondary.in(this);
        for (int i = 0; i < m_choice->m_options.size(); ++i) {
            const SegmentedChoice::Option& option = m_choice->m_options.at(i);
            const QRectF area = segment(i);
            // While the selection moves, the old and new segments can both be above 0, so each is
            // painted at its own strength.
            const double h = m_choice->highlight(i);
            if (h > 0) {
                painter.setOpacity(h);
                Shapes::fillRounded(painter, area, 8, Palette::accent.opacity(0.13).in(this));
                Shapes::strokeInside(painter, area, 8, Palette::accent.opacity(0.34).in(this));
                // Restored so that the symbol and title are drawn at full opacity; their colour
                // carries the transition instead.
                painter.setOpacity(1.0);
            }
            const QColor ink = blend(secondary, accent, h);
            const double box = Symbols::boxSize(kSymbolSize);
            const QRectF symbolBox(area.center().x() - box / 2, area.top() + kSegmentPadding, box, box);
            Symbols::draw(painter, symbolBox, option.symbol, kSymbolSize, ink);
            drawTitle(painter, option.title,
                QRectF(area.left() + 4, symbolBox.bottom() + kSpacing, area.width() - 8,
                    area.bottom() - kSegmentPadding - symbolBox.bottom() - kSpacing),
                ink);
        }
        if (FocusRing::shown(this)) {
            // The ring goes round the selected segment, not the bar, so with no matching selection
            // none is drawn.
            const int selected = selectedIndex();
            if (selected >= 0) {
                painter.setPen(QPen(Palette::accent.opacity(0.6).in(this), 1.5));
                painter.setBrush(Qt::NoBrush);
                painter.drawPath(Shapes::insideBorder(segment(selected), 8, 1.5));
            }
        }
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        FocusRing::mousePressed(this);
        m_pressed = event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()) : -1;
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const int index = indexAt(event->position().toPoint());
        // A click counts only if the button is released over the segment it was pressed on;
        // dragging to another one cancels it.
        if (event->button() == Qt::LeftButton && index >= 0 && index == m_pressed)
            m_choice->choose(index);
        m_pressed = -1;
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        const int n = int(m_choice->m_options.size());
        const int current = selectedIndex();
        if (n > 0 && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
            const int step = event->key() == Qt::Key_Left ? -1 : 1;
            // With three segments, Right goes from 1 to 2 and then stays at 2, without wrapping.
            // With nothing selected, Right picks the first and Left the last.
            const int next = current < 0 ? (step > 0 ? 0 : n - 1) : std::clamp(current + step, 0, n - 1);
            m_choice->choose(next);
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    // Looks the id up afresh on each call, giving -1 if no option has it and the first match if
    // several do.
    int selectedIndex() const
    {
        for (int i = 0; i < m_choice->m_options.size(); ++i)
            if (m_choice->m_options.at(i).id == m_choice->m_selection)
                return i;
        return -1;
    }

    // Mixes each channel linearly, alpha included: t = 0 gives a, t = 1 gives b.
    static QColor blend(const QColor& a, const QColor& b, double t)
    {
        return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
            float(a.greenF() + (b.greenF() - a.greenF()) * t), float(a.blueF() + (b.blueF() - a.blueF()) * t),
            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
    }

    // One line: a title too wide first shrinks, to no less than 85 % of its size, and is then cut.
    static void drawTitle(QPainter& painter, const QString& title, const QRectF& area, const QColor& ink)
    {
        QFont font = titleFont();
        const double natural = QFontMetricsF(font).horizontalAdvance(title);
        // A title 100 wide in an area of 80 would need a scale of 0.8; it gets 0.85, still
        // measures about 85, and is elided below.
        if (natural > area.width())
            font = titleFont(std::max(0.85, area.width() / natural));
        const QFontMetricsF metrics(font);
        const QString shown = metrics.elidedText(title, Qt::ElideRight, area.width());
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, shown);
    }

    SegmentedChoice* m_choice;
    int m_pressed = -1;
};

SegmentedChoice::SegmentedChoice(
    QList<Option> options, const QString& selection, std::optional<QString> explanation, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_selection(selection)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_bar = new SegmentBar(this);
    column->addWidget(m_bar);
    m_explanationView = new CrossfadeText(Typography::font(TextStyle::caption), Foreground::secondary, this);
    column->addWidget(m_explanationView);
    // One value per option in the same order, since moveHighlight() and highlight() pair the two
    // lists by index. The initial selection starts at 1 directly, so it does not fade in.
    for (const Option& option : m_options)
        m_highlights.append(new AnimatedValue(m_bar, option.id == m_selection ? 1.0 : 0.0));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Must come after the explanation view is created, because it writes to it.
    setExplanation(std::move(explanation));
}

void SegmentedChoice::setSelection(const QString& id)
{
    // Choosing the current option again emits nothing, which also ends the loop if a handler sets
    // the same id back.
    if (id == m_selection)
        return;
    // Stored before the next two calls: moveHighlight() compares against it, and handlers of the
    // signal already read the new selection. An id that matches no option is accepted and fades
    // every highlight out.
    m_selection = id;
    moveHighlight();
    emit selectionChanged(id);
}

void SegmentedChoice::choose(int index)
{
    if (index < 0 || index >= m_options.size())
        return;
    setSelection(m_options.at(index).id);
}

void SegmentedChoice::moveHighlight()
{
    for (int i = 0; i < m_options.size(); ++i)
        m_highlights.at(i)->animateTo(m_options.at(i).id == m_selection ? 1.0 : 0.0, Motion::quick);
}

void SegmentedChoice::setExplanation(std::optional<QString> explanation)
{
    // Copied here first, since the next line moves the argument away.
    m_explanation = explanation;
    m_explanationView->setText(std::move(explanation));
}

QRect SegmentedChoice::segmentRect(int index) const
{
    // The cast holds because the constructor always puts a SegmentBar in m_bar.
    const QRect inBar = static_cast<SegmentBar*>(m_bar)->segment(index);
    // An index out of range comes back as a null rectangle; a real one is shifted from the bar's
    // coordinates to this widget's.
    return inBar.isNull() ? inBar : inBar.translated(m_bar->pos());
}

double SegmentedChoice::highlight(int index) const
{
    return index >= 0 && index < m_highlights.size() ? m_highlights.at(index)->value() : 0.0;
}
