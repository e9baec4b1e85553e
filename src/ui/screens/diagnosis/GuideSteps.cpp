/*
 * Lays out a guide's steps as numbered rows in one column. The constructor walks the list once and
 * gives each step a painted disc beside its text and, where the step has an action, a button that
 * ActionLabel makes with the caller's perform. Diameter, gaps and text font come from a Look, so
 * both presets share the same layout code.
 */
#include "ui/screens/diagnosis/GuideSteps.h"

#include "ui/design/DesignButton.h"
#include "ui/design/Palette.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A step's number, bold with digits of equal width, white on the accent at 85 %.
class StepNumber final : public QWidget
{
public:
    StepNumber(int number, int diameter, QWidget* parent)
        : QWidget(parent)
        , m_number(QString::number(number))
    {
        setObjectName(QStringLiteral("stepNumber"));
        // The number is painted rather than held by a label, so assistive technology learns it
        // from this name.
        setAccessibleName(m_number);
        setFixedSize(diameter, diameter);
        QFont font = Typography::font(TextStyle::caption);
        font.setWeight(QFont::Bold);
        setFont(font);
    }

    QString number() const { return m_number; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // Without this the disc would get an outline in the default pen; the pen is set again, in
        // white, for the digits.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::accent.opacity(0.85).in(this));
        painter.drawEllipse(QRectF(rect()));
        painter.setPen(Qt::white);
        painter.setFont(font());
        Typography::drawTabular(painter, QRectF(rect()), Qt::AlignCenter, m_number);
    }

private:
    QString m_number;
};

} // namespace

GuideSteps::Look GuideSteps::compact()
{
    // The values follow the order of Look's fields: a 19 px disc, 9 between steps, 10 between disc
    // and text, 6 between text and button.
    return {19, 9, 10, 6, Typography::font(TextStyle::callout)};
}

GuideSteps::Look GuideSteps::roomy()
{
    return {20, 11, 11, 7, Typography::font(TextStyle::body)};
}

GuideSteps::GuideSteps(
    const QList<Troubleshooting::Step>& steps, const Look& look, const PerformAction& perform, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("guideSteps"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(look.stepSpacing);
    int number = 0;
    for (const Troubleshooting::Step& step : steps) {
        auto* row = new QHBoxLayout;
        row->setSpacing(look.rowSpacing);
        // Counting up before use makes the first step 1. Aligned to the top, the disc stays beside
        // the first line when the text wraps.
        row->addWidget(new StepNumber(++number, look.disc, this), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(look.textSpacing);
        auto* text = new TextLabel(step.text, look.textFont, Foreground::primary, TextLabel::Lines::wrap, this);
        text->setObjectName(QStringLiteral("stepText"));
        texts->addWidget(text);
        if (step.action)
            texts->addWidget(ActionLabel::button(*step.action, perform, this), 0, Qt::AlignLeft);
        row->addLayout(texts, 1);
        column->addLayout(row);
    }
}
