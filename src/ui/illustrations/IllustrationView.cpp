/*
 * Builds one illustration as a card with a drawing on it and a caption below. The constructor does
 * all the work: it picks the drawing through content(), sets it into the card's layout and stacks
 * card, caption and a stretch in a column. The card paints only its panel, and the drawing lies on
 * top as its child. Afterwards the view just hands out the widgets it built.
 */
#include "ui/illustrations/IllustrationView.h"

#include "ui/design/Palette.h"
#include "ui/design/Shapes.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"
#include "ui/illustrations/BatteryCurveDrawing.h"
#include "ui/illustrations/BlackScreenDrawing.h"
#include "ui/illustrations/FrameCadenceDrawing.h"
#include "ui/illustrations/MetalFXDrawing.h"
#include "ui/illustrations/PipelineDrawing.h"
#include "ui/illustrations/ShaderWarmupDrawing.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

// The quiet panel the drawing lies on.
class DrawingCard final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Both colours are looked up for this widget at each paint, so nothing here has to be
        // refreshed when they change.
        Shapes::fillRounded(painter, rect(), 11, Palette::surface.in(this));
        Shapes::strokeInside(painter, rect(), 11, Palette::line.in(this));
    }
};

// The returned widget has no parent yet; the caller must give it one, or nobody deletes it.
QWidget* content(Illustration illustration, bool animated)
{
    switch (illustration) {
    case Illustration::translationPipeline:
        return new PipelineDrawing(PipelineDrawing::standardStations());
    case Illustration::metalFXBridge:
        return new MetalFXDrawing(MetalFXDrawing::standardRows());
    case Illustration::blackScreen:
        return new BlackScreenDrawing();
    case Illustration::shaderWarmup:
        return new ShaderWarmupDrawing(
            ShaderWarmupDrawing::standardFirstRun(), ShaderWarmupDrawing::standardLaterRun());
    case Illustration::frameCadence:
        return new FrameCadenceDrawing(animated);
    case Illustration::batteryCurve:
        return new BatteryCurveDrawing();
    }
    // Reached only by a value outside the listed cases; the empty widget spares the caller a null
    // check.
    return new QWidget();
}

} // namespace

IllustrationView::IllustrationView(Illustration illustration, bool animated, QWidget* parent)
    : QWidget(parent)
    , m_illustration(illustration)
    , m_animated(animated)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_card = new DrawingCard(this);
    // The height depends on the illustration alone, not on the drawing's size hint, so the drawing
    // is laid out into whatever height this gives.
    m_card->setFixedHeight(Illustrations::drawingHeight(illustration));
    m_card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* inside = new QVBoxLayout(m_card);
    inside->setContentsMargins(0, 0, 0, 0);
    m_drawing = content(illustration, animated);
    // From here on the card owns the drawing and deletes it with itself.
    m_drawing->setParent(m_card);
    inside->addWidget(m_drawing);
    column->addWidget(m_card);

    m_caption = new TextLabel(Illustrations::caption(illustration), Typography::font(TextStyle::caption),
        Foreground::secondary, TextLabel::Lines::wrap, this);
    column->addWidget(m_caption);
    // Given more height than it needs, the view keeps its own and leaves the rest below.
    column->addStretch(1);
}
