/*
 * Examines a Wine gaming set-up and gathers what it finds in one Result: engines, limits,
 * quarantine marks, graphics libraries, leftover processes, fonts, disk space, caches, launch
 * arguments and logs. The checks are separate functions that hand back plain values; collect calls
 * them in turn on the calling thread and blocks while programs run and folders are walked, so
 * collectInBackground moves the whole pass to ToolPool. Order matters in two places: the engines
 * are tried only after Rosetta was found, and leftover processes are looked for only after the
 * Steam client was counted. Many failed look-ups become an absent, false or empty value, so one
 * unreadable item does not end the pass.
 */
#include "doctor/Probe.h"

#include "engine/EngineManager.h"
#include "engine/QuillfernError.h"
#include "engine/Rosetta.h"
#include "engine/WineProcessQuery.h"
#include "prefix/BottleManager.h"
#include "platform/FileFlags.h"
#include "platform/NativePath.h"
#include "platform/OutsideFile.h"
#include "platform/Timing.h"
#include "platform/ToolPool.h"
#include "platform/ToolRun.h"
#include "prefix/ShaderCache.h"
#include "steam/GameSettings.h"
#include "steam/SteamApp.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>
#include <QTextBoundaryFinder>

#include <sys/resource.h>
#include <sys/xattr.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>
#include <tuple>

namespace fs = std::filesystem;

namespace {

// A `wine --version` that has not answered after this long counts as an engine that does not
// start (a safety cut-off, as for the engine set-up's own test).
constexpr double kVersionTimeLimit = 15.0;

// An integer, so that free space is divided down to whole GiB; the MiB constant is a double
// because cache sizes keep their fraction.
constexpr qint64 kBytesPerGiB = 1073741824;
constexpr double kBytesPerMiB = 1048576.0;

// The quarantine mark: the name the engines' archives are marked with, in this system's namespace
// for attributes of ordinary users.
const QByteArray kQuarantineAttribute = QByteArrayLiteral("user.com.apple.quarantine");

// The Steam client's folder in a prefix.
QString steamFolder(const QString& prefix)
{
    return prefix + QStringLiteral("/drive_c/Program Files (x86)/Steam");
}

// Spaces and tabs off both ends; other white space (line breaks among them) stays.
QString trimmedBlanks(const QString& line)
{
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && blank(line[begin]))
        ++begin;
    while (end > begin && blank(line[end - 1]))
        --end;
    // A line of nothing but blanks leaves begin equal to end, which gives an empty string.
    return line.mid(begin, end - begin);
}

// The first `count` characters as a reader counts them: a letter with its combining marks or an
// emoji is one, and none is cut in half.
QString firstCharacters(const QString& text, int count)
{
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (seen < count) {
        // Minus one means the text ended before `count` characters were seen, so it is returned
        // whole. A text of exactly `count` characters leaves the loop normally, with the boundary
        // at its end.
        if (boundaries.toNextBoundary() < 0)
            return text;
        ++seen;
    }
    // The boundary position counts UTF-16 units, not characters, which is why it can serve as the
    // cutting point: after one emoji made of a surrogate pair it is 2.
    return text.left(boundaries.position());
}

} // namespace

// Anchored so that the program itself has to be the server: "/opt/wine/bin/wineserver64 -k"
// matches, "grep wineserver" does not, since the optional folder part may hold no space. The end
// group keeps out longer names such as "wineserver-old".
const QString Probe::wineServerPattern = QStringLiteral("^([^ ]*/)?wineserver(64)?( |$)");
// Not anchored: ".exe" may stand anywhere, because a Windows program's path is often followed by
// arguments. The backslash makes the dot literal.
const QString Probe::windowsProcessPattern = QStringLiteral("\\.exe");

// Each row holds the id, the text to look for, the severity, the title, the explanation, an
// optional illustration and the guide to open. The ids must stay distinct, since logSignatures
// reports an id once and would pass over a second row with the same one. The order of the rows is
// the order of the findings within one log.
const QList<Probe::Signature>& Probe::signatures()
{
    // Built once, on first use; a function-local static is safe when two threads get here at once.
    static const QList<Signature> table = {
        {QStringLiteral("overlay"), QStringLiteral("GameOverlayRenderer"), Severity::problem,
            QStringLiteral("Steams In-Game-Overlay hängt sich in die Grafik ein"),
            QStringLiteral("Das Overlay greift die Bildausgabe von DirectX 11 ab und blockiert unter Wine das erste "
                           "Bild — das Spielfenster bleibt schwarz. Quillfern schaltet es normalerweise ab; steht es "
                           "trotzdem im Protokoll, hat eine andere Einstellung die Abschaltung überschrieben."),
            Illustration::blackScreen, QStringLiteral("spiel-schwarz")},
        {QStringLiteral("metalview"), QStringLiteral("Failed to create metal view"), Severity::blocker,
            QStringLiteral("Die Grafikschicht konnte kein Fenster erzeugen"),
            QStringLiteral("Das passiert, wenn Wine ohne Metal-Anbindung läuft — typischerweise, weil D3DMetal nicht "
                           "oder nur halb im Wine-Baum liegt."),
            Illustration::translationPipeline, QStringLiteral("gptk-import")},
        {QStringLiteral("samplerheap"), QStringLiteral("GGlobalSamplerDescriptorHeapSize"), Severity::blocker,
            QStringLiteral("Die Grafikschicht ist zu alt für dieses Spiel"),
            QStringLiteral("Unreal 5 verlangt einen größeren Sampler-Bereich, als ältere D3DMetal-Fassungen anbieten. "
                           "Ein neueres Game Porting Toolkit von Apple behebt es."),
            std::nullopt, QStringLiteral("gptk-import")},
        {QStringLiteral("renderpass"), QStringLiteral("RenderPass Descriptor Validation"), Severity::blocker,
            QStringLiteral("Das Metal-4-Backend hat einen ungültigen Renderdurchgang gebaut"),
            QStringLiteral("Genau dieser Fehler ist der Grund, warum das Metal-4-Backend nicht zur Grundausstattung "
                           "gehört: In Unreal 5 kombiniert es Tiefe und Stencil auf eine Weise, die Metal ablehnt. Im "
                           "Profil „Bewährt“ ist es aus."),
            std::nullopt, QStringLiteral("leistung")},
        {QStringLiteral("hinfsection"), QStringLiteral("InstallHinfSection"), Severity::problem,
            QStringLiteral("Die Einrichtung der Windows-Umgebung bleibt hängen"),
            QStringLiteral("Ein bekannter Hänger beim ersten Aufsetzen eines Prefix. Quillfern umgeht ihn, indem es "
                           "eine fertige Vorlage kopiert statt neu aufzusetzen."),
            std::nullopt, QStringLiteral("engine-fehlt")},
        {QStringLiteral("stalled"), QStringLiteral("appears to have stalled"), Severity::problem,
            QStringLiteral("Der Steam-Client bleibt beim Start stehen"),
            QStringLiteral("Meist wartet er auf ein Update, das er nicht einspielen darf — oder auf ein Fenster, das "
                           "nicht erscheint. „Steam neu aufsetzen“ löst beides, ohne die Anmeldung zu verlieren."),
            std::nullopt, QStringLiteral("steam-haengt")},
        {QStringLiteral("vcredist"), QStringLiteral("Visual C++"), Severity::hint,
            QStringLiteral("Ein Spiel fragt nach der Visual-C++-Laufzeit"),
            QStringLiteral("Der Launcher des Spiels prüft Windows-Voraussetzungen. Quillfern startet Unreal-Spiele "
                           "deshalb direkt über ihre Shipping-Datei und überspringt die Abfrage."),
            std::nullopt, QStringLiteral("spiel-startet-nicht")},
    };
    return table;
}

Probe::Result Probe::collect(const QString& prefix, const QString& cxResources, const QString& externalDir,
    const QString& quillfernDir, const QString& logsDir, const QList<SteamGame>& games,
    const QMap<QString, QString>& executableNames)
{
    Result result;
    result.quillfernDir = quillfernDir;
    result.prefixExists = QFileInfo(prefix + QStringLiteral("/system.reg")).isFile();
    result.hasRosetta = Rosetta::isInstalled();

    // Without Rosetta no engine can start, so none is tried; the Steam engine only after the game
    // engine has answered.
    if (result.hasRosetta && runsVersion(cxResources + QStringLiteral("/bin/wine"))) {
        // Asking for the Steam engine's path can throw. Both engines must answer for engineRuns to
        // become true; when Rosetta is absent or the game engine fails, this block is not reached
        // and the field keeps its initial value.
        try {
            result.engineRuns = runsVersion(EngineManager::stagingWine());
        } catch (const QuillfernError&) {
            result.engineRuns = false; // no data root, no Steam engine
        }
    }

    // An unlimited value has to be mapped by hand: on Linux RLIM_INFINITY has all bits set, and a
    // plain cast to qint64 would turn it into -1, which looks like the lowest limit instead of the
    // highest. If the call fails, both fields keep their initial values.
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        result.openFileLimit
            = limit.rlim_cur == RLIM_INFINITY ? std::numeric_limits<qint64>::max() : qint64(limit.rlim_cur);
        result.openFileLimitMax
            = limit.rlim_max == RLIM_INFINITY ? std::numeric_limits<qint64>::max() : qint64(limit.rlim_max);
    }

    result.quarantinedPaths = quarantined(engineFolders(quillfernDir));
    result.d3dMetal = d3dMetalState(cxResources, externalDir);
    result.nvngxStub = nvngxStub(prefix, cxResources);

    // Only processes of the play prefix count: those are the ones its repairs stop (the client's
    // shutdown, `wineserver -k` with this prefix), so a finding goes away once it is repaired, and
    // the Wine processes of other prefixes are no concern of it.
    result.steamProcessCount = countProcesses(SteamApp::clientPattern, prefix);
    // While the client runs, its web helpers and the wineserver belong to it. Only with no client
    // left do they count as orphans, and the server only when no Windows program remains in the
    // prefix: one wineserver beside a game that is still running is not a finding.
    if (result.steamProcessCount == 0) {
        result.orphanedWebhelpers = countProcesses(SteamApp::webHelperPattern, prefix);
        result.orphanedWineserver
            = countProcesses(wineServerPattern, prefix) > 0 && countProcesses(windowsProcessPattern, prefix) == 0;
    }

    try {
        result.webhelperLocked
            = FileFlags::isImmutable(steamFolder(prefix) + QStringLiteral("/bin/cef/cef.win64/steamwebhelper.exe"));
    } catch (...) {
        result.webhelperLocked = false; // missing or unreadable
    }
    result.steamUpdatePending = steamUpdatePending(prefix);

    // Judged by name alone. With QDir::System the list also holds symbolic links whose target is
    // gone, so such a link named "arial.ttf" is counted like a real font; the comparison in lower
    // case takes in "ARIAL.TTF" as well.
    const QStringList fonts = QDir(prefix + QStringLiteral("/drive_c/windows/Fonts"))
                                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    result.fontCount = static_cast<int>(std::count_if(fonts.cbegin(), fonts.cend(), [](const QString& name) {
        const QString lower = name.toLower();
        return lower.endsWith(QLatin1String(".ttf")) || lower.endsWith(QLatin1String(".ttc"));
    }));

    result.fontsToAdd = static_cast<int>(BottleManager::installableFonts(prefix).size());

    result.freeGB = freeDiskGB();
    std::tie(result.staleCacheMB, result.orphanedCaches) = cacheState(games, executableNames);
    result.badArguments = badArguments(games);
    result.logSignatures = logSignatures(logsDir);
    return result;
}

// The parameters are taken by value because a coroutine may outlive the caller's variables. The
// lambda copies them once more, so the work in the pool does not depend on the coroutine's frame.
QCoro::Task<Probe::Result> Probe::collectInBackground(QString prefix, QString cxResources, QString externalDir,
    QString quillfernDir, QString logsDir, QList<SteamGame> games, QMap<QString, QString> executableNames)
{
    // A named future: g++ 12 destroys a temporary in a co_await operand twice.
    QFuture<Result> examined = ToolPool::run(
        [=] { return collect(prefix, cxResources, externalDir, quillfernDir, logsDir, games, executableNames); });
    co_return co_await examined;
}

bool Probe::runsVersion(const QString& executable)
{
    // Checked first so that a missing or non-executable file is answered without starting a
    // process.
    const QFileInfo info(executable);
    if (!info.isFile() || !info.isExecutable())
        return false;
    // Waits for the program, so collect can spend two such waits one after the other. An absent
    // result counts as a failure, just as an unsuccessful exit does.
    const std::optional<ToolRun::Ended> ended = ToolRun::run(
        executable, {QStringLiteral("--version")}, Timing::cutOff(kVersionTimeLimit), ToolRun::Output::discarded);
    return ended && ended->succeeded();
}

QStringList Probe::engineFolders(const QString& quillfernDir)
{
    QStringList folders;
    // With an empty folder the paths below would start at "/" and the look-up would land in the
    // file system's root.
    if (quillfernDir.isEmpty())
        return folders;
    try {
        // Only the last part of each engine's path is used and looked up inside quillfernDir. Both
        // paths are fetched before the first round of the loop, so when either call throws, the
        // list is still empty. A symbolic link is left out, as its contents lie elsewhere.
        for (const QString& engine : {EngineManager::stagingBundle(), EngineManager::wineCXFolder()}) {
            const QString folder = quillfernDir + QLatin1Char('/') + QFileInfo(engine).fileName();
            const QFileInfo info(folder);
            if (info.isDir() && !info.isSymLink())
                folders.append(folder);
        }
    } catch (const QuillfernError&) {
        // no data root: no engines
    }
    return folders;
}

QStringList Probe::quarantined(const QStringList& folders)
{
    QStringList marked;
    const auto check = [&marked](const QString& path) {
        char value[512];
        // The item itself: a link's target lies elsewhere and is not the engine's.
        const ssize_t length
            = ::lgetxattr(QFile::encodeName(path).constData(), kQuarantineAttribute.constData(), value, sizeof value);
        // lgetxattr gives -1 when the attribute is missing or cannot be read, and 0 for an empty
        // value; neither counts as marked.
        if (length > 0)
            marked.append(path);
    };
    for (const QString& folder : folders) {
        check(folder);
        std::error_code ec;
        // Directory links are not followed, as that option is not set, so the walk stays within
        // the engine folder. With the error code passed in, a folder that cannot be opened yields
        // no rounds instead of an exception.
        fs::recursive_directory_iterator walk(
            NativePath::nativePath(folder), fs::directory_options::skip_permission_denied, ec);
        // An error while stepping on ends the walk of this folder only; the paths found so far are
        // kept and the next folder is still examined.
        for (; !ec && walk != fs::recursive_directory_iterator(); walk.increment(ec))
            check(NativePath::fromNative(walk->path()));
    }
    return marked;
}

Probe::D3DMetalState Probe::d3dMetalState(const QString& cxResources, const QString& externalDir)
{
    // This one library decides between absent and the rest: without it nothing else is looked at,
    // and with it each gap makes the state incomplete.
    if (!QFileInfo::exists(externalDir + QStringLiteral("/libd3dshared.dylib")))
        return {D3DMetalState::Case::absent, {}};
    QStringList missing;
    if (!QFileInfo::exists(externalDir + QStringLiteral("/D3DMetal.framework")))
        missing.append(QStringLiteral("D3DMetal.framework"));
    const QStringList libraries {QStringLiteral("d3d10.dll"), QStringLiteral("d3d11.dll"), QStringLiteral("d3d12.dll"),
        QStringLiteral("dxgi.dll")};
    // Each library has two halves: the DLL on the Windows side and a link of the same stem on the
    // Unix side. A missing DLL is reported alone, without a look at its link, so a library adds at
    // most one line.
    for (const QString& library : libraries) {
        if (!QFileInfo::exists(cxResources + QStringLiteral("/lib/wine/x86_64-windows/") + library)) {
            missing.append(library);
            continue;
        }
        // Cuts off ".dll": "d3d11.dll" becomes "d3d11", and the link looked for is "d3d11.so".
        const QString stem = library.chopped(4);
        const QString link = cxResources + QStringLiteral("/lib/wine/x86_64-unix/") + stem + QStringLiteral(".so");
        std::error_code error;
        const std::filesystem::path target
            = std::filesystem::read_symlink(std::filesystem::path(QFile::encodeName(link).toStdString()), error);
        // read_symlink fails for a missing file and also for an ordinary file that is not a link,
        // so a plain "d3d11.so" is listed here too.
        if (error) {
            missing.append(stem + QStringLiteral(".so (Verweis fehlt)"));
            continue;
        }
        const QString written = QFile::decodeName(QByteArray::fromStdString(target.string()));
        // Looks at the text written in the link, so relative and absolute links both pass; whether
        // the target exists is not tested here.
        if (!written.contains(QLatin1String("libd3dshared")))
            missing.append(stem + QStringLiteral(".so (zeigt auf ") + written + QLatin1Char(')'));
    }
    return {missing.isEmpty() ? D3DMetalState::Case::complete : D3DMetalState::Case::incomplete, missing};
}

std::optional<Probe::NvngxStub> Probe::nvngxStub(const QString& prefix, const QString& cxResources)
{
    // Absent means there is nothing to report. A file missing from the prefix is reported with
    // size 0, and one of another size with its own size, each next to the engine's. An engine file
    // of 4096 bytes still counts as a placeholder; from 4097 on it is compared.
    const QFileInfo engineFile(cxResources + QStringLiteral("/lib/wine/x86_64-windows/nvngx.dll"));
    // A file this small is a placeholder of the engine itself: nothing to compare against.
    if (!engineFile.exists() || engineFile.size() <= 4096)
        return std::nullopt;
    const qint64 expected = engineFile.size();
    const QFileInfo prefixFile(prefix + QStringLiteral("/drive_c/windows/system32/nvngx.dll"));
    if (!prefixFile.exists())
        return NvngxStub {0, expected};
    // Only the sizes are compared: reading both files would cost more than the finding is worth.
    if (prefixFile.size() == expected)
        return std::nullopt;
    return NvngxStub {prefixFile.size(), expected};
}

int Probe::countProcesses(const QString& pattern, const QString& prefix)
{
    return static_cast<int>(WineProcessQuery::idsNow(pattern, prefix).size());
}

std::optional<QString> Probe::tail(const QString& file, int lines)
{
    // Only a regular file, opened without blocking: a pipe put in a log's place would keep the
    // read waiting for a writer.
    const qint64 window = std::clamp<qint64>(qint64(lines) * 200, 8192, 2097152);
    const std::optional<OutsideFile::Bytes> read = OutsideFile::tail(file, window);
    if (!read || read->bytes.isEmpty())
        return std::nullopt;
    // Invalid sequences become U+FFFD. The window's first line may begin in the middle of a line.
    const QStringList all = OutsideFile::splitLines(OutsideFile::text(read->bytes));
    // With 120 lines and 40 wanted the cut starts at 80; with 10 it starts at 0 and all are kept.
    // A negative count is treated as 0 and gives an empty text, not an absent one.
    return all.mid(std::max<qsizetype>(0, all.size() - std::max(lines, 0))).join(QLatin1Char('\n'));
}

bool Probe::steamUpdatePending(const QString& prefix)
{
    const QString log = steamFolder(prefix) + QStringLiteral("/logs/bootstrap_log.txt");
    const QFileInfo info(log);
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    if (!modified.isValid())
        return false;
    // Ten minutes in milliseconds. An older log tells of an earlier start, so its phrases no
    // longer count. A time stamp in the future gives a negative difference and passes as recent.
    if (modified.msecsTo(QDateTime::currentDateTimeUtc()) >= 600 * 1000)
        return false;
    const std::optional<QString> text = tail(log, 40);
    if (!text)
        return false;
    for (const QLatin1StringView sign :
        {QLatin1StringView("Verifying installation"), QLatin1StringView("Downloading update"),
            QLatin1StringView("failed to replace"), QLatin1StringView("Failed to write")}) {
        if (text->contains(sign, Qt::CaseSensitive))
            return true;
    }
    return false;
}

std::optional<qint64> Probe::freeDiskGB()
{
    const QStorageInfo volume(QDir::homePath());
    if (!volume.isValid() || !volume.isReady())
        return std::nullopt;
    // The space this user may fill, without the blocks reserved for the system; a negative number
    // means it could not be found out.
    const qint64 available = volume.bytesAvailable();
    if (available < 0)
        return std::nullopt;
    // Rounds down: 1.9 GiB becomes 1, and 0 means less than one GiB, which is not the same as an
    // absent value.
    return available / kBytesPerGiB;
}

double Probe::directorySizeMB(const QString& folder)
{
    return static_cast<double>(ShaderCache::size(folder).bytes) / kBytesPerMiB;
}

std::pair<double, QList<Probe::OrphanedCache>> Probe::cacheState(
    const QList<SteamGame>& games, const QMap<QString, QString>& executableNames)
{
    QSet<QString> known;
    QList<OrphanedCache> orphaned;
    for (const SteamGame& game : games) {
        const auto name = executableNames.constFind(game.appID);
        // A game without a known executable name is passed over entirely: it is neither tested for
        // an orphaned cache nor added to the known names.
        if (name == executableNames.cend())
            continue;
        known.insert(*name);
        const std::optional<QString> folder = ShaderCache::orphanedCache(*name);
        if (!folder)
            continue;
        const double megabytes = directorySizeMB(*folder);
        // Exactly 20 MiB is not yet reported; smaller leftovers are not worth a finding.
        if (megabytes > 20.0)
            orphaned.append({game.name, QFileInfo(*folder).fileName(), *folder, *name, megabytes});
    }
    double stale = 0;
    // Asked only after the loop, because `known` has to hold the names of all games by then, not
    // just those handled so far.
    for (const ShaderCache::StaleEntry& entry : ShaderCache::staleDirectories(known))
        stale += entry.megabytes;
    return {stale, orphaned};
}

QList<Probe::BadArgument> Probe::badArguments(const QList<SteamGame>& games)
{
    QList<BadArgument> found;
    for (const SteamGame& game : games) {
        for (const QString& argument : GameSettings::extraArguments(game.appID)) {
            // The whole argument must match, in any case: "-NoTextureStreaming" is found,
            // "-notexturestreaming=1" is not. The argument is reported as the user wrote it, and
            // once for each time it occurs.
            if (argument.toLower() == QLatin1String("-notexturestreaming"))
                found.append({game.appID, game.name, argument});
        }
    }
    return found;
}

QList<Probe::LogSignature> Probe::logSignatures(const QString& logsDir)
{
    struct Log {
        QString path;
        QString name;
        QDateTime modified;
    };
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<Log> recent;
    const QFileInfoList entries = QDir(logsDir).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // Only the part after the last dot counts, and case matters: "game.2.log" is read and
        // listed as "game.2", while "game.log.1" and "game.LOG" are passed over.
        if (entry.suffix() != QLatin1String("log"))
            continue;
        const QDateTime modified = entry.lastModified();
        if (!modified.isValid() || modified.msecsTo(now) >= 86400LL * 1000)
            continue;
        recent.append({entry.filePath(), entry.completeBaseName(), modified});
    }
    // Newest first, so that a signature is quoted from the latest log that shows it. Being stable,
    // the sort leaves logs with the same time in the name order of the directory listing.
    std::stable_sort(recent.begin(), recent.end(), [](const Log& a, const Log& b) { return a.modified > b.modified; });
    if (recent.size() > 6)
        recent.resize(6);

    // Shared by all the logs: once an id was found in a newer log, older ones are no longer
    // searched for it.
    QSet<QString> found;
    QList<LogSignature> result;
    for (const Log& log : std::as_const(recent)) {
        const std::optional<QString> text = tail(log.path, 400);
        if (!text)
            continue;
        const QStringList lines = OutsideFile::splitLines(*text);
        for (const Signature& signature : signatures()) {
            if (found.contains(signature.id))
                continue;
            // Read from the end, so the quoted line is the last occurrence in this log; the first
            // hit ends the search for this signature.
            for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
                if (!line->contains(signature.needle, Qt::CaseSensitive))
                    continue;
                found.insert(signature.id);
                result.append({signature.id, signature.severity, signature.title, signature.explanation, log.name,
                    firstCharacters(trimmedBlanks(*line), 160), signature.illustration, signature.guideID});
                break;
            }
        }
    }
    return result;
}
