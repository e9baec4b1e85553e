/*
 * Builds a static page that tells the user this machine is not supported. A centred column stacks
 * a warning symbol, a title, an explanation, the hardware summary and a self-painted button that
 * opens the help address. Everything is set up once in the constructor, and the widgets belong to
 * the page, which deletes them with itself.
 */
#include "app/UnsupportedHardwareView.h"

#include "planning/HardwareProfile.h"
#include "platform/Workspace.h"
#include "remote/AppInfo.h"
#include "ui/design/Palette.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"

#include <QAbstractButton>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A filled button in the accent colour, the window's strongest call to action.
class AccentButton : public QAbstractButton
{
public:
    AccentButton(const QString& text, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setFont(Typography::system(13, QFont::Medium));
    }

    QSize sizeHint() const override
    {
        // Leaves 14 pixels on the left and right and 6 above and below: a text of 150 by 16 asks
        // for 178 by 28.
        const QSize text = fontMetrics().size(Qt::TextSingleLine, this->text());
        return {text.width() + 28, text.height() + 12};
    }

protected:
    // QAbstractButton draws nothing itself, so background and label are both painted here; the
    // base class still handles the mouse and the pressed state.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = Palette::accent.in(this);
        if (isDown())
            fill = fill.darker(115);
        // Without this the rounded rectangle would get an outline. The pen must be set again
        // before the text, which is drawn with it.
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

UnsupportedHardwareView::UnsupportedHardwareView(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(18);
    // Keeps the column together in the middle when the window is larger, instead of spreading the
    // rows over the height.
    layout->setAlignment(Qt::AlignCenter);

    auto* symbol = new SymbolView(QStringLiteral("exclamationmark.triangle"), 42, Palette::warn, this);
    layout->addWidget(symbol, 0, Qt::AlignHCenter);

    auto* title = new TextLabel(QStringLiteral("Dieser Mac wird nicht unterstützt"),
        Typography::system(22, QFont::DemiBold), Foreground::primary, TextLabel::Lines::one, this);
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title, 0, Qt::AlignHCenter);

    auto* message = new TextLabel(
        QStringLiteral("Quillfern setzt Apple Silicon voraus (M1 oder neuer). Auf Intel-Macs fehlt der "
                       "Übersetzungspfad, auf dem Quillfern aufbaut — daran lässt sich nichts einstellen."),
        Typography::font(TextStyle::body), Foreground::secondary, TextLabel::Lines::wrap, this);
    message->setAlignment(Qt::AlignHCenter);
    // A fixed width gives the wrapping text a definite line length; with the 40 pixel margins the
    // page needs at least 520 pixels across.
    message->setFixedWidth(440);
    layout->addWidget(message, 0, Qt::AlignHCenter);

    // Takes only the size from the caption style, since the typeface is the monospaced one.
    auto* machine
        = new TextLabel(HardwareProfile::summary(), Typography::monospaced(Typography::face(TextStyle::caption).size),
            Foreground::tertiary, TextLabel::Lines::one, this);
    machine->setAlignment(Qt::AlignHCenter);
    layout->addWidget(machine, 0, Qt::AlignHCenter);

    auto* button = new AccentButton(QStringLiteral("Systemvoraussetzungen ansehen"), this);
    connect(button, &QAbstractButton::clicked, this, [] { Workspace::shared().openUrl(AppInfo::help()); });
    layout->addWidget(button, 0, Qt::AlignHCenter);
}
