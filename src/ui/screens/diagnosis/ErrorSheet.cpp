/*
 * Turns an alert into a fixed-size dialog with a header, a scrolling middle and a footer. The
 * constructor first looks up a troubleshooting guide for the alert, and whether one is found, and
 * whether it counts as solvable, decides the symbol, the colour, the steps and the footer links.
 * Guide steps and repairs are handed to the `m_perform` callback and closing to `m_dismiss`, while
 * links, log files and the clipboard go straight through `Workspace`. The details block and its
 * copy button are built only for an alert that carries details, so the code that folds them
 * depends on that choice.
 */
#include "ui/screens/diagnosis/ErrorSheet.h"

#include "doctor/Feedback.h"
#include "engine/EngineManager.h"
#include "engine/QuillfernError.h"
#include "platform/Timing.h"
#include "platform/Workspace.h"
#include "remote/AppInfo.h"
#include "ui/design/AuroraBackground.h"
#include "ui/design/DesignButton.h"
#include "ui/design/Hairline.h"
#include "ui/design/IconLabel.h"
#include "ui/design/PlainScrollArea.h"
#include "ui/design/Shapes.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"
#include "ui/screens/diagnosis/GuideSteps.h"
#include "ui/screens/diagnosis/SupportReport.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Read twice: the constructor fixes the dialog to it, and `footerRows` uses its width to decide
// between one row and two.
constexpr QSize kSheetSize {620, 560};

// The ground of the details text: black at 22 % on a 9 px rounded shape.
class DetailsGround final : public QWidget
{
public:
    explicit DetailsGround(QWidget* parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Filling the path without a pen leaves no outline; antialiasing is on because the rounded
        // corners would otherwise show steps.
        painter.fillPath(Shapes::roundedRect(rect(), 9), QColor::fromRgbF(0, 0, 0, 0.22f));
    }
};

// Changes only the weight of a copy of the style's font, so size and family stay those of the
// style.
QFont semibold(TextStyle style)
{
    QFont font = Typography::font(style);
    font.setWeight(QFont::DemiBold);
    return font;
}

// The column starts without an owner. The caller must pass it to `addLayout` or `setLayout`, which
// takes it over. The zero margins leave all outer spacing to the layout or widget around it.
QVBoxLayout* section(int spacing)
{
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

DesignButton* footerLink(const QString& title, const char* name, QWidget* parent)
{
    auto* link = new DesignButton(title, DesignButton::Style::link, parent);
    link->setObjectName(QString::fromLatin1(name));
    link->setTextFont(Typography::font(TextStyle::callout));
    return link;
}

// The footer's elements in one row when all of them fit the sheet's width at their full size;
// otherwise the leading ones on a row of their own above the trailing ones, so that no label is
// ever cut ("Protokoll z…").
QLayout* footerRows(const QList<QWidget*>& leading, const QList<QWidget*>& trailing)
{
    constexpr int kPadding = 18;
    constexpr int kSpacing = 12;
    // Starts one gap below zero because the loop adds a gap for each widget, one more than lies
    // between them. Five widgets 570 px wide in total give -12 + 570 + 5 * 12 = 618, more than the
    // 620 - 36 = 584 available, so they take two rows.
    int needed = -kSpacing;
    for (QWidget* widget : leading + trailing) {
        // The fixed policy keeps the layout from squeezing or stretching a widget, so the width
        // measured here is the width it gets. The hint is read once: text, font and symbol must be
        // set before the call.
        widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        needed += widget->sizeHint().width() + kSpacing;
    }
    // The trailing group's stretch needs no room of its own.
    const bool oneRow = needed <= kSheetSize.width() - 2 * kPadding;
    auto* column = new QVBoxLayout;
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(10);
    auto* first = new QHBoxLayout;
    first->setSpacing(kSpacing);
    column->addLayout(first);
    for (QWidget* widget : leading)
        first->addWidget(widget, 0, Qt::AlignVCenter);
    // In a single row this stretch pushes the trailing group to the right edge; in two rows it
    // holds the leading group at the left.
    first->addStretch(1);
    // `second` stays an alias of `first` when everything fits, so the loop below serves both
    // cases.
    QHBoxLayout* second = first;
    if (!oneRow) {
        second = new QHBoxLayout;
        second->setSpacing(kSpacing);
        second->addStretch(1);
        column->addLayout(second);
    }
    for (QWidget* widget : trailing)
        second->addWidget(widget, 0, Qt::AlignVCenter);
    return column;
}

} // namespace

// Both callbacks are moved into members, so the body must use `m_perform` and `m_dismiss` and not
// the emptied parameters. Either may be empty and is tested before it is called here. `alert` is
// only a reference: handlers that run after construction use `m_alert` or values copied from it.
ErrorSheet::ErrorSheet(const AppAlert& alert, PerformAction perform, std::function<void()> dismiss, QWidget* parent)
    : QDialog(parent)
    , m_alert(alert)
    , m_guide(guideFor(alert))
    , m_perform(std::move(perform))
    , m_dismiss(std::move(dismiss))
    , m_report(new SupportReport(this))
{
    setObjectName(QStringLiteral("errorSheet"));
    setWindowTitle(alert.title);
    setFixedSize(kSheetSize);
    auto* background = AppBackground::fill(this);
    auto* layout = new QVBoxLayout(background);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Captures only `this`, so the button handlers can hold copies of it after the constructor has
    // returned. The connections name the sheet as context and end with it. Without a callback the
    // click has no effect.
    auto performKind = [this](Troubleshooting::Action::Kind kind) {
        if (m_perform)
            m_perform(Troubleshooting::Action::of(kind));
    };

    // Header: the symbol, the title and the message.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(22, 22, 22, 22);
    header->setSpacing(15);
    auto* mark = new SymbolView(symbol(m_guide), 30, color(m_guide), background);
    mark->setObjectName(QStringLiteral("errorSymbol"));
    header->addWidget(mark, 0, Qt::AlignTop);
    auto* titles = section(4);
    QFont titleFont = Typography::font(TextStyle::title3);
    titleFont.setWeight(QFont::Bold);
    auto* title = new TextLabel(alert.title, titleFont, Foreground::primary, TextLabel::Lines::wrap, background);
    title->setObjectName(QStringLiteral("errorTitle"));
    titles->addWidget(title);
    auto* message = new TextLabel(
        alert.message, Typography::font(TextStyle::body), Foreground::secondary, TextLabel::Lines::wrap, background);
    message->setObjectName(QStringLiteral("errorMessage"));
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    titles->addWidget(message);
    header->addLayout(titles, 1);
    layout->addLayout(header);
    layout->addWidget(new Hairline(Qt::Horizontal, Palette::lineStrong, background));

    // Content: the guide (or the fallback steps), then the technical details.
    auto* page = new QWidget;
    auto* content = new QVBoxLayout(page);
    content->setContentsMargins(22, 22, 22, 22);
    content->setSpacing(18);
    const QFont callout = semibold(TextStyle::callout);
    const QFont body = Typography::font(TextStyle::body);
    // Both branches name their heading `stepsHeading`, so it can be found by that name whether or
    // not a guide matched.
    if (m_guide) {
        const Troubleshooting::Guide& guide = *m_guide;
        auto* cause = section(7);
        // Created without a parent; adding `cause` to the page's layout below gives it one.
        cause->addWidget(new IconLabel(
            QStringLiteral("info.circle"), QStringLiteral("Woran es liegt"), callout, Foreground::primary));
        auto* causeText = new TextLabel(guide.cause, body, Foreground::secondary, TextLabel::Lines::wrap, page);
        causeText->setObjectName(QStringLiteral("guideCause"));
        cause->addWidget(causeText);
        if (!guide.isSolvable) {
            QFont font = Typography::font(TextStyle::caption);
            font.setWeight(QFont::Medium);
            cause->addSpacing(2);
            auto* note = new IconLabel(QStringLiteral("exclamationmark.circle"),
                QStringLiteral(
                    "Dafür gibt es keine Lösung — das liegt nicht an einer Einstellung, die sich ändern ließe."),
                font, SystemColors::orange, page);
            note->setObjectName(QStringLiteral("unsolvableNote"));
            cause->addWidget(note);
        }
        content->addLayout(cause);

        auto* steps = section(11);
        // A guide without a solution still lists its steps, but the heading presents them as
        // alternatives and not as a cure.
        auto* heading = new IconLabel(QStringLiteral("list.number"),
            guide.isSolvable ? QStringLiteral("Das hilft") : QStringLiteral("Was du stattdessen tun kannst"), callout,
            Foreground::primary, page);
        heading->setObjectName(QStringLiteral("stepsHeading"));
        steps->addWidget(heading);
        steps->addWidget(new GuideSteps(guide.steps, GuideSteps::roomy(), m_perform, page));
        content->addLayout(steps);
    } else {
        auto* fallback = section(11);
        auto* heading = new IconLabel(
            QStringLiteral("list.number"), QStringLiteral("Das hilft meistens"), callout, Foreground::primary, page);
        heading->setObjectName(QStringLiteral("stepsHeading"));
        fallback->addWidget(heading);
        fallback->addWidget(new TextLabel(
            QStringLiteral("Für diesen Fall gibt es keinen fertigen Eintrag. Zwei Dinge lohnen sich fast immer:"), body,
            Foreground::secondary, TextLabel::Lines::wrap, page));
        auto* logs = new DesignButton(QStringLiteral("Protokoll ansehen — dort steht der ursprüngliche Fehler"),
            DesignButton::Style::bordered, page);
        logs->setObjectName(QStringLiteral("fallbackLogs"));
        logs->setSymbol(QStringLiteral("doc.text.magnifyingglass"));
        connect(logs, &QAbstractButton::clicked, this,
            [performKind] { performKind(Troubleshooting::Action::Kind::openLogs); });
        fallback->addWidget(logs, 0, Qt::AlignLeft);
        auto* help = new DesignButton(QStringLiteral("Hilfeseite öffnen"), DesignButton::Style::bordered, page);
        help->setObjectName(QStringLiteral("fallbackHelp"));
        help->setSymbol(QStringLiteral("safari"));
        // Unlike the log button above, this opens the page directly, so it works without a
        // `perform` callback too.
        connect(help, &QAbstractButton::clicked, this, [] { Workspace::shared().openUrl(AppInfo::help()); });
        fallback->addWidget(help, 0, Qt::AlignLeft);
        content->addLayout(fallback);
    }

    // Absent and empty details are treated alike: no toggle, no copy button, and no measuring for
    // the report.
    if (alert.details && !alert.details->isEmpty()) {
        auto* technical = section(9);
        m_detailsToggle = new DesignButton(QStringLiteral("Technische Details"), DesignButton::Style::borderless, page);
        m_detailsToggle->setObjectName(QStringLiteral("detailsToggle"));
        m_detailsToggle->setSymbol(QStringLiteral("chevron.right"));
        m_detailsToggle->setForeground(Foreground::secondary);
        // Reads the flag at the time of the click, so each click asks for the opposite of the
        // current state.
        connect(m_detailsToggle, &QAbstractButton::clicked, this, [this] { setShowDetails(!m_showDetails); });
        technical->addWidget(m_detailsToggle, 0, Qt::AlignLeft);

        m_details = new QWidget(page);
        m_details->setObjectName(QStringLiteral("details"));
        auto* detailColumn = section(9);
        m_details->setLayout(detailColumn);
        auto* ground = new DetailsGround(m_details);
        auto* groundLayout = new QVBoxLayout(ground);
        groundLayout->setContentsMargins(0, 0, 0, 0);
        auto* textHolder = new QWidget;
        auto* textLayout = new QVBoxLayout(textHolder);
        // The margin belongs to the scrolled content and moves with the text, while the ground
        // behind it stays put.
        textLayout->setContentsMargins(10, 10, 10, 10);
        auto* detailsText
            = new TextLabel(*alert.details, Typography::monospaced(Typography::face(TextStyle::caption).size),
                Foreground::primary, TextLabel::Lines::wrap, textHolder);
        detailsText->setObjectName(QStringLiteral("detailsText"));
        detailsText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        textLayout->addWidget(detailsText);
        // Keeps a short text at the top of the fixed height instead of letting it spread over it.
        textLayout->addStretch(1);
        auto* scroll = new PlainScrollArea(textHolder, ground);
        // Long details scroll inside this box, so opening them lengthens the page by a fixed
        // amount whatever their length.
        scroll->setFixedHeight(160);
        groundLayout->addWidget(scroll);
        detailColumn->addWidget(ground);
        m_copy = new DesignButton(QStringLiteral("Bericht für den Support kopieren"), DesignButton::Style::bordered,
            DesignButton::ControlSize::small, m_details);
        m_copy->setObjectName(QStringLiteral("copySupportReport"));
        m_copy->setSymbol(QStringLiteral("doc.on.doc"));
        connect(m_copy, &QAbstractButton::clicked, this, &ErrorSheet::copySupportReport);
        detailColumn->addWidget(m_copy, 0, Qt::AlignLeft);
        // Matches the closed state that the right-pointing chevron shows; from here on
        // `setShowDetails` keeps the two in step.
        m_details->hide();
        technical->addWidget(m_details);
        content->addLayout(technical);
        // The report's cache sizes are measured now, so that a copy need not wait for them.
        m_report->measure();
    }
    content->addStretch(1);
    auto* scroll = new PlainScrollArea(page, background);
    scroll->setObjectName(QStringLiteral("errorScroll"));
    // Shown even when the content fits, so the bar does not come and go as the details open and
    // close.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The only row with a stretch factor: the scroll area takes the height that header and footer
    // leave.
    layout->addWidget(scroll, 1);
    layout->addWidget(new Hairline(Qt::Horizontal, Palette::lineStrong, background));

    // Footer: the log and the links leading, closing and repairing trailing.
    QList<QWidget*> leading;
    QList<QWidget*> trailing;
    if (alert.logName) {
        auto* log = new DesignButton(QStringLiteral("Protokoll zeigen"), DesignButton::Style::bordered, background);
        log->setObjectName(QStringLiteral("showLog"));
        log->setSymbol(QStringLiteral("doc.text.magnifyingglass"));
        // Copied because the handler runs after the `alert` reference may have ended. The
        // directory, by contrast, is looked up on each click, and without one nothing is revealed.
        // A log named "setup" becomes "setup.log" in that directory.
        const QString logName = *alert.logName;
        connect(log, &QAbstractButton::clicked, this, [logName] {
            if (const std::optional<QString> logs = EngineManager::logsDirectory())
                Workspace::shared().revealFile(*logs + u'/' + logName + QStringLiteral(".log"));
        });
        leading.append(log);
    }
    if (m_guide) {
        auto* guidePage = footerLink(QStringLiteral("Ausführliche Anleitung"), "guidePage", background);
        // Taken from the guide once, at construction. The link appears for every guide, but a
        // click on one with an invalid address does nothing.
        const QUrl address = m_guide->helpURL();
        connect(guidePage, &QAbstractButton::clicked, this, [address] {
            if (address.isValid())
                Workspace::shared().openUrl(address);
        });
        leading.append(guidePage);
    }
    auto* problem = footerLink(QStringLiteral("Problem melden"), "reportProblem", background);
    connect(problem, &QAbstractButton::clicked, this,
        [this] { Feedback::composeMeasured(QStringLiteral("Fehler"), m_alert.message); });
    leading.append(problem);
    auto* close = new DesignButton(QStringLiteral("Schließen"), DesignButton::Style::bordered, background);
    close->setObjectName(QStringLiteral("close"));
    // Leaves closing to the callback; the handler does not close the dialog itself.
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (m_dismiss)
            m_dismiss();
    });
    trailing.append(close);
    // Offered for every alert, also without a guide or with one that has no solution.
    auto* repair = new DesignButton(
        QStringLiteral("Automatisch reparieren"), DesignButton::Style::borderedProminent, background);
    repair->setObjectName(QStringLiteral("repairAll"));
    repair->setTint(Palette::accent);
    repair->setDefault(true);
    connect(repair, &QAbstractButton::clicked, this,
        [performKind] { performKind(Troubleshooting::Action::Kind::repairAll); });
    trailing.append(repair);
    layout->addLayout(footerRows(leading, trailing));
}

std::optional<Troubleshooting::Guide> ErrorSheet::guideFor(const AppAlert& alert)
{
    // The alert's id and title take no part: the same failure gets the same guide.
    const QuillfernError error(alert.message, alert.details, alert.logName, alert.guideID);
    return Troubleshooting::guide(error);
}

// Only a guide marked unsolvable gets the hand; a missing guide counts as an ordinary problem and
// gets the warning triangle.
QString ErrorSheet::symbol(const std::optional<Troubleshooting::Guide>& guide)
{
    return guide && !guide->isSolvable ? QStringLiteral("hand.raised.fill")
                                       : QStringLiteral("exclamationmark.triangle.fill");
}

// Tests the same condition as `symbol`; change both together, or the mark's shape and colour will
// disagree.
DesignColor ErrorSheet::color(const std::optional<Troubleshooting::Guide>& guide)
{
    return guide && !guide->isSolvable ? Foreground::secondary : SystemColors::orange;
}

// Appends the error under its own heading after the unchanged report. Missing details count as
// empty text, so the result then ends with the blank line after the message.
QString ErrorSheet::supportText(const QString& report, const AppAlert& alert)
{
    return report + QStringLiteral("\n\nFehler\n======\n") + alert.message + QStringLiteral("\n\n")
        + alert.details.value_or(QString());
}

void ErrorSheet::setShowDetails(bool show)
{
    // Without details there is nothing to show and no toggle to update, so the call is ignored, as
    // is one that asks for the current state.
    if (!m_details || show == m_showDetails)
        return;
    m_showDetails = show;
    m_details->setVisible(show);
    m_detailsToggle->setSymbol(show ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
}

// The work happens in the callback, once the report is ready, so "Kopiert" appears only after the
// text has gone to the clipboard. The callback uses `m_copy` without a test, which holds because
// that button's own click leads here.
void ErrorSheet::copySupportReport()
{
    m_report->whenReady([this](const QString& report) {
        Workspace::shared().copyToClipboard(supportText(report, m_alert));
        m_copied = true;
        m_copy->setText(QStringLiteral("Kopiert"));
        m_copy->setSymbol(QStringLiteral("checkmark"));
        // Every copy ends its confirmation 2 s later; a second copy meanwhile does not prolong it.
        QTimer::singleShot(Timing::scaled(2.0), this, [this] {
            // With unscaled timing, copies at 0 s and 1.5 s start two timers: the first restores
            // the label at 2 s, the second sets the same values again at 3.5 s. The sheet is the
            // timer's context, so a destroyed sheet gets no late call.
            m_copied = false;
            m_copy->setText(QStringLiteral("Bericht für den Support kopieren"));
            m_copy->setSymbol(QStringLiteral("doc.on.doc"));
        });
    });
}
