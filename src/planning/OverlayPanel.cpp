#include "planning/OverlayPanel.h"

namespace {

// Without a window there is nothing to show a panel in.
class NoPanel final : public OverlayPanel
{
public:
    void show() override { }
    void hide() override { }
    bool isShown() const override { return false; }
};

OverlayPanel* g_installed = nullptr;

} // namespace

OverlayPanel& OverlayPanel::shared()
{
    static NoPanel none;
    return g_installed ? *g_installed : none;
}

void OverlayPanel::install(OverlayPanel* panel)
{
    g_installed = panel;
}
