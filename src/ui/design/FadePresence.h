#pragma once

#include "ui/design/Motion.h"

#include <QObject>

class AnimatedValue;
class QWidget;

// Whether a custom-painted child is there, faded in and out: it is shown at once when it comes and
// hidden only once it has faded out, so that while gone it takes no clicks. The owner paints with
// value() and repaints on changed().
class FadePresence : public QObject
{
    Q_OBJECT

public:
    // Starts hidden; hides the owner.
    FadePresence(QWidget* owner, const Motion::Animation& animation);

    bool isShown() const { return m_shown; }
    void setShown(bool shown);
    // The fade's strength, moving between 0 (gone) and 1 (there).
    double value() const;

signals:
    void changed(double value);

private:
    QWidget* m_owner;
    AnimatedValue* m_value;
    Motion::Animation m_animation;
    bool m_shown = false;
};
