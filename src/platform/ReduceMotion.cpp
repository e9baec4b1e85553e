/*
 * Decides whether the interface should reduce motion, from a test override, then the user's stored
 * setting, then the desktop's own setting. The desktop's value comes over D-Bus from the settings
 * portal: the constructor subscribes to changes and sends two reads without waiting. Replies and
 * later signals both end in applyDesktopValue(), which stores the result and emits changed().
 * Until an answer arrives the desktop counts as not asking for less motion.
 */
#include "platform/ReduceMotion.h"

#include "platform/Defaults.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <atomic>

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

const QString kGnomeGroup = QStringLiteral("org.gnome.desktop.interface");
const QString kGnomeKey = QStringLiteral("enable-animations");
const QString kKdeGroup = QStringLiteral("org.kde.kdeglobals.KDE");
const QString kKdeKey = QStringLiteral("AnimationDurationFactor");

// The test override: -1 none, 0 off, 1 on.
std::atomic<int> g_testing {-1};

// The portal wraps the value in one or two variants depending on its version.
QVariant unwrap(QVariant value)
{
    for (int i = 0; i < 3 && value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>(); ++i)
        value = value.value<QDBusVariant>().variant();
    if (value.userType() == qMetaTypeId<QDBusArgument>()) {
        QDBusVariant inner;
        value.value<QDBusArgument>() >> inner;
        value = inner.variant();
    }
    return value;
}

} // namespace

ReduceMotion& ReduceMotion::shared()
{
    // Not deleted here, so no destructor runs at exit while D-Bus objects are being torn down. The
    // first call also starts the portal reads.
    static ReduceMotion* instance = new ReduceMotion();
    return *instance;
}

ReduceMotion::ReduceMotion()
{
    readDesktopSetting();
}

bool ReduceMotion::isOn()
{
    const int testing = g_testing.load();
    if (testing >= 0)
        return testing == 1;
    if (const auto stored = Defaults::shared().boolValue(QStringLiteral("ui.reduceMotion")))
        return *stored;
    // Reached when neither a test value nor a stored one decides, so the portal may not be asked
    // before this point.
    return shared().m_desktop.value_or(false);
}

void ReduceMotion::setForTesting(std::optional<bool> on)
{
    g_testing.store(on ? (*on ? 1 : 0) : -1);
    // Emitted even when the effective value stays the same.
    emit shared().changed();
}

void ReduceMotion::readDesktopSetting()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribing before the reads means that a change made while they are under way is not
    // missed. SLOT matches by text at run time, so the slot's name and parameter types must stay
    // in step with it.
    bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
        SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    // Asked without waiting: the window must not stall on a slow or absent portal.
    for (const auto& [group, key] : {std::pair {kGnomeGroup, kGnomeKey}, std::pair {kKdeGroup, kKdeKey}}) {
        QDBusMessage read
            = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("Read"));
        read << group << key;
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 3000), this);
        // The group and key are copied into the lambda because the loop's pair is gone by the time
        // the reply comes.
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, group = group, key = key](QDBusPendingCallWatcher* call) {
                const QDBusMessage reply = call->reply();
                // An error reply, as from a desktop that lacks the key or a call that ran past
                // 3000 ms, leaves the known value untouched.
                if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                    applyDesktopValue(group, key, reply.arguments().constFirst());
                // The watcher's parent is the lasting shared object, so without this finished
                // watchers would pile up.
                call->deleteLater();
            });
    }
}

void ReduceMotion::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    // The signal reports settings of other groups too; applyDesktopValue() ignores those.
    applyDesktopValue(group, key, value.variant());
}

void ReduceMotion::applyDesktopValue(const QString& group, const QString& key, const QVariant& raw)
{
    // The two desktops say it in opposite ways: GNOME's enable-animations false means reduce,
    // while KDE's duration factor means reduce at 0 and not at 0.5. Other keys leave `reduce`
    // empty and change nothing.
    const QVariant value = unwrap(raw);
    std::optional<bool> reduce;
    if (group == kGnomeGroup && key == kGnomeKey && value.typeId() == QMetaType::Bool)
        reduce = !value.toBool();
    else if (group == kKdeGroup && key == kKdeKey && value.canConvert<double>())
        reduce = value.toDouble() <= 0.0;
    // An unset m_desktop differs from false, so a first answer of false is stored and announced as
    // well.
    if (!reduce || m_desktop == reduce)
        return;
    m_desktop = reduce;
    emit changed();
}
