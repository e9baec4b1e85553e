#pragma once

#include "planning/OverlayPanel.h"
#include "ui/screens/performance/OverlayContent.h"

#include <QObject>
#include <QPointer>
#include <QRect>

// The window's overlay panel: OverlayContent in a small frameless window of its own that stays on
// top of every other window, takes no place in the task bar and never takes the keyboard focus
// from the game, not even when it appears. It opens in the top-right corner of the primary
// screen's free area, 20 px from its right and top edges; the user may drag it anywhere, and
// showing it again after hiding it places it in the corner again. Where the window system decides
// where windows go (Wayland), the corner is the compositor's choice.
//
// There is at most one panel; it exists from show() until hide() and hides when the play-session
// monitor stops. The application installs the one instance as OverlayPanel::shared() at start-up.
// Main thread only.
class FloatingOverlayPanel : public QObject, public OverlayPanel
{
    Q_OBJECT

public:
    static FloatingOverlayPanel& shared();
    ~FloatingOverlayPanel() override;

    void show() override;
    void hide() override;
    bool isShown() const override { return !m_panel.isNull(); }

    // The panel's window; null while it is not on screen.
    OverlayContent* panel() const { return m_panel; }

    // Where a panel of `size` opens in a screen's free area `available`: its top-right corner.
    static QRect placement(const QRect& available, QSize size);

private:
    FloatingOverlayPanel();

    QPointer<OverlayContent> m_panel;
};
