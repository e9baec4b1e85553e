/*
 * Wraps a line edit so that the design supplies the colours, ground and border while Qt still
 * handles the text, cursor and selection. Painting runs in two passes, first the ground and then
 * the base class on top, which works only because the palette keeps the base colour transparent.
 */
#include "ui/design/TextField.h"

#include "ui/design/Palette.h"
#include "ui/design/Shapes.h"
#include "ui/design/Typography.h"

#include <QEvent>
#include <QPainter>

namespace {

constexpr double kRadius = 6;

} // namespace

TextField::TextField(Look look, QWidget* parent)
    : QLineEdit(parent)
    , m_look(look)
{
    setFrame(false);
    setFont(Typography::font(TextStyle::body));
    // Turns off the native macOS focus ring, as paintEvent() draws one.
    setAttribute(Qt::WA_MacShowFocusRect, false);
    if (look == Look::rounded)
        setTextMargins(6, 3, 6, 3);
    else
        setTextMargins(0, 2, 0, 2);
    applyColors();
}

void TextField::applyColors()
{
    QPalette p = palette();
    const QColor text = Foreground::primary.in(this);
    const QColor placeholder = Foreground::tertiary.in(this);
    // setPalette() below sends another PaletteChange, which leads back here through changeEvent();
    // returning when the colours already match ends that loop.
    if (p.color(QPalette::Text) == text && p.color(QPalette::PlaceholderText) == placeholder
        && p.color(QPalette::Base) == Qt::transparent)
        return;
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, placeholder);
    // The field draws its own ground in paintEvent; the line edit's panel stays clear.
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
}

void TextField::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        applyColors();
    QLineEdit::changeEvent(event);
}

void TextField::paintEvent(QPaintEvent* event)
{
    {
        // This painter lives in its own block so that it is finished before the base class opens
        // another on the same widget; Qt allows one at a time.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = QRectF(rect());
        if (m_look == Look::rounded) {
            const bool dark = DesignSystem::scheme(this) == Scheme::dark;
            Shapes::fillRounded(painter, area, kRadius, dark ? QColor(255, 255, 255, 18) : QColor(255, 255, 255));
            Shapes::strokeInside(painter, area, kRadius, Palette::lineStrong.in(this));
            // Drawn after the border, so the wider, translucent ring lies over it.
            if (hasFocus()) {
                QColor ring = Palette::accent.in(this);
                ring.setAlphaF(0.55f);
                Shapes::strokeInside(painter, area, kRadius, ring, 2);
            }
        }
    }
    QLineEdit::paintEvent(event);
}
