/*
 * Keeps the text, the clear button and the focus look of the search capsule in step. Typing,
 * setText() and a click on the clear button all end in the line edit's textChanged, which
 * followText() turns into the button's visibility and the widget's own signal. Focus takes a
 * second path: an event filter on the line edit calls setFocused(), which recolours the glass at
 * once and animates m_focus, whose changes repaint the edge.
 */
#include "ui/screens/library/SearchField.h"

#include "ui/design/AnimatedValue.h"
#include "ui/design/FadePresence.h"
#include "ui/design/Motion.h"
#include "ui/design/Palette.h"
#include "ui/design/Shapes.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextField.h"
#include "ui/design/Typography.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace {

// The clear button: the filled cross in the secondary colour. It comes and goes growing from
// nothing about its centre while it fades.
class ClearButton final : public QAbstractButton
{
public:
    explicit ClearButton(QWidget* parent)
        : QAbstractButton(parent)
        , m_presence(new FadePresence(this, Motion::quick))
    {
        setObjectName(QStringLiteral("searchClear"));
        setAccessibleName(QStringLiteral("Suche leeren"));
        setCursor(Qt::PointingHandCursor);
        // A click must not take the keyboard focus from the text field: the capsule would lose its
        // accent edge and the user would have to click back before typing on.
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    bool isShown() const { return m_presence->isShown(); }
    void setShown(bool shown) { m_presence->setShown(shown); }

    QSize sizeHint() const override
    {
        const int edge = int(std::ceil(Symbols::boxSize(kSize)));
        return {edge, edge};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const double p = std::clamp(m_presence->value(), 0.0, 1.0);
        if (p <= 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(p);
        const QRectF area = rect();
        // Scaling about the centre needs the move to the origin and back. At p = 0.5 an area 16
        // wide is drawn from 4 to 12 instead of from 0 to 8.
        painter.translate(area.center());
        painter.scale(p, p);
        painter.translate(-area.center());
        Symbols::draw(painter, area, QStringLiteral("xmark.circle.fill"), kSize, Foreground::secondary.in(this));
    }

private:
    static constexpr double kSize = 11;
    FadePresence* m_presence;
};

} // namespace

SearchField::SearchField(QWidget* parent)
    : QWidget(parent)
    , m_focus(new AnimatedValue(this, 0))
{
    setObjectName(QStringLiteral("searchField"));
    setFixedWidth(fieldWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(7);

    m_glass = new SymbolView(QStringLiteral("magnifyingglass"), 11, Foreground::secondary, this);
    m_glass->setObjectName(QStringLiteral("searchGlass"));
    row->addWidget(m_glass, 0, Qt::AlignVCenter);

    m_field = new TextField(TextField::Look::plain, this);
    m_field->setObjectName(QStringLiteral("search"));
    m_field->setFont(Typography::system(12.5));
    m_field->setPlaceholderText(QStringLiteral("Suchen"));
    m_field->setTextMargins(0, 0, 0, 0);
    // The focus events go to the line edit, not to this widget, so they have to be observed there.
    m_field->installEventFilter(this);
    row->addWidget(m_field, 1, Qt::AlignVCenter);

    auto* clear = new ClearButton(this);
    m_clear = clear;
    row->addWidget(clear, 0, Qt::AlignVCenter);
    connect(clear, &QAbstractButton::clicked, this, [this] { setText(QString()); });

    connect(m_field, &QLineEdit::textChanged, this, &SearchField::followText);
    connect(m_focus, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
}

QString SearchField::text() const
{
    return m_field->text();
}

void SearchField::setText(const QString& text)
{
    // QLineEdit::setText() moves the cursor to the end and drops the undo history even for equal
    // text, so a caller that echoes textChanged back here would disturb the typing.
    if (text != m_field->text())
        m_field->setText(text);
}

void SearchField::followText(const QString& text)
{
    // Switched before the signal goes out, so listeners find the button matching the new text. The
    // cast holds because the constructor stores a ClearButton in m_clear.
    static_cast<ClearButton*>(m_clear)->setShown(!text.isEmpty());
    emit textChanged(text);
}

QSize SearchField::sizeHint() const
{
    // The taller of text line and symbol decides; the 12 is the row's margin of 6 above and below.
    // A font 15 high gives 15 + 2 + 12 = 29, provided the symbol's box is not above 17.
    const double content = std::max(QFontMetricsF(m_field->font()).height() + 2, Symbols::boxSize(11));
    return {fieldWidth, int(std::ceil(content + 12))};
}

bool SearchField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::FocusIn)
            setFocused(true);
        else if (event->type() == QEvent::FocusOut)
            setFocused(false);
    }
    return QWidget::eventFilter(watched, event);
}

void SearchField::setFocused(bool focused)
{
    if (focused == m_focused)
        return;
    m_focused = focused;
    m_glass->setColor(focused ? Palette::accent : Foreground::secondary);
    m_focus->animateTo(focused ? 1 : 0, Motion::hover);
}

void SearchField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    painter.fillPath(Shapes::capsule(area), Palette::surface.in(this));
    // The edge moves from the hairline to the accent as the focus comes.
    const double f = std::clamp(m_focus->value(), 0.0, 1.0);
    const QColor line = Palette::line.in(this);
    QColor accent = Palette::accent.in(this);
    accent.setAlphaF(0.55f);
    // A linear blend per channel, alpha included: with a line alpha of 0.15 and f = 0.5 the edge
    // gets 0.15 + (0.55 - 0.15) * 0.5 = 0.35.
    const QColor edge = QColor::fromRgbF(float(line.redF() + (accent.redF() - line.redF()) * f),
        float(line.greenF() + (accent.greenF() - line.greenF()) * f),
        float(line.blueF() + (accent.blueF() - line.blueF()) * f),
        float(line.alphaF() + (accent.alphaF() - line.alphaF()) * f));
    painter.setPen(QPen(edge, 1));
    // Half a pixel inwards, so the one-pixel pen lies wholly inside the widget; on the outline
    // itself its outer half would be cut off.
    painter.drawPath(Shapes::capsule(area.adjusted(0.5, 0.5, -0.5, -0.5)));
}
