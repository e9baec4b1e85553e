/*
 * Turns the state of the machine, settings, engines, caches and configuration into labelled German
 * text rows and joins them with the doctor's findings into one plain-text report. The path runs
 * from the cache measurement through technicalRows() to report(); the overloads that take their
 * input let a caller do the slow measuring beforehand. The local helpers word the individual
 * readings and supply the fallback text where a source has no value.
 */
#include "doctor/DiagnosisReport.h"

#include "doctor/Doctor.h"
#include "engine/EngineManager.h"
#include "engine/GPTKManager.h"
#include "engine/QuillfernError.h"
#include "engine/WinePreheater.h"
#include "planning/FrameGovernor.h"
#include "planning/HardwareProfile.h"
#include "planning/PerfSettings.h"
#include "platform/Format.h"
#include "platform/SystemInfo.h"
#include "platform/ToolPool.h"
#include "prefix/ShaderCache.h"
#include "programs/ProgramLibrary.h"
#include "remote/AppInfo.h"
#include "remote/RemoteConfig.h"
#include "steam/ArtworkStore.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <sys/resource.h>

namespace {

// The longest label, "Shader-Zwischenspeicher", has 23 characters. A label of more than 24 would
// not be cut but would push its value out of the column.
constexpr qsizetype kLabelWidth = 24;
constexpr double kBytesPerMebibyte = 1048576.0;

QString unknown()
{
    return QStringLiteral("unbekannt");
}

QString megabytes(double value)
{
    return Format::fixed(value, 0) + QStringLiteral(" MB");
}

// The proven profile leaves the switch for the return below it. There is no default case, so a
// compiler can warn when an enumerator is added without a text. The functions for backend,
// identity, power mode and overlay are built the same way.
QString profileText(TuningProfile profile)
{
    switch (profile) {
    case TuningProfile::experimental:
        return QStringLiteral("Experimentell");
    case TuningProfile::proven:
        break;
    }
    return QStringLiteral("Bewährt");
}

QString backendText(GraphicsBackend backend)
{
    switch (backend) {
    case GraphicsBackend::d3dMetal:
        return QStringLiteral("Apple D3DMetal (schneller)");
    case GraphicsBackend::wined3d:
        break;
    }
    return QStringLiteral("Standard (sofort einsatzbereit)");
}

QString identityText(GPUIdentity identity)
{
    switch (identity) {
    case GPUIdentity::geForceRTX:
        return QStringLiteral("GeForce RTX — schaltet DLSS frei");
    case GPUIdentity::radeon:
        return QStringLiteral("Radeon — schaltet FSR frei");
    case GPUIdentity::native:
        break;
    }
    return QStringLiteral("Automatisch (empfohlen)");
}

QString powerModeText(PowerMode mode)
{
    switch (mode) {
    case PowerMode::maximum:
        return QStringLiteral("Volle Leistung");
    case PowerMode::balanced:
        return QStringLiteral("Ausgewogen");
    case PowerMode::efficiency:
        return QStringLiteral("Effizient");
    case PowerMode::automatic:
        break;
    }
    return QStringLiteral("Automatisch");
}

// No value and zero differ: without a value the power mode decides, 0 means no cap, and 60 reads
// "60".
QString frameCapText(std::optional<int> cap)
{
    if (!cap)
        return QStringLiteral("nach Energiemodus");
    if (*cap == 0)
        return QStringLiteral("aus");
    return QString::number(*cap);
}

QString overlayText(OverlayStyle style)
{
    switch (style) {
    case OverlayStyle::compact:
        return QStringLiteral("Kompakt");
    case OverlayStyle::detailed:
        return QStringLiteral("Ausführlich");
    case OverlayStyle::quillfern:
        return QStringLiteral("Quillfern-Anzeige");
    case OverlayStyle::off:
        break;
    }
    return QStringLiteral("Aus");
}

// The ladder function also accepts a missing refresh rate, so this row needs no fallback of its
// own. Rates of 60 and 30 would read "60, 30".
QString ladderText(std::optional<int> hz)
{
    QStringList rates;
    for (int fps : FrameGovernor::harmonicLadder(hz))
        rates.append(QString::number(fps));
    return rates.join(QStringLiteral(", "));
}

// Tests only whether a file exists at the engine's path. Nothing is started, so "vorhanden" does
// not tell whether the engine works.
QString engineExecutableText()
{
    try {
        return QFileInfo::exists(EngineManager::wineCXWine()) ? QStringLiteral("vorhanden") : QStringLiteral("fehlt");
    } catch (const QuillfernError&) {
        return QStringLiteral("fehlt"); // no data root, so no engine either
    }
}

// Gives this process's soft limit, then the hard limit up to which it may be raised. An unlimited
// value appears as the large number the system uses for it.
QString openFileLimitText()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return QStringLiteral("0 von 0");
    return QString::number(quint64(limit.rlim_cur)) + QStringLiteral(" von ")
        + QString::number(quint64(limit.rlim_max));
}

// A store that is switched off hides its size, even when files remain in its cache.
QString artworkText(double cacheMB)
{
    if (!ArtworkStore::shared().isEnabled())
        return QStringLiteral("aus");
    return QStringLiteral("an · ") + megabytes(cacheMB) + QStringLiteral(" zwischengespeichert");
}

QString folderText(const std::optional<QString>& folder)
{
    return folder.value_or(unknown());
}

// The locale's long date without the weekday and with the short month name: "d. MMM yyyy" in
// German, "MMM d, yyyy" in American English.
QString abbreviatedDateFormat(const QLocale& locale)
{
    // The German "dddd, d. MMMM yyyy" first loses "dddd, " and then becomes "d. MMM yyyy".
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Takes the separators after the weekday too, but stops at a letter or a quote, so that the
    // next field and quoted literal text stay whole.
    static const QRegularExpression weekday(QStringLiteral("d{4}[^A-Za-z']*"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.trimmed();
}

// Hours and minutes in the locale's order; some locales' short time still carries seconds.
QString shortTime(const QLocale& locale, const QDateTime& moment)
{
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // Removes the seconds with at most one separator before them: "HH:mm:ss" becomes "HH:mm". An
    // hour or minute letter never counts as that separator, so no digit of the minutes is lost.
    static const QRegularExpression seconds(QStringLiteral("[^Hhm]?s+"));
    format.remove(seconds);
    // A moment that is already local passes through toLocalTime() unchanged, so callers may hand
    // in either kind.
    return locale.toString(moment.toLocalTime().time(), format.trimmed());
}

} // namespace

namespace DiagnosisReport {

QList<TechnicalRow> technicalRows()
{
    return technicalRows(measureCaches());
}

CacheSizes measureCaches()
{
    CacheSizes sizes;
    // A root path alone does not prove that the folder exists, so both are tested before the walk.
    const std::optional<QString> root = ShaderCache::root();
    if (root && QFileInfo(*root).isDir())
        sizes.shaderCacheMB = double(ShaderCache::size(*root).bytes) / kBytesPerMebibyte;
    // The store's size lists only its folder; none of the store's own state is read.
    sizes.artworkMB = ArtworkStore::shared().cacheSizeMB();
    return sizes;
}

// Suspends while a pool thread runs measureCaches(), so the main thread's event loop keeps going.
// Call it on the main thread only.
QCoro::Task<CacheSizes> measureCachesInBackground()
{
    // The store lives on the main thread: it is made here, before the walk, if it does not exist yet.
    ArtworkStore::shared();
    QFuture<CacheSizes> walk = ToolPool::run(&measureCaches);
    co_return co_await walk;
}

// Reads everything but the two cache sizes itself, on the calling thread. A source without a value
// still gets its row, so the number and order of rows are the same on every machine.
QList<TechnicalRow> technicalRows(const CacheSizes& sizes)
{
    // Read once for two rows, so that the refresh rate and the frame rates derived from it agree.
    const std::optional<int> hz = HardwareProfile::maxDisplayRefreshHz();
    const std::optional<int> gpuCores = HardwareProfile::gpuCores();
    const std::optional<QString> toolkit = GPTKManager::installedVersion();
    // In the CPU row the total stands before its parts: 4 performance and 4 efficiency cores out
    // of 8 read "8 (4P/4E)".
    return {
        {QStringLiteral("Quillfern"), AppInfo::versionLine()},
        {QStringLiteral("macOS"), SystemInfo::osVersion()},
        {QStringLiteral("Chip"), HardwareProfile::chipName()},
        {QStringLiteral("CPU-Kerne"),
            QString::number(HardwareProfile::totalCores()) + QStringLiteral(" (")
                + QString::number(HardwareProfile::performanceCores()) + QStringLiteral("P/")
                + QString::number(HardwareProfile::efficiencyCores()) + QStringLiteral("E)")},
        {QStringLiteral("GPU-Kerne"), gpuCores ? QString::number(*gpuCores) : unknown()},
        {QStringLiteral("Arbeitsspeicher"), QString::number(HardwareProfile::memoryGB()) + QStringLiteral(" GB")},
        {QStringLiteral("Bildwiederholrate"), hz ? QString::number(*hz) + QStringLiteral(" Hz") : unknown()},
        {QStringLiteral("Gleichmäßige Bildraten"), ladderText(hz)},
        {QStringLiteral("Leistungsprofil"), profileText(PerfSettings::tuningProfile())},
        {QStringLiteral("Grafikübersetzung"), backendText(PerfSettings::graphicsBackend())},
        {QStringLiteral("Grafikkarten-Kennung"), identityText(PerfSettings::gpuIdentity())},
        {QStringLiteral("D3DMetal"), toolkit.value_or(QStringLiteral("nicht importiert"))},
        {QStringLiteral("Wine-Binary"), engineExecutableText()},
        {QStringLiteral("Energiemodus"), powerModeText(PerfSettings::powerMode())},
        {QStringLiteral("Bildratendeckel"), frameCapText(PerfSettings::manualFPSCap())},
        {QStringLiteral("Anzeige im Spiel"), overlayText(PerfSettings::overlayStyle())},
        {QStringLiteral("Texturspeicher"),
            QString::number(HardwareProfile::memoryTexturePercent()) + QStringLiteral(" %")},
        {QStringLiteral("MetalFX"), PerfSettings::metalFXEnabled() ? QStringLiteral("an") : QStringLiteral("aus")},
        {QStringLiteral("Metal-4-Backend"),
            PerfSettings::metal4Enabled() ? QStringLiteral("an (experimentell)") : QStringLiteral("aus")},
        {QStringLiteral("Dateizugriffs-Grenze"), openFileLimitText()},
        {QStringLiteral("Startbeschleuniger"), preheaterStatus()},
        {QStringLiteral("Shader-Zwischenspeicher"), megabytes(sizes.shaderCacheMB)},
        {QStringLiteral("Windows-Programme"),
            QString::number(ProgramLibrary::shared().visible().size()) + QStringLiteral(" eingetragen")},
        {QStringLiteral("Titelbilder"), artworkText(sizes.artworkMB)},
        {QStringLiteral("Konfiguration"), configStatus()},
        {QStringLiteral("Datenordner"), folderText(EngineManager::quillfernDirectory())},
        {QStringLiteral("Protokolle"), folderText(EngineManager::logsDirectory())},
    };
}

// Takes the findings the doctor holds at this moment and starts no examination. Before the first
// one, the report therefore ends after the rows.
QString report()
{
    return report(technicalRows(), Doctor::shared().findings());
}

// Works on its arguments alone, so the rows may come from a background measurement. "Chip" gets 20
// spaces of padding and one as separator, so its value starts in column 26, like that of every
// label of up to 24 characters.
QString report(const QList<TechnicalRow>& rows, const QList<Finding>& findings)
{
    // The rule is as long as the title above it, 25 characters; a new title needs a new count.
    QStringList lines {QStringLiteral("Quillfern-Diagnosebericht"), QString(25, QLatin1Char('='))};
    // Padded by characters, so that umlauts take one place like every other letter.
    for (const TechnicalRow& row : rows)
        lines.append(row.label.leftJustified(kLabelWidth) + QLatin1Char(' ') + row.value);
    if (!findings.isEmpty()) {
        lines.append(QString());
        lines.append(QStringLiteral("Befunde"));
        lines.append(QString(25, QLatin1Char('-')));
        for (const Finding& finding : findings) {
            lines.append(QLatin1Char('[') + severityWord(finding.severity) + QStringLiteral("] ") + finding.title);
            lines.append(QStringLiteral("    ") + finding.evidence);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// The fine severity shares the return after the switch, so a new severity would read "In Ordnung"
// until it gets a case of its own.
QString severityWord(Severity severity)
{
    switch (severity) {
    case Severity::blocker:
        return QStringLiteral("Blockiert");
    case Severity::problem:
        return QStringLiteral("Problem");
    case Severity::hint:
        return QStringLiteral("Hinweis");
    case Severity::fine:
        break;
    }
    return QStringLiteral("In Ordnung");
}

// State and time are read separately: a cold server with a known warm-up time reads "kalt ·
// vorgewärmt 14:05". The time carries no date.
QString preheaterStatus()
{
    const WinePreheater& preheater = WinePreheater::shared();
    QString word;
    switch (preheater.state()) {
    case WinePreheater::State::cold:
        word = QStringLiteral("kalt");
        break;
    case WinePreheater::State::warming:
        word = QStringLiteral("wird vorgewärmt…");
        break;
    case WinePreheater::State::ready:
        word = QStringLiteral("bereit");
        break;
    }
    const QDateTime last = preheater.lastPreheat();
    if (!last.isValid())
        return word;
    return word + QStringLiteral(" · vorgewärmt ") + shortTime(QLocale(), last);
}

// The load time alone decides whether the values count as built in or loaded; the values
// themselves are not compared.
QString configStatus()
{
    const RemoteConfig& config = RemoteConfig::shared();
    const std::optional<QDateTime> loaded = config.lastLoaded();
    if (!loaded)
        return QStringLiteral("eingebaute Werte (noch nicht geladen)");
    QString status = QStringLiteral("geladen ") + dateAndTime(*loaded);
    if (const std::optional<QString>& stand = config.values().stand)
        status += QStringLiteral(" · Stand ") + *stand;
    return status;
}

// The moment is made local before it is split, so date and clock time belong to the same day. In
// German winter time, 23:30 UTC gives the next day's date and 00:30.
QString dateAndTime(const QDateTime& moment)
{
    const QLocale locale;
    const QDateTime local = moment.toLocalTime();
    return locale.toString(local.date(), abbreviatedDateFormat(locale)) + QStringLiteral(", ")
        + shortTime(locale, local);
}

} // namespace DiagnosisReport
