#include "prefix/BottleManager.h"

#include "doctor/FixJournal.h"
#include "engine/EngineManager.h"
#include "engine/PrefixBooter.h"
#include "engine/QuillfernError.h"
#include "engine/Rosetta.h"
#include "engine/WinePreheater.h"
#include "planning/PerfSettings.h"
#include "platform/JsonCoding.h"
#include "platform/NativePath.h"
#include "platform/OutsideFile.h"
#include "platform/PlatformError.h"
#include "platform/SystemFonts.h"
#include "platform/WineProfile.h"
#include "prefix/KeyboardGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUuid>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

using NativePath::itemExists;
using NativePath::nativePath;
using NativePath::reason;

// A prefix's system.reg is tens of megabytes at most; far more is no registry Wine wrote.
constexpr qint64 kRegistryBudget = 256LL * 1024 * 1024;

// Windows programs look these up by file name; the system has stand-ins for some (SystemFonts).
const QStringList systemFonts = {
    QStringLiteral("Arial.ttf"),
    QStringLiteral("Arial Bold.ttf"),
    QStringLiteral("Arial Italic.ttf"),
    QStringLiteral("Tahoma.ttf"),
    QStringLiteral("Tahoma Bold.ttf"),
    QStringLiteral("Verdana.ttf"),
    QStringLiteral("Verdana Bold.ttf"),
    QStringLiteral("Times New Roman.ttf"),
    QStringLiteral("Courier New.ttf"),
    QStringLiteral("Georgia.ttf"),
    QStringLiteral("Trebuchet MS.ttf"),
};

struct EngineFont {
    QString target; // in the prefix's font folder
    QString source; // in the engine's share/wine/fonts
};
const QList<EngineFont> engineFonts = {
    {QStringLiteral("Tahoma.ttf"), QStringLiteral("tahoma.ttf")},
    {QStringLiteral("Tahoma Bold.ttf"), QStringLiteral("tahomabd.ttf")},
};

const QString fontsKey = QStringLiteral("HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts");
struct FontValue {
    QString name;
    QString data;
};
const QList<FontValue> fontValues = {
    {QStringLiteral("Tahoma Quillfern (TrueType)"), QStringLiteral("C:\\windows\\Fonts\\Tahoma.ttf")},
    {QStringLiteral("Tahoma Bold Quillfern (TrueType)"), QStringLiteral("C:\\windows\\Fonts\\Tahoma Bold.ttf")},
};
// The first value's name marks a prefix whose fonts are registered.
const QString fontsMarker = QStringLiteral("Tahoma Quillfern (TrueType)");

// A registry write of the prefix manager bounds its Wine run: a `wine reg import` that never ends
// would otherwise hold up every step after it.
constexpr double kRegistryWriteLimitSeconds = 60.0;
// As long as a boot may take.
constexpr double kUpdateLimitSeconds = 180.0;

const QStringList bridgeLibraries = {QStringLiteral("nvngx.dll"), QStringLiteral("nvapi64.dll")};
const QStringList ngxVendors = {QStringLiteral("NVIDIA Corporation"), QStringLiteral("Nvidia Corporation")};

// The user-data folders of a Windows profile that games write into.
const QStringList userDataFolders
    = {QStringLiteral("AppData/Local"), QStringLiteral("AppData/Roaming"), QStringLiteral("Saved Games")};
// Entries of those folders that belong to Windows, Wine or Steam and are never linked (compared in
// lower case).
const QStringList reservedUserData = {QStringLiteral("steam"), QStringLiteral("cef"), QStringLiteral("microsoft"),
    QStringLiteral("temp"), QStringLiteral("packages"), QStringLiteral("downloaded installations"),
    QStringLiteral("swiss academic software")};

QString profile(const QString& prefix)
{
    return prefix + QStringLiteral("/drive_c/users/") + WineProfile::userName();
}

// Links `target` at `link` by its absolute path; a failure is passed over.
void linkItem(const QString& target, const QString& link)
{
    std::error_code ec;
    fs::create_symlink(nativePath(target), nativePath(link), ec);
}

// Brings the play prefix's DLSS bridge libraries to the engine's: a library whose size differs
// from the engine's copy (or that is missing) is replaced; equal sizes count as the same file.
// Failures are passed over.
void syncBridgeLibraries(const QString& prefix)
{
    const QString source = EngineManager::wineCXWindowsDirectory();
    const QString target = prefix + QStringLiteral("/drive_c/windows/system32");
    for (const QString& library : bridgeLibraries) {
        const QString from = source + QLatin1Char('/') + library;
        if (!QFileInfo::exists(from))
            continue;
        const QString to = target + QLatin1Char('/') + library;
        // A library whose size cannot be read never counts as equal.
        const std::optional<qint64> fromSize = OutsideFile::size(from, OutsideFile::Links::follow);
        if (fromSize && fromSize == OutsideFile::size(to, OutsideFile::Links::follow))
            continue;
        std::error_code ec;
        fs::remove(nativePath(to), ec);
        fs::copy_file(nativePath(from), nativePath(to), fs::copy_options::none, ec);
    }
}

// Lets the Unreal project FactoryGame find the save games it wrote in the earlier "Main" prefix.
void linkLegacySaveGames(const QString& bottles, const QString& prefix)
{
    const QString saved = QStringLiteral("/AppData/Local/FactoryGame/Saved");
    const QString legacy = profile(bottles + QStringLiteral("/Main")) + saved + QStringLiteral("/SaveGames");
    const QString folder = profile(prefix) + saved;
    if (!QFileInfo::exists(legacy) || QFileInfo::exists(folder + QStringLiteral("/SaveGames")))
        return;
    QDir().mkpath(folder);
    linkItem(legacy, folder + QStringLiteral("/SaveGames"));
}

QuillfernError programEngineError()
{
    return QuillfernError(QStringLiteral("Die Windows-Engine startet nicht. Bitte die Einrichtung reparieren."),
        std::nullopt, std::nullopt, QStringLiteral("umgebung-kaputt"));
}

struct RegistryValue {
    QString key; // "HKLM\\…"
    QString name;
    QString data; // REG_SZ
};

// A text of a .reg file between double quotes.
QString regQuoted(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// The values as a registry file that `reg import` reads: UTF-16 with its byte-order mark (the
// only encoding in which Wine accepts the version 5 header), keys in the order of their first value.
QByteArray registryFile(const QList<RegistryValue>& values)
{
    QStringList keys;
    for (const RegistryValue& value : values) {
        if (!keys.contains(value.key))
            keys.append(value.key);
    }
    QString text = QStringLiteral("Windows Registry Editor Version 5.00\r\n");
    for (const QString& key : keys) {
        QString full = key;
        if (full.startsWith(QLatin1String("HKLM\\")))
            full = QStringLiteral("HKEY_LOCAL_MACHINE") + full.mid(4);
        text += QStringLiteral("\r\n[") + full + QStringLiteral("]\r\n");
        for (const RegistryValue& value : values) {
            if (value.key == key)
                text += regQuoted(value.name) + QLatin1Char('=') + regQuoted(value.data) + QStringLiteral("\r\n");
        }
    }
    QByteArray bytes("\xff\xfe", 2);
    for (const QChar c : std::as_const(text)) {
        const char16_t unit = c.unicode();
        bytes.append(char(unit & 0xff));
        bytes.append(char(unit >> 8));
    }
    return bytes;
}

// Writes REG_SZ values into the prefix's registry with one `wine reg import` of a registry file
// placed in the prefix's C:\windows\temp: one Wine session for all of them rather than a
// `wine reg add` each, which would start Wine's services anew every time. Whatever happens (no data
// root, no log, a file that cannot be written, a launch failure, a time-out, any exit status) is
// passed over: the caller goes on.
QCoro::Task<> writeRegistryValues(QString prefix, QList<RegistryValue> values, QString logName)
{
    const QString fileName = QStringLiteral("quillfern-") + logName + QLatin1Char('-')
        + JsonCoding::uuidText(QUuid::createUuid()) + QStringLiteral(".reg");
    const QString folder = prefix + QStringLiteral("/drive_c/windows/temp");
    const QString hostFile = folder + QLatin1Char('/') + fileName;
    try {
        const QString wine = EngineManager::wineCXWine();
        const QString log = EngineManager::logFile(logName);
        QDir().mkpath(folder);
        QSaveFile file(hostFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(registryFile(values)) < 0 || !file.commit())
            co_return;
        // Named by its Windows path: by its bare name Wine would first start a process of its own
        // only to find reg.exe and start it, which costs a Wine process start more.
        const QStringList arguments {QStringLiteral("C:\\windows\\system32\\reg.exe"), QStringLiteral("import"),
            QStringLiteral("C:\\windows\\temp\\") + fileName};
        const std::optional<ProcessRunner::Environment> environment = BottleManager::baseEnvironment(prefix);
        const std::optional<QString> logPath = log;
        const std::optional<double> limit = kRegistryWriteLimitSeconds;
        co_await ProcessRunner::run(wine, arguments, environment, logPath, std::nullopt, limit);
    } catch (...) {
    }
    QFile::remove(hostFile);
}

// Wine brings a prefix up to date (in the first Wine process that runs in it, with its English
// "configuration is being updated" window when a display is there) unless the prefix's
// ".update-timestamp" holds "disable" or the modification time, in seconds, of the wine.inf the
// engine runs with. That wine.inf is the engine's own; the engine made from the system's Wine
// starts the system's loader, which reads the system's.
std::optional<QString> engineWineInf()
{
    QStringList candidates;
    try {
        candidates.append(EngineManager::wineCXWineDirectory() + QStringLiteral("/share/wine/wine.inf"));
    } catch (const QuillfernError&) {
        // No data root: only the system's Wine is left to ask.
    }
    candidates.append(QStringLiteral("/usr/share/wine/wine.inf"));
    for (const QString& candidate : std::as_const(candidates)) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return std::nullopt;
}

// Whether Wine would update the prefix in its next process. Without a wine.inf to compare with the
// prefix counts as current: there is nothing to tell otherwise.
bool needsUpdate(const QString& prefix)
{
    const std::optional<QString> wineInf = engineWineInf();
    if (!wineInf)
        return false;
    const qint64 engineTime = QFileInfo(*wineInf).lastModified().toSecsSinceEpoch();
    const QString stampPath = prefix + QStringLiteral("/.update-timestamp");
    const QFileInfo stamp(stampPath);
    if (!NativePath::itemExists(stampPath))
        return true; // Wine writes a missing stamp and updates
    if (!stamp.isFile() || stamp.isSymLink())
        return false; // not Wine's own file: left as it is
    QFile file(stampPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.read(64).trimmed();
    if (text.startsWith("disable"))
        return false;
    bool number = false;
    const qulonglong recorded = text.toULongLong(&number);
    return !number || recorded != qulonglong(engineTime);
}

} // namespace

BottleManager::BottleManager()
{
    // The warm-up lives in the engine layer, below this one: it learns of the play prefix here.
    WinePreheater::shared().setPlayPrefix([] { return bottlesDir() + QStringLiteral("/SteamGames"); },
        [](const QString& prefix) {
            Environment environment = baseEnvironment(prefix);
            // The warm-up shows nothing; after an engine update its command may be the prefix's first
            // Wine process, whose update would otherwise open Wine's own English notice.
            withoutDisplay(environment);
            return environment;
        });
}

BottleManager& BottleManager::shared()
{
    static BottleManager instance;
    return instance;
}

QString BottleManager::bottlesDir()
{
    const QString folder = EngineManager::requireQuillfernDirectory() + QStringLiteral("/Bottles");
    QDir().mkpath(folder);
    return folder;
}

QString BottleManager::playHost()
{
    return bottlesDir() + QStringLiteral("/SteamGames");
}

QString BottleManager::programHost()
{
    const QString bottles = bottlesDir();
    const QString legacy = bottles + QStringLiteral("/SteamCX");
    if (QFileInfo::exists(legacy + QStringLiteral("/system.reg")))
        return legacy;
    return bottles + QStringLiteral("/Programs");
}

void BottleManager::setActivity(const QString& activity)
{
    if (m_activity == activity && m_activity.isNull() == activity.isNull())
        return;
    m_activity = activity;
    emit activityChanged();
}

QCoro::Task<> BottleManager::bootPrefix(QString prefix)
{
    const QString wine = EngineManager::wineCXWine();
    const QString wineserver = EngineManager::wineCXWineserver();
    Environment environment = cxEnvironment(prefix, std::nullopt);
    withoutDisplay(environment);
    // The Tahoma values go in while the boot's Wine server still runs; the registration after the
    // boot then finds them in the registry file and starts no Wine session of its own.
    PrefixBooter::WhileServerRuns registerFonts = [prefix] { return registerFixedFonts(prefix); };
    co_await PrefixBooter::boot(
        wine, wineserver, prefix, environment, QStringLiteral("Die Windows-Umgebung"), std::move(registerFonts));
}

QCoro::Task<> BottleManager::updatePrefixWhenStale(QString prefix)
{
    if (!needsUpdate(prefix))
        co_return;
    Environment environment = cxEnvironment(prefix, std::nullopt);
    withoutDisplay(environment);
    const QStringList arguments {QStringLiteral("wineboot"), QStringLiteral("-u")};
    const std::optional<ProcessRunner::Environment> bootEnvironment
        = PrefixBooter::bootEnvironment(environment, environment.value(QStringLiteral("WINEPREFIX")));
    const std::optional<double> limit = kUpdateLimitSeconds;
    try {
        const QString wine = EngineManager::wineCXWine();
        const std::optional<QString> log = EngineManager::logFile(QStringLiteral("prefix-update"));
        co_await ProcessRunner::run(wine, arguments, bootEnvironment, log, std::nullopt, limit);
    } catch (...) {
        // The prefix stays usable as it is; Wine then updates it in its next process.
    }
}

QCoro::Task<> BottleManager::ensureProgramHost()
{
    std::function<QCoro::Task<>()> work = [this] { return prepareProgramHost(); };
    co_await m_programPreparation.run(std::move(work));
}

QCoro::Task<> BottleManager::prepareProgramHost()
{
    const bool rosetta = co_await Rosetta::check();
    if (!rosetta)
        throw programEngineError();
    const bool engineRuns = co_await EngineManager::runs(EngineManager::wineCXWine());
    if (!engineRuns)
        throw programEngineError();
    const QString prefix = programHost();
    if (!QFileInfo::exists(prefix + QStringLiteral("/system.reg")))
        co_await bootPrefix(prefix);
    else
        co_await updatePrefixWhenStale(prefix);
    installFonts(prefix);
    co_await registerFixedFonts(prefix);
}

QCoro::Task<> BottleManager::ensurePlayHost()
{
    if (m_playHostPrepared)
        co_return;
    std::function<QCoro::Task<>()> work = [this] { return preparePlayHost(); };
    co_await m_playPreparation.run(std::move(work));
}

QCoro::Task<> BottleManager::preparePlayHost()
{
    const bool rosetta = co_await Rosetta::check();
    if (!rosetta)
        throw QuillfernError(QStringLiteral("Rosetta fehlt — ohne sie startet kein Windows-Programm."), std::nullopt,
            std::nullopt, QStringLiteral("rosetta"));
    const QString wine = EngineManager::wineCXWine();
    const bool engineRuns = co_await EngineManager::runs(wine);
    if (!engineRuns)
        throw QuillfernError(QStringLiteral("Die Windows-Engine ist unvollständig oder startet nicht."), wine,
            std::nullopt, QStringLiteral("umgebung-kaputt"));

    const QString bottles = bottlesDir();
    const QString prefix = bottles + QStringLiteral("/SteamGames");
    if (!QFileInfo::exists(prefix + QStringLiteral("/system.reg"))) {
        // The remains of a boot that did not finish are kept aside, never deleted or reused.
        if (itemExists(prefix)) {
            const QString aside = bottles + QStringLiteral("/SteamGames-incomplete-")
                + JsonCoding::uuidText(QUuid::createUuid()).left(8);
            std::error_code ec;
            fs::rename(nativePath(prefix), nativePath(aside), ec);
            if (ec)
                throw PlatformError(
                    QStringLiteral("„%1“ konnte nicht nach „%2“ verschoben werden: %3").arg(prefix, aside, reason(ec)));
        }
        co_await bootPrefix(prefix);
    } else {
        co_await updatePrefixWhenStale(prefix);
    }

    installFonts(prefix);
    co_await registerFixedFonts(prefix);
    preserveLegacyGameData();
    syncBridgeLibraries(prefix);
    co_await registerNGXCore();
    linkLegacySaveGames(bottles, prefix);
    m_playHostPrepared = true;
}

void BottleManager::preserveLegacyGameData()
{
    const QString source = profile(programHost());
    const QString target = profile(playHost());
    for (const QString& folder : userDataFolders) {
        const QString from = source + QLatin1Char('/') + folder;
        const QString into = target + QLatin1Char('/') + folder;
        QDir().mkpath(into);
        const QStringList entries = QDir(from).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QString& name : entries) {
            if (reservedUserData.contains(name.toLower()))
                continue;
            // A dangling link counts as missing here; making the new link then fails and the old
            // one stays.
            const QString link = into + QLatin1Char('/') + name;
            if (!QFileInfo::exists(link))
                linkItem(from + QLatin1Char('/') + name, link);
        }
    }
}

void BottleManager::withoutDisplay(Environment& environment)
{
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
}

BottleManager::Environment BottleManager::baseEnvironment(const QString& prefix)
{
    Environment environment = PerfSettings::cleanBaseEnvironment();
    environment.insert(QStringLiteral("WINEPREFIX"), QDir::cleanPath(QFileInfo(prefix).absoluteFilePath()));
    environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    environment.insert(QStringLiteral("WINEMSYNC"), QStringLiteral("0"));
    environment.insert(QStringLiteral("WINEESYNC"), QStringLiteral("1"));
    // The profile folder the system relies on, drive_c/users/crossover, whoever is logged in.
    WineProfile::apply(environment);
    try {
        const QStringList fallback {EngineManager::wineCXExternalDirectory(), EngineManager::wineCXLibDirectory(),
            EngineManager::stagingLibDirectory()};
        environment.insert(QStringLiteral("DYLD_FALLBACK_LIBRARY_PATH"), fallback.join(QLatin1Char(':')));
    } catch (const QuillfernError&) {
        // No data root: there are no engines to name.
    }
    KeyboardGuard::apply(environment);
    return environment;
}

BottleManager::Environment BottleManager::cxEnvironment(const QString& prefix, const std::optional<QString>& appID)
{
    Environment environment = baseEnvironment(prefix);
    environment.insert(QStringLiteral("ROSETTA_ADVERTISE_AVX"), QStringLiteral("1"));
    if (PerfSettings::graphicsBackend() == GraphicsBackend::d3dMetal && EngineManager::isD3DMetalAvailable()) {
        environment.insert(QStringLiteral("CX_ACTIVE_GRAPHICS_BACKEND"), QStringLiteral("d3dmetal"));
        environment.insert(QStringLiteral("CX_APPLEGPTK_LIBD3DSHARED_PATH"),
            EngineManager::wineCXExternalDirectory() + QStringLiteral("/libd3dshared.dylib"));
    }
    PerfSettings::applyGraphicsEnvironment(environment, appID);
    return environment;
}

QList<BottleManager::FontCopy> BottleManager::installableFonts(const QString& prefix)
{
    const QString fonts = prefix + QStringLiteral("/drive_c/windows/Fonts");
    QList<FontCopy> copies;
    const auto add = [&](const QString& source, const QString& name) {
        const QString target = fonts + QLatin1Char('/') + name;
        if (QFileInfo(source).isFile() && !NativePath::itemExists(target)
            && std::none_of(copies.cbegin(), copies.cend(), [&](const FontCopy& copy) { return copy.target == target; }))
            copies.append({source, target});
    };
    for (const QString& name : systemFonts) {
        if (const std::optional<QString> source = SystemFonts::source(name))
            add(*source, name);
    }
    try {
        const QString engineFontFolder = EngineManager::wineCXWineDirectory() + QStringLiteral("/share/wine/fonts");
        for (const EngineFont& font : engineFonts)
            add(engineFontFolder + QLatin1Char('/') + font.source, font.target);
    } catch (const QuillfernError&) {
        // No data root: no engine fonts.
    }
    return copies;
}

void BottleManager::installFonts(const QString& prefix)
{
    QDir().mkpath(prefix + QStringLiteral("/drive_c/windows/Fonts"));
    for (const FontCopy& copy : installableFonts(prefix))
        QFile::copy(copy.source, copy.target);
}

QCoro::Task<> BottleManager::registerFixedFonts(QString prefix)
{
    // A registry that cannot be read as a whole counts as one without the fonts.
    const std::optional<QString> text
        = OutsideFile::wholeText(prefix + QStringLiteral("/system.reg"), kRegistryBudget, OutsideFile::Links::follow);
    if (text && text->contains(fontsMarker))
        co_return;
    QList<RegistryValue> values;
    for (const FontValue& value : fontValues)
        values.append({fontsKey, value.name, value.data});
    co_await writeRegistryValues(prefix, values, QStringLiteral("fonts"));
}

QCoro::Task<> BottleManager::registerNGXCore()
{
    QString prefix;
    try {
        prefix = playHost();
    } catch (const QuillfernError&) {
        co_return;
    }
    if (!QFileInfo::exists(prefix + QStringLiteral("/drive_c/windows/system32/nvngx.dll")))
        co_return;
    QList<RegistryValue> values;
    for (const QString& vendor : ngxVendors) {
        const QString key = QStringLiteral("HKLM\\SOFTWARE\\") + vendor + QStringLiteral("\\Global\\NGXCore");
        values.append({key, QStringLiteral("FullPath"), QStringLiteral("C:\\windows\\system32")});
    }
    co_await writeRegistryValues(prefix, values, QStringLiteral("ngx-registry"));
}

void BottleManager::repairMetalFXBridge()
{
    const QString source = EngineManager::wineCXWindowsDirectory();
    const QString target = playHost() + QStringLiteral("/drive_c/windows/system32");
    QDir().mkpath(target);

    int copied = 0;
    for (const QString& library : bridgeLibraries) {
        const QString from = source + QLatin1Char('/') + library;
        if (!QFileInfo::exists(from))
            continue;
        const QString to = target + QLatin1Char('/') + library;
        if (itemExists(to)) {
            FixJournal::shared().backup(
                to, QStringLiteral("nvngx-stub"), library + QStringLiteral(" im Prefix ersetzt"));
            std::error_code ec;
            fs::remove(nativePath(to), ec);
            if (ec)
                throw PlatformError(QStringLiteral("„%1“ konnte nicht gelöscht werden: %2").arg(to, reason(ec)));
        }
        std::error_code ec;
        fs::copy_file(nativePath(from), nativePath(to), fs::copy_options::none, ec);
        if (ec)
            throw PlatformError(
                QStringLiteral("„%1“ konnte nicht nach „%2“ kopiert werden: %3").arg(from, to, reason(ec)));
        ++copied;
    }
    if (copied == 0)
        throw QuillfernError(
            QStringLiteral(
                "Im Wine-Baum liegen die Brückendateien nicht — bitte erst das Game Porting Toolkit importieren."),
            std::nullopt, std::nullopt, QStringLiteral("gptk-import"));
}
