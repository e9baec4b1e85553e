/*
 * Answers whether the desktop wants less motion by asking its settings once and keeping the
 * result. reduceMotion() prefers the test override, then the cached answer, then GNOME's setting
 * over D-Bus and finally KDE's configuration file. Both readers return no value when they cannot
 * tell, which is what lets the next source be tried.
 */
#include "platform/Accessibility.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSettings>
#include <QStandardPaths>

namespace Accessibility {

namespace {

std::optional<bool> g_override;
std::optional<bool> g_cached;

// The portal wraps the value once (Read) or not at all; older ones wrap it twice.
QVariant unwrap(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

std::optional<bool> gnomeAnimationsEnabled()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("org.freedesktop.portal.Settings"),
        QStringLiteral("Read"));
    call << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("enable-animations");
    // Short: this is asked on the main thread, and a desktop without the portal answers at once.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariant value = unwrap(reply.arguments().constFirst());
    // A reply of another type counts as no answer and is not converted.
    if (value.metaType() != QMetaType::fromType<bool>())
        return std::nullopt;
    return value.toBool();
}

std::optional<bool> kdeAnimationsEnabled()
{
    const QString file = QStandardPaths::locate(QStandardPaths::GenericConfigLocation, QStringLiteral("kdeglobals"));
    if (file.isEmpty())
        return std::nullopt;
    const QSettings settings(file, QSettings::IniFormat);
    const QVariant factor = settings.value(QStringLiteral("KDE/AnimationDurationFactor"));
    if (!factor.isValid())
        return std::nullopt;
    bool ok = false;
    const double value = factor.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    // A factor of 0 means animations are off; 0.5 merely shortens them and counts as on.
    return value > 0;
}

} // namespace

bool reduceMotion()
{
    if (g_override)
        return *g_override;
    if (!g_cached) {
        std::optional<bool> enabled = gnomeAnimationsEnabled();
        if (!enabled)
            enabled = kdeAnimationsEnabled();
        // The readers report "animations enabled", so the answer is inverted. If neither knows,
        // false is cached too and the desktop is not asked again.
        g_cached = enabled ? !*enabled : false;
    }
    return *g_cached;
}

void setReduceMotionForTesting(std::optional<bool> on)
{
    g_override = on;
    // Removing the override also drops the cache, so the next call asks afresh.
    if (!on)
        g_cached.reset();
}

} // namespace Accessibility
