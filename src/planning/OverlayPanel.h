#pragma once

// The floating panel beside a running game that shows its load: a small window of the
// application's own that stays above the game and never takes the focus from it. It is drawn by
// the window's code; the models reach it through this door:
//   - the launch, right after it handed the started game to the play-session monitor: show() when
//     the overlay style is `quillfern`, hide() otherwise;
//   - the play-session monitor, when it stops watching: the installed panel hides on its `stopped`;
//   - the performance page, when the user picks another style: show() for `quillfern` while a game
//     is watched, hide() otherwise.
// Until the window installs its panel, shared() is one that shows nothing. Main thread only.
class OverlayPanel
{
public:
    virtual ~OverlayPanel() = default;

    // Puts the panel on screen, in the top-right corner, unless it is there already.
    virtual void show() = 0;
    // Takes the panel off screen and lets it go; nothing when it is not there.
    virtual void hide() = 0;
    // The panel is on screen.
    virtual bool isShown() const = 0;

    static OverlayPanel& shared();
    // Installs the window's panel (not owned; it must outlive its use); nullptr returns to the one
    // that shows nothing.
    static void install(OverlayPanel* panel);
};
