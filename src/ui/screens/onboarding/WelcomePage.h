#pragma once

#include <QWidget>

class AnimatedValue;
class BrandMark;
class EntranceEffect;

// The onboarding's first page: the application's mark, what Quillfern is for and the one-line
// description of this machine. Text only; the onboarding's footer carries the buttons.
//
// Each time the page is shown anew it plays its entrance once: the mark grows from 90 % and fades
// in, the texts fade in and rise 8 px, all in one spring (0.6 s, damping 0.95). With reduce motion
// on, the page shows its final state at once. The machine line never animates.
class WelcomePage : public QWidget
{
    Q_OBJECT

public:
    explicit WelcomePage(QWidget* parent = nullptr);

    // The entrance has been started (the page was shown).
    bool appeared() const { return m_appeared; }
    // How far the entrance has come, 0 to 1.
    double entrance() const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void apply(double progress);

    bool m_appeared = false;
    AnimatedValue* m_appear;
    BrandMark* m_mark;
    EntranceEffect* m_markEntrance;
    EntranceEffect* m_textEntrance;
};
