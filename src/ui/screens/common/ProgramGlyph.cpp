/*
 * Paints a name as a rounded tile whose letter, fill and border share one colour derived from the
 * name. Name to hash to hue to tint is a chain of pure static functions, so nothing is stored but
 * the name and the size, and paintEvent works the rest out anew each time.
 */
#include "ui/screens/common/ProgramGlyph.h"

#include "ui/design/Shapes.h"
#include "ui/design/Typography.h"

#include <QPainter>
#include <QTextBoundaryFinder>

#include <cmath>

ProgramGlyph::ProgramGlyph(const QString& name, double size, QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_size(size)
{
    const int edge = int(std::ceil(size));
    setFixedSize(edge, edge);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ProgramGlyph::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    update();
}

QString ProgramGlyph::initial(const QString& name)
{
    if (name.isEmpty())
        return {};
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    // The boundary finder answers -1 when it finds no boundary; the whole name is then taken.
    const qsizetype end = graphemes.toNextBoundary();
    // QString::toUpper uses the Unicode default mappings, whatever the locale ("i" stays "I").
    return name.left(end > 0 ? end : name.size()).toUpper();
}

quint64 ProgramGlyph::nameHash(QByteArrayView utf8)
{
    quint64 h = 5381;
    // Without the unsigned cast, bytes above 0x7F would count as negative where char is signed,
    // and names with umlauts would change hue between platforms.
    for (const char byte : utf8)
        h = h * 33 + quint64(static_cast<unsigned char>(byte));
    return h;
}

double ProgramGlyph::hue(const QString& text)
{
    // For "a" (byte 97) the hash is 5381 × 33 + 97 = 177670; modulo 360 leaves 190, a hue of about
    // 0.528.
    return double(nameHash(text.toUtf8()) % 360) / 360.0;
}

QColor ProgramGlyph::tint(const QString& name)
{
    return QColor::fromHsvF(float(hue(name)), 0.42f, 0.72f, 1.0f);
}

QSize ProgramGlyph::sizeHint() const
{
    const int edge = int(std::ceil(m_size));
    return {edge, edge};
}

void ProgramGlyph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF tile(0, 0, m_size, m_size);
    const double radius = cornerRadius(m_size);
    QColor color = tint(m_name);

    QColor fill = color;
    fill.setAlphaF(0.22f);
    Shapes::fillRounded(painter, tile, radius, fill);

    if (const QString letter = initial(m_name); !letter.isEmpty()) {
        painter.setFont(Typography::system(letterSize(m_size), QFont::DemiBold));
        painter.setPen(color);
        painter.drawText(tile, Qt::AlignCenter | Qt::TextSingleLine, letter);
    }

    QColor border = color;
    border.setAlphaF(0.28f);
    Shapes::strokeInside(painter, tile, radius, border);
}
