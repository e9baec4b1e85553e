/*
 * Builds a title row with two prominent buttons, of which at most one shows, and keeps it in step
 * with the current screen and the window. Signals from the shared Navigation and from the
 * MainWindow all lead to one slot that reads the whole state again, so neither their order nor
 * what they carry matters. Clicks go straight to MainWindow slots; the header starts nothing
 * itself.
 */
#include "ui/screens/shell/PageHeader.h"

#include "app/MainWindow.h"
#include "app/Navigation.h"
#include "ui/design/DesignButton.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"

#include <QHBoxLayout>

namespace {

DesignButton* headerButton(const QString& text, const QString& symbol, const QString& help, QWidget* parent)
{
    auto* button
        = new DesignButton(text, DesignButton::Style::borderedProminent, DesignButton::ControlSize::large, parent);
    button->setSymbol(symbol);
    button->setTint(Palette::accent);
    button->setToolTip(help);
    return button;
}

} // namespace

PageHeader::PageHeader(MainWindow& window, QWidget* parent)
    : QWidget(parent)
    , m_window(&window)
{
    setObjectName(QStringLiteral("pageHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(12);
    QFont font = Typography::system(26, QFont::Bold);
    // Absolute spacing is measured in pixels and does not scale with the font size, so it has to
    // be revisited when the 26 changes.
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
    m_title = new TextLabel(QString(), font, Foreground::primary, TextLabel::Lines::one, this);
    m_title->setObjectName(QStringLiteral("pageTitle"));
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    row->addSpacing(12);
    row->addStretch(1);

    m_steam = headerButton(QStringLiteral("Steam öffnen"), QStringLiteral("arrow.up.forward.app"),
        QStringLiteral("Steam starten, anmelden und Spiele laden"), this);
    m_steam->setObjectName(QStringLiteral("steamButton"));
    connect(m_steam, &DesignButton::clicked, &window, &MainWindow::openSteam);
    row->addWidget(m_steam, 0, Qt::AlignVCenter);
    m_install = headerButton(QStringLiteral("Installieren…"), QStringLiteral("plus"),
        QStringLiteral("Ein Installationsprogramm (.exe oder .msi) ausführen"), this);
    m_install->setObjectName(QStringLiteral("installButton"));
    connect(m_install, &DesignButton::clicked, &window, &MainWindow::chooseInstaller);
    row->addWidget(m_install, 0, Qt::AlignVCenter);

    connect(&Navigation::shared(), &Navigation::screenChanged, this, &PageHeader::refresh);
    connect(&window, &MainWindow::busyChanged, this, &PageHeader::refresh);
    connect(&window, &MainWindow::readinessChanged, this, &PageHeader::refresh);
    // The signals report only later changes; this first call gives the empty title its text and
    // hides the buttons that do not belong to the page.
    refresh();
}

// Uses the same pairing of screen and button as the setVisible() calls in refresh(); a page that
// gains a button has to be added in both places.
DesignButton* PageHeader::button() const
{
    switch (Navigation::shared().screen()) {
    case Screen::library:
        return m_steam;
    case Screen::programs:
        return m_install;
    default:
        return nullptr;
    }
}

void PageHeader::refresh()
{
    // m_window is a QPointer and turns null once the window is destroyed, while the shared
    // Navigation may still signal.
    if (!m_window)
        return;
    const Screen screen = Navigation::shared().screen();
    m_title->setText(Screens::title(screen));
    m_title->updateGeometry();
    const bool busy = m_window->busy().has_value();
    m_steam->setVisible(screen == Screen::library);
    m_steam->setText(
        m_window->readiness().steamInstalled ? QStringLiteral("Steam öffnen") : QStringLiteral("Steam installieren"));
    m_steam->updateGeometry();
    // Without the Steam client's operations the button could only do nothing.
    m_steam->setEnabled(!busy && m_window->canOpenSteam());
    m_install->setVisible(screen == Screen::programs);
    m_install->setEnabled(!busy);
}
