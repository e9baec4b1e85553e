/*
 * Reads performance settings from the shared defaults store as typed values and prepares the
 * environment maps handed to Wine processes. The private readers differ in strictness: flag()
 * accepts only a real flag, while convertedFlag() and convertedInteger() also interpret numbers
 * and text. The getters add the fallbacks, and the setters store raw values as text that the
 * getters parse back. An environment starts with cleanBaseEnvironment() and then goes through
 * applyGraphicsEnvironment(), which changes the caller's map in place and combines the settings
 * with the power state, display, memory and system version.
 */
#include "planning/PerfSettings.h"

#include "engine/EngineManager.h"
#include "planning/HardwareProfile.h"
#include "planning/PowerState.h"
#include "planning/PowerTuning.h"
#include "platform/Defaults.h"
#include "platform/SystemInfo.h"

#include <QProcessEnvironment>

#include <cmath>
#include <limits>

namespace PerfSettings {

namespace {

Defaults& store()
{
    return Defaults::shared();
}

// A flag whose stored value of another type counts as absent.
bool flag(const char* key, bool absent)
{
    return store().boolValue(QLatin1String(key)).value_or(absent);
}

// The store's own conversion of any stored value to a truth value, as settings written by other
// versions or by hand are read: a flag as it is, a number when it is not 0, a text when it begins
// (after blanks, a sign and leading zeros) with Y, y, T, t or a digit 1 to 9; anything else false.
bool convertedFlag(const char* key)
{
    const std::optional<QVariant> value = store().value(QLatin1String(key));
    if (!value)
        return false;
    switch (value->typeId()) {
    case QMetaType::Bool:
        return value->toBool();
    case QMetaType::LongLong:
        return value->toLongLong() != 0;
    case QMetaType::Double:
        return value->toDouble() != 0;
    case QMetaType::QString: {
        const QString text = value->toString().trimmed();
        qsizetype i = 0;
        // At most one sign is skipped, then all leading zeros: "+007" stops at 7 and is true, "-0"
        // runs off the end and is false, "0.5" stops at the dot and is false.
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        while (i < text.size() && text[i] == u'0')
            ++i;
        if (i == text.size())
            return false;
        const QChar c = text[i];
        return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
    }
    default:
        return false;
    }
}

// The store's own conversion of a stored value to an integer: a number (a real cut to its whole
// part), a flag as 0 or 1, a text that is a decimal integer; anything else, and absent, 0.
qint64 convertedInteger(const char* key)
{
    const std::optional<QVariant> value = store().value(QLatin1String(key));
    if (!value)
        return 0;
    switch (value->typeId()) {
    case QMetaType::Bool:
        return value->toBool() ? 1 : 0;
    case QMetaType::LongLong:
        return value->toLongLong();
    case QMetaType::Double: {
        const double number = value->toDouble();
        // Converting an infinity, a NaN or a real beyond the 64-bit range to qint64 is undefined,
        // so these give 0. The bound lies just under 2^63, about 9.22e18.
        if (!std::isfinite(number) || std::fabs(number) > 9.2e18)
            return 0;
        return qint64(std::trunc(number));
    }
    case QMetaType::QString: {
        bool ok = false;
        // The whole text has to parse: "60" gives 60 but "60.5" gives 0, although a stored real of
        // 60.5 is cut to 60.
        const qint64 number = value->toString().trimmed().toLongLong(&ok);
        return ok ? number : 0;
    }
    default:
        return 0;
    }
}

// Saturates where a plain narrowing cast would lose the high bits: 3000000000 becomes 2147483647.
int clampedInt(qint64 value)
{
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::optional<QString> text(const char* key)
{
    return store().string(QLatin1String(key));
}

// The game's own power mode ("game.<appID>.power"), none when absent or not a mode.
std::optional<PowerMode> gamePowerMode(const QString& appID)
{
    const std::optional<QString> raw = store().string(QStringLiteral("game.") + appID + QStringLiteral(".power"));
    return raw ? RawValue::fromString<PowerMode>(*raw) : std::nullopt;
}

} // namespace

GraphicsBackend graphicsBackend()
{
    // An absent value is an empty optional and compares unequal to the text, so it goes on to the
    // installation check, as does any other stored name.
    if (text("perf.backend") == QStringLiteral("wined3d"))
        return GraphicsBackend::wined3d;
    return EngineManager::isD3DMetalAvailable() ? GraphicsBackend::d3dMetal : GraphicsBackend::wined3d;
}

GPUIdentity gpuIdentity()
{
    const std::optional<QString> raw = text("perf.identity");
    if (raw == QStringLiteral("radeon"))
        return GPUIdentity::radeon;
    if (raw == QStringLiteral("geForceRTX"))
        return GPUIdentity::geForceRTX;
    return GPUIdentity::native;
}

TuningProfile tuningProfile()
{
    return text("perf.profile") == QStringLiteral("experimental") ? TuningProfile::experimental : TuningProfile::proven;
}

PowerMode powerMode()
{
    const std::optional<QString> raw = text("perf.powerMode");
    return raw ? RawValue::fromString<PowerMode>(*raw).value_or(PowerMode::automatic) : PowerMode::automatic;
}

bool usePowerMode()
{
    return flag("perf.usePowerMode", true);
}

bool metalFXEnabled()
{
    return flag("perf.metalfx", true);
}

bool metal4Enabled()
{
    return flag("perf.metal4", false);
}

bool yieldBackgroundProcesses()
{
    return flag("perf.yieldBackground", true);
}

OverlayStyle overlayStyle()
{
    // A valid stored style wins, so a stored "off" is returned even while perf.hud is on. A text
    // that names no style is treated as absent and falls through to perf.hud.
    const std::optional<QString> raw = text("perf.overlay");
    if (raw) {
        if (const std::optional<OverlayStyle> style = RawValue::fromString<OverlayStyle>(*raw))
            return *style;
    }
    return convertedFlag("perf.hud") ? OverlayStyle::compact : OverlayStyle::off;
}

std::optional<int> manualFPSCap()
{
    // None and 0 are different answers: none means the manual switch is off, 0 that it is on
    // without a usable number. With the switch on, a stored real of 59.9 gives 59.
    if (!convertedFlag("perf.fpscap.manual"))
        return std::nullopt;
    return clampedInt(convertedInteger("perf.fpscap"));
}

void setPowerMode(PowerMode mode)
{
    store().setString(QStringLiteral("perf.powerMode"), RawValue::toString(mode));
}

void setOverlayStyle(OverlayStyle style)
{
    store().setString(QStringLiteral("perf.overlay"), RawValue::toString(style));
}

void setGPUIdentity(GPUIdentity identity)
{
    store().setString(QStringLiteral("perf.identity"), RawValue::toString(identity));
}

// Built on the first call and shared by reference afterwards. cleanBaseEnvironment() compares
// whole names with it, so an entry must be a complete variable name, not a prefix.
const QStringList& developmentNoise()
{
    static const QStringList names = {
        QStringLiteral("METAL_DEVICE_WRAPPER_TYPE"),
        QStringLiteral("METAL_ERROR_MODE"),
        QStringLiteral("METAL_DEBUG_ERROR_MODE"),
        QStringLiteral("MTL_DEBUG_LAYER"),
        QStringLiteral("MTL_SHADER_VALIDATION"),
        QStringLiteral("MTL_CAPTURE_ENABLED"),
        QStringLiteral("DYLD_INSERT_LIBRARIES"),
        QStringLiteral("MallocNanoZone"),
        QStringLiteral("MallocStackLogging"),
        QStringLiteral("MallocStackLoggingNoCompact"),
        QStringLiteral("MallocScribble"),
        QStringLiteral("MallocGuardEdges"),
        QStringLiteral("NSZombieEnabled"),
        QStringLiteral("OS_ACTIVITY_DT_MODE"),
        QStringLiteral("DYLD_FRAMEWORK_PATH"),
        QStringLiteral("DYLD_LIBRARY_PATH"),
    };
    return names;
}

Environment cleanBaseEnvironment()
{
    Environment environment;
    const QProcessEnvironment process = QProcessEnvironment::systemEnvironment();
    for (const QString& name : process.keys()) {
        if (developmentNoise().contains(name) || name.startsWith(QLatin1String("__XPC_")))
            continue;
        environment.insert(name, process.value(name));
    }
    return environment;
}

// Entries are only inserted, never removed: where a condition below fails, a value the caller
// already had under that name stays.
void applyGraphicsEnvironment(Environment& environment, const std::optional<QString>& appID)
{
    // Wine reads an empty right-hand side as "do not load this library". The insert replaces a
    // whole earlier WINEDLLOVERRIDES value, so overrides of the caller's own have to be merged in
    // after this call.
    environment.insert(
        QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("GameOverlayRenderer64=;GameOverlayRenderer="));

    // Stays empty when power tuning is off; the choices of MetalFX and frame cap below test it to
    // decide between the tuning and the stored settings.
    std::optional<PowerTuning> tuning;
    if (usePowerMode()) {
        const std::optional<PowerMode> own = appID ? gamePowerMode(*appID) : std::nullopt;
        tuning = PowerTuning::resolve(own.value_or(powerMode()), PowerState::current(),
            HardwareProfile::maxDisplayRefreshHz(), HardwareProfile::memoryTexturePercent());
    }

    const int osVersion = SystemInfo::osMajorVersion();
    // With tuning on, its verdict replaces perf.metalfx entirely. Metal 4 below follows its own
    // setting either way.
    if (osVersion >= 26 && (tuning ? tuning->metalFX : metalFXEnabled()))
        environment.insert(QStringLiteral("D3DM_ENABLE_METALFX"), QStringLiteral("1"));
    if (osVersion >= 27 && metal4Enabled())
        environment.insert(QStringLiteral("D3DM_MTL4"), QStringLiteral("1"));
    if (flag("perf.hud", false))
        environment.insert(QStringLiteral("MTL_HUD_ENABLED"), QStringLiteral("1"));

    // The manual switch is not consulted here, so with tuning off a stored perf.fpscap of 60
    // applies as it is. A cap of 0 or less writes no variable.
    const qint64 cap = tuning ? tuning->fpsCap : convertedInteger("perf.fpscap");
    if (cap >= 1)
        environment.insert(QStringLiteral("D3DM_MAX_FPS"), QString::number(cap));
}

} // namespace PerfSettings
