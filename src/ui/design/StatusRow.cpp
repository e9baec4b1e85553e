/*
 * Builds a row of dot, label and detail, and keeps its picture and its accessible name in step
 * with later changes. The row owns the state; the dot holds only a pointer back to it and asks for
 * the state whenever it paints. Text changes go to the labels first, because the accessible name
 * is then rebuilt from what the labels hold.
 */
#include "ui/design/StatusRow.h"

#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {

class RowDot final : public QWidget
{
public:
    explicit RowDot(StatusRow* row)
        : QWidget(row)
        , m_row(row)
    {
        setFixedSize(6, 6);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Read afresh on each paint, so the dot has no copy of the state that could go stale.
        const DesignColor colour = StatusRow::colorOf(m_row->state());
        const QRectF area(0, 0, 6, 6);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour.in(this));
        painter.drawEllipse(area);
        // A soft 3-pixel inside ring of the same colour deepens the dot's edge.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colour.opacity(0.25).in(this), 3));
        // A pen straddles its path, so insetting by half the 3-pixel width keeps the stroke within
        // the 6-pixel dot.
        painter.drawEllipse(area.adjusted(1.5, 1.5, -1.5, -1.5));
    }

private:
    StatusRow* m_row;
};

} // namespace

StatusRow::StatusRow(const QString& label, State state, std::optional<QString> detail, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_dot = new RowDot(this);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    const QFont caption = Typography::font(TextStyle::caption);
    m_label = new TextLabel(label, caption, Foreground::secondary, TextLabel::Lines::one);
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    m_detail = new TextLabel(detail.value_or(QString()), caption, Foreground::tertiary, TextLabel::Lines::one);
    m_detail->setVisible(detail.has_value());
    row->addWidget(m_detail, 1, Qt::AlignVCenter);
    // With no detail to take the spare width, a stretch does, which keeps dot and label at the
    // left.
    if (!detail)
        row->addStretch(1);
    updateAccessibleName();
}

DesignColor StatusRow::colorOf(State state)
{
    switch (state) {
    case State::ok:
        return Palette::ok;
    case State::warn:
        return Palette::warn;
    case State::bad:
        return Palette::bad;
    case State::neutral:
        return Foreground::secondary;
    }
    return Foreground::secondary;
}

void StatusRow::setState(State state)
{
    m_state = state;
    m_dot->update();
}

void StatusRow::setLabel(const QString& label)
{
    m_label->setText(label);
    updateAccessibleName();
}

void StatusRow::setDetail(std::optional<QString> detail)
{
    m_detail->setText(detail.value_or(QString()));
    m_detail->setVisible(detail.has_value());
    updateAccessibleName();
}

void StatusRow::updateAccessibleName()
{
    QString name = m_label->text();
    // isVisibleTo() answers for the row even before its window is shown; isVisible() would be
    // false in the constructor and drop the detail. An empty detail adds no trailing comma.
    if (m_detail->isVisibleTo(this) && !m_detail->text().isEmpty())
        name += QStringLiteral(", ") + m_detail->text();
    setAccessibleName(name);
}
