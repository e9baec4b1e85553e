#include "ui/screens/performance/FloatingOverlayPanel.h"

#include "planning/PerformanceMonitor.h"
#include "ui/screens/performance/OverlayContent.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

namespace {

// Distance of the panel from the right and top edges of the screen's free area.
constexpr int kMargin = 20;

} // namespace

FloatingOverlayPanel& FloatingOverlayPanel::shared()
{
    static FloatingOverlayPanel instance;
    return instance;
}

FloatingOverlayPanel::FloatingOverlayPanel()
{
    // A watch that ends, for whatever reason, takes the panel with it.
    connect(&PerformanceMonitor::shared(), &PerformanceMonitor::stopped, this, [this] { hide(); });
}

FloatingOverlayPanel::~FloatingOverlayPanel()
{
    // Once the application object is gone its windows are gone too; nothing is left to release.
    if (m_panel && QCoreApplication::instance())
        delete m_panel.data();
}

QRect FloatingOverlayPanel::placement(const QRect& available, QSize size)
{
    return {QPoint(available.x() + available.width() - size.width() - kMargin, available.y() + kMargin), size};
}

void FloatingOverlayPanel::show()
{
    if (m_panel)
        return;
    auto* panel = new OverlayContent;
    panel->setWindowTitle(QStringLiteral("Quillfern"));
    panel->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setAttribute(Qt::WA_TranslucentBackground);
    panel->setFocusPolicy(Qt::NoFocus);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        panel->setGeometry(placement(screen->availableGeometry(), OverlayContent::panelSize));
    else
        panel->setGeometry(QRect(QPoint(0, 0), OverlayContent::panelSize));
    m_panel = panel;
    panel->show();
}

void FloatingOverlayPanel::hide()
{
    if (!m_panel)
        return;
    OverlayContent* panel = m_panel;
    m_panel.clear();
    panel->hide();
    delete panel;
}
