#pragma once

#include <QWidget>

class AnimatedValue;
class EntranceEffect;

// The onboarding's last page: a check-mark badge and "Alles bereit". Text only; the onboarding's
// footer carries the button.
//
// Each time the page is shown anew it plays its entrance once: the badge grows from 70 % and fades
// in, the texts fade in and rise 8 px, in one spring (0.55 s, damping 0.9). With reduce motion on,
// the page shows its final state at once.
class DonePage : public QWidget
{
    Q_OBJECT

public:
    explicit DonePage(QWidget* parent = nullptr);

    bool appeared() const { return m_appeared; }
    double entrance() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void apply(double progress);

    bool m_appeared = false;
    AnimatedValue* m_appear;
    EntranceEffect* m_badgeEntrance;
    EntranceEffect* m_textEntrance;
};
