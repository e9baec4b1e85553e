#pragma once

#include <QDBusVariant>
#include <QObject>

#include <optional>

// Whether the person asked the desktop for less motion. Every animation of the window asks isOn()
// each time it would start, so a change takes effect at the next one without observing anything.
//
// The answer, in this order: a value set by a test; the setting "ui.reduceMotion" (Bool) of the
// user-defaults store; the desktop's own "enable animations" switch as the desktop portal reports
// it (GNOME's enable-animations, KDE's animation speed of 0); off where the desktop has none.
class ReduceMotion : public QObject
{
    Q_OBJECT

public:
    static ReduceMotion& shared();

    static bool isOn();

    // Overrides every other source while set; nullopt returns to them.
    static void setForTesting(std::optional<bool> on);

signals:
    // The desktop's switch or the test override changed (a change of the stored setting is seen
    // at the next isOn()).
    void changed();

private slots:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    ReduceMotion();
    void readDesktopSetting();
    void applyDesktopValue(const QString& group, const QString& key, const QVariant& value);

    std::optional<bool> m_desktop;
};
