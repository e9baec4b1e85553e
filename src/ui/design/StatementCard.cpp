/*
 * Builds a card from an icon tile, two text labels and optional caller-supplied widgets, and
 * paints its background and border itself. The constructor lays everything out once;
 * setStatement() later changes only texts and colours on the same child widgets. The tint and the
 * prominent flag are held both by the card, for its border and fill, and by the tile, so the two
 * have to be updated together.
 */
#include "ui/design/StatementCard.h"

#include "ui/design/Shapes.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The 38-pixel tile behind the symbol.
class IconTile final : public QWidget
{
public:
    IconTile(DesignColor tint, bool prominent, QWidget* parent)
        : QWidget(parent)
        , m_tint(tint)
        , m_prominent(prominent)
    {
        setFixedSize(38, 38);
    }

    // Covers the tile's background only; the symbol on it is a separate child whose colour the
    // card sets.
    void setLook(DesignColor tint, bool prominent)
    {
        m_tint = tint;
        m_prominent = prominent;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Shapes::fillRounded(painter, rect(), 10, (m_prominent ? m_tint : m_tint.opacity(0.14)).in(this));
    }

private:
    DesignColor m_tint;
    bool m_prominent;
};

} // namespace

StatementCard::StatementCard(const QString& symbol, const QString& title, const QString& message, DesignColor tint,
    bool prominent, QWidget* trailing, QWidget* detail, QWidget* parent)
    : QWidget(parent)
    , m_tint(tint)
    , m_prominent(prominent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(15, 15, 15, 15);
    column->setSpacing(13);

    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(13);
    auto* tile = new IconTile(tint, prominent, this);
    // Kept as a plain QWidget because IconTile is known only inside this source file.
    // setStatement() casts it back, which holds as long as m_tile is set nowhere but here.
    m_tile = tile;
    auto* tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    m_symbol = new SymbolView(symbol, 17, prominent ? SystemColors::white : tint, tile);
    tileLayout->addWidget(m_symbol, 0, Qt::AlignCenter);
    // Top alignment keeps the tile, like the trailing control, level with the title when a long
    // message makes the row taller.
    titleRow->addWidget(tile, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    m_title = new TextLabel(title, Typography::system(14.5, QFont::DemiBold), Foreground::primary);
    texts->addWidget(m_title);
    m_message = new TextLabel(message, Typography::font(TextStyle::callout), Foreground::secondary);
    m_message->setVisible(!message.isEmpty());
    texts->addWidget(m_message);
    texts->addStretch(0);
    titleRow->addLayout(texts, 1);
    if (trailing) {
        titleRow->addSpacing(8);
        titleRow->addWidget(trailing, 0, Qt::AlignTop);
    }
    // Adding the row to the card's layout makes the card the parent of the labels and the trailing
    // widget, so it deletes them with itself.
    column->addLayout(titleRow);
    if (detail)
        column->addWidget(detail);
}

TextLabel* StatementCard::messageLabel() const
{
    // The label exists even without a message and is merely hidden, so that setStatement() can
    // bring it back; callers must be ready for nullptr.
    return m_message->text().isEmpty() ? nullptr : m_message;
}

void StatementCard::setStatement(
    const QString& symbol, const QString& title, const QString& message, DesignColor tint, bool prominent)
{
    m_tint = tint;
    m_prominent = prominent;
    static_cast<IconTile*>(m_tile)->setLook(tint, prominent);
    m_symbol->setSymbolName(symbol);
    m_symbol->setColor(prominent ? SystemColors::white : tint);
    m_title->setText(title);
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
    update();
}

void StatementCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    Shapes::fillRounded(painter, area, 15, (m_prominent ? Palette::surfaceStrong : Palette::surface).in(this));
    // Stroked after the fill and with the same radius, so the border lies on the edge of the
    // background.
    Shapes::strokeInside(painter, area, 15, (m_prominent ? m_tint.opacity(0.32) : Palette::line).in(this));
}
