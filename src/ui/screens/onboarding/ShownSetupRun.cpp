/*
 * Stretches short set-up runs for display: follow() times a run and, if it ended too early, lets
 * m_hold bridge the rest, during which isRunning() stays true.
 */
#include "ui/screens/onboarding/ShownSetupRun.h"

#include "app/FirstRunSetup.h"
#include "platform/Timing.h"

ShownSetupRun& ShownSetupRun::shared()
{
    static ShownSetupRun instance;
    return instance;
}

ShownSetupRun::ShownSetupRun()
{
    m_hold.setSingleShot(true);
    connect(&m_hold, &QTimer::timeout, this, &ShownSetupRun::changed);
    connect(&FirstRunSetup::shared(), &FirstRunSetup::isRunningChanged, this, &ShownSetupRun::follow);
}

bool ShownSetupRun::isRunning() const
{
    return FirstRunSetup::shared().isRunning() || m_hold.isActive();
}

void ShownSetupRun::resetForTesting()
{
    m_hold.stop();
    m_since.invalidate();
}

void ShownSetupRun::follow()
{
    if (FirstRunSetup::shared().isRunning()) {
        m_hold.stop();
        m_since.start();
    } else if (m_since.isValid()) {
        const qint64 least = Timing::scaled(leastSeconds).count();
        const qint64 shown = m_since.elapsed();
        m_since.invalidate();
        // With a minimum of 1000 ms, a run over after 300 ms is held for another 700 ms. The hold
        // starts before changed goes out, so listeners still see a running set-up.
        if (shown < least)
            m_hold.start(int(least - shown));
    }
    emit changed();
}
