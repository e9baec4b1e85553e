/*
 * Reads the kernel's power-supply attributes into Supply records and turns them into the maps and
 * the source type that callers ask for. Nothing is kept between calls: supplies() lists the folder
 * anew, and the public functions derive their answers from that list. Where several batteries are
 * present, providingSourceType() and batteryProperties() look at the first internal one, while
 * sourceDescriptions() covers the whole list. lowPowerMode() stands apart and reads the power
 * profile instead.
 */
#include "platform/PowerSources.h"

#include "platform/SystemRoot.h"

#include <QDir>
#include <QFile>

#include <cmath>

namespace {

const QString supplyFolder = QStringLiteral("/sys/class/power_supply");

// One supply's attributes as read at one moment. An empty optional means that the attribute could
// not be read or was not a whole number, which is distinct from a reported 0.
struct Supply {
    QString name;
    QString type; // "Mains", "Battery", "USB", …
    QString scope; // "System" or "Device"; empty when not reported
    std::optional<qint64> online;
    QString status; // "Charging", "Discharging", "Full", "Not charging", "Unknown"
    std::optional<qint64> capacity; // percent
    std::optional<qint64> energyNow, energyFull, powerNow; // µWh, µWh, µW
    std::optional<qint64> chargeNow, chargeFull, currentNow, voltageNow; // µAh, µAh, µA, µV

    // A battery that reports no scope counts as internal; only an explicit "Device", as for a
    // mouse, rules it out.
    bool isInternalBattery() const { return type == QLatin1String("Battery") && scope != QLatin1String("Device"); }
    bool isCharging() const { return status == QLatin1String("Charging"); }
    bool isDischarging() const { return status == QLatin1String("Discharging"); }

    // Power through the battery in milliwatts, without sign.
    std::optional<double> powerMilliwatts() const
    {
        // The unit is µW, so 12,500,000 gives 12,500 mW. Without it, µA times µV is divided by
        // 1e9: 1,500,000 µA at 12,000,000 µV gives 18,000 mW. The sign is dropped because callers
        // take the direction from the status.
        if (powerNow)
            return std::fabs(double(*powerNow)) / 1000.0;
        if (currentNow && voltageNow)
            return std::fabs(double(*currentNow) * double(*voltageNow)) / 1e9;
        return std::nullopt;
    }
};

std::optional<qint64> number(const QString& folder, const char* attribute)
{
    const std::optional<QString> text = SystemRoot::readLine(folder + QLatin1Char('/') + QLatin1String(attribute));
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok);
    // toLongLong takes the whole text or fails, so an attribute with other characters among its
    // digits counts as absent, not as 0.
    return ok ? std::optional(value) : std::nullopt;
}

QString text(const QString& folder, const char* attribute)
{
    // An attribute that cannot be read gives the same empty text as an empty one, so comparisons
    // with a status or type simply fail.
    return SystemRoot::readLine(folder + QLatin1Char('/') + QLatin1String(attribute)).value_or(QString());
}

QList<Supply> supplies()
{
    QList<Supply> list;
    // Entries in this sysfs folder are links to device folders. Sorting by name fixes the order of
    // the descriptions and decides which battery internalBattery() finds first, so BAT0 comes
    // before BAT1.
    const QStringList names
        = QDir(SystemRoot::path(supplyFolder)).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString& name : names) {
        const QString folder = supplyFolder + QLatin1Char('/') + name;
        Supply s;
        s.name = name;
        s.type = text(folder, "type");
        s.scope = text(folder, "scope");
        s.online = number(folder, "online");
        s.status = text(folder, "status");
        s.capacity = number(folder, "capacity");
        s.energyNow = number(folder, "energy_now");
        s.energyFull = number(folder, "energy_full");
        s.powerNow = number(folder, "power_now");
        s.chargeNow = number(folder, "charge_now");
        s.chargeFull = number(folder, "charge_full");
        s.currentNow = number(folder, "current_now");
        s.voltageNow = number(folder, "voltage_now");
        list.append(s);
    }
    return list;
}

std::optional<Supply> internalBattery(const QList<Supply>& list)
{
    for (const Supply& s : list) {
        if (s.isInternalBattery())
            return s;
    }
    return std::nullopt;
}

// Minutes until the battery is empty (discharging) or full (charging) at the present rate.
std::optional<qint64> minutesRemaining(const Supply& battery)
{
    // Other states, such as "Full" or "Not charging", have no end to count towards.
    if (!battery.isCharging() && !battery.isDischarging())
        return std::nullopt;
    // Amount over rate gives hours. With 30,000,000 µWh left at 10,000,000 µW, a discharging
    // battery has 180 minutes. Charging towards 50,000,000 µWh at that rate, the missing
    // 20,000,000 take 120. A rate of 0 would divide by zero and gives none.
    const auto minutes = [&](qint64 now, qint64 full, qint64 rate) -> std::optional<qint64> {
        if (rate == 0)
            return std::nullopt;
        const double left = battery.isCharging() ? double(full - now) : double(now);
        // Happens when a charging battery reports more than its full amount.
        if (left < 0)
            return std::nullopt;
        return qint64(std::llround(left / std::fabs(double(rate)) * 60.0));
    };
    // Amount and rate must come from the same pair, µWh with µW or µAh with µA, for the units to
    // cancel to hours.
    if (battery.energyNow && battery.powerNow)
        return minutes(*battery.energyNow, battery.energyFull.value_or(*battery.energyNow), *battery.powerNow);
    if (battery.chargeNow && battery.currentNow)
        return minutes(*battery.chargeNow, battery.chargeFull.value_or(*battery.chargeNow), *battery.currentNow);
    return std::nullopt;
}

} // namespace

namespace PowerSources {

QString providingSourceType()
{
    const QList<Supply> list = supplies();
    bool externalListed = false;
    for (const Supply& s : list) {
        // Batteries of any scope are passed over, so a mouse's battery does not count as an
        // external source.
        if (s.type == QLatin1String("Battery"))
            continue;
        externalListed = true;
        if (s.online.value_or(0) == 1)
            return QStringLiteral("AC Power");
    }
    // With Mains at 0 and an internal battery the answer is "Battery Power", whatever the
    // battery's status. With no adapter listed, a battery that is "Full" gives "AC Power" and one
    // that is "Discharging" gives "Battery Power".
    const std::optional<Supply> battery = internalBattery(list);
    // Without an adapter entry only the battery's own status can tell that it feeds the machine.
    if (battery && (externalListed || battery->isDischarging()))
        return QStringLiteral("Battery Power");
    return QStringLiteral("AC Power");
}

QList<QVariantMap> sourceDescriptions()
{
    QList<QVariantMap> descriptions;
    for (const Supply& s : supplies()) {
        QVariantMap d;
        d.insert(QStringLiteral("Type"), s.isInternalBattery() ? QStringLiteral("InternalBattery") : s.type);
        d.insert(QStringLiteral("Name"), s.name);
        std::optional<qint64> current, maximum;
        // Both halves must come from one family, or the ratio of current to maximum would mean
        // nothing; an incomplete pair falls through to the next. Dividing by 1000 turns µWh into
        // mWh and µAh into mAh: 50,000,000 becomes 50,000.
        if (s.energyNow && s.energyFull) {
            current = *s.energyNow / 1000;
            maximum = *s.energyFull / 1000;
        } else if (s.chargeNow && s.chargeFull) {
            current = *s.chargeNow / 1000;
            maximum = *s.chargeFull / 1000;
        } else if (s.capacity) {
            current = *s.capacity;
            maximum = 100;
        }
        if (current && maximum) {
            d.insert(QStringLiteral("Current Capacity"), *current);
            d.insert(QStringLiteral("Max Capacity"), *maximum);
        }
        d.insert(QStringLiteral("Is Charging"), s.isCharging());
        descriptions.append(d);
    }
    return descriptions;
}

std::optional<QVariantMap> batteryProperties()
{
    const QList<Supply> list = supplies();
    const std::optional<Supply> battery = internalBattery(list);
    if (!battery)
        return std::nullopt;
    QVariantMap properties;
    if (const std::optional<double> milliwatts = battery->powerMilliwatts()) {
        QVariantMap telemetry;
        const qint64 power = std::llround(*milliwatts);
        // The magnitude gets its sign from the status: 12,500 mW becomes -12,500 while discharging
        // and stays positive in any other state.
        telemetry.insert(QStringLiteral("BatteryPower"), battery->isDischarging() ? -power : power);
        // On battery power the battery feeds the whole machine, so its output is the load, given
        // without sign. This call reads the supplies again rather than using `list`.
        if (providingSourceType() == QLatin1String("Battery Power"))
            telemetry.insert(QStringLiteral("SystemLoad"), power);
        properties.insert(QStringLiteral("PowerTelemetryData"), telemetry);
    }
    if (const std::optional<qint64> minutes = minutesRemaining(*battery))
        properties.insert(QStringLiteral("TimeRemaining"), *minutes);
    return properties;
}

bool lowPowerMode()
{
    QFile state(SystemRoot::path(QStringLiteral("/var/lib/power-profiles-daemon/state.ini")));
    if (state.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!state.atEnd()) {
            const QString line = QString::fromUtf8(state.readLine()).trimmed();
            // The first "Profile=" line settles the answer, and mid(8) skips those eight
            // characters. With "Profile=balanced" the result is false even if the firmware reports
            // "low-power"; the firmware is asked when the file cannot be opened or has no such
            // line.
            if (line.startsWith(QLatin1String("Profile=")))
                return line.mid(8) == QLatin1String("power-saver");
        }
    }
    return SystemRoot::readLine(QStringLiteral("/sys/firmware/acpi/platform_profile")) == QStringLiteral("low-power");
}

} // namespace PowerSources
