/*
 * Builds a game folder's fingerprint, starting from a file index that each detector queries by
 * name, prefix, suffix or folder. The engine is decided first because much of the rest depends on
 * it: where the executable is looked for, which renderer modules are read, which graphics
 * interfaces are assumed and whether a project name is sought. The libraries found in the
 * executable and in a few renderer modules are then merged and, together with the engine's own
 * interfaces, become an ordered list from which the default is picked. The helpers keep no state
 * between calls; results pass through arguments and return values.
 */
#include "steam/GameScanner.h"

#include "planning/AntiCheat.h"
#include "platform/OutsideFile.h"
#include "steam/FileIndex.h"
#include "steam/PEInspector.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <array>
#include <cstring>

namespace {

// How many of the engine's renderer modules are read, after the executable.
constexpr qsizetype kMaximumRendererModules = 4;

using Engine = GameEngineKind;

bool isUnreal(Engine engine)
{
    return engine == Engine::unreal4 || engine == Engine::unreal5;
}

// Only meaningful once the tree is known to be Unreal: detectEngine asks it after its Unreal rule
// has matched. One marker is enough, and a tree with none of them counts as Unreal 4.
bool isUnreal5(const FileIndex& tree)
{
    // Modules that only Unreal Engine 5 builds ship.
    static const std::array markers {"-rhicore-win64-shipping.dll", "-chaosvdruntime-win64-shipping.dll",
        "-dataflowcore-win64-shipping.dll", "-interchangecore-win64-shipping.dll"};
    for (const char* marker : markers) {
        if (tree.containsSuffix(QLatin1StringView(marker)))
            return true;
    }
    // Checked by whole file name, unlike the module markers above, which follow a prefix that
    // differs from game to game.
    return tree.containsFileNamed(QStringLiteral("dxil.dll"));
}

// The first rule that holds decides.
Engine detectEngine(const FileIndex& tree)
{
    // Either sign is enough. This rule has to stay ahead of the "Engine/Shaders" rule below, or an
    // Unreal tree that also holds that folder would be reported as CryEngine.
    if (tree.containsDirectory(QStringLiteral("Engine/Binaries/Win64"))
        || tree.containsExtension(QStringLiteral("uproject")))
        return isUnreal5(tree) ? Engine::unreal5 : Engine::unreal4;
    if (tree.containsFileNamed(QStringLiteral("unityplayer.dll")) || tree.containsSuffix(QStringLiteral("_data")))
        return Engine::unity;
    if (tree.containsDirectory(QStringLiteral("game/bin/win64")))
        return Engine::source2;
    if (tree.containsFileNamed(QStringLiteral("engine.dll")) || tree.containsFileNamed(QStringLiteral("tier0.dll")))
        return Engine::source1;
    // Both signs are required, so a game that merely ships this Oodle library falls through to the
    // later rules.
    if (tree.containsFileNamed(QStringLiteral("oodlecore_9_win64.dll"))
        && tree.containsSuffix(QStringLiteral(".resources")))
        return Engine::idTech;
    if (tree.containsPrefix(QStringLiteral("re_chunk_")))
        return Engine::reEngine;
    if (tree.containsFileNamed(QStringLiteral("binkw64.dll")) && tree.containsExtension(QStringLiteral("esm")))
        return Engine::creation;
    if (tree.containsFileNamed(QStringLiteral("cryengine.dll")))
        return Engine::cryEngine;
    if (tree.containsDirectory(QStringLiteral("Engine/Shaders")))
        return Engine::cryEngine;
    if (tree.containsExtension(QStringLiteral("pck")) && tree.containsFileNamed(QStringLiteral("godot.exe")))
        return Engine::godot;
    if (tree.containsFileNamed(QStringLiteral("data.win")))
        return Engine::gameMaker;
    if (tree.containsPrefix(QStringLiteral("frostbite")))
        return Engine::frostbite;
    return Engine::unknown;
}

// The entry names of an Unreal game's binaries folder in listing order, hidden ones included; an
// unreadable or missing folder lists nothing.
QStringList unrealBinaries(const QString& installDir)
{
    const QDir folder(installDir + QStringLiteral("/Engine/Binaries/Win64"));
    return folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
}

// Takes the first match in listing order, and the listing is unsorted, so with several shipping
// executables the folder's own order decides. "CrashReportClient-Win64-Shipping.exe" has the right
// ending but is passed over. With no match, fingerprint falls back to the caller's executable.
std::optional<QString> shippingExecutable(Engine engine, const QString& installDir, const QStringList& binaries)
{
    if (!isUnreal(engine))
        return std::nullopt;
    for (const QString& name : binaries) {
        if (name.endsWith(QLatin1StringView("-Win64-Shipping.exe")) && !name.contains(QLatin1StringView("CrashReport")))
            return installDir + QStringLiteral("/Engine/Binaries/Win64/") + name;
    }
    return std::nullopt;
}

// The files, besides the executable, whose graphics libraries are worth reading. Unreal modules
// are picked by name from the folder listing, since their prefix varies by game; Unity and Source
// modules have fixed names and come from the index. The order of the result matters, because
// fingerprint reads only the first few entries. Engines without a case here contribute no modules.
QStringList rendererModules(
    Engine engine, const FileIndex& tree, const QString& installDir, const QStringList& binaries)
{
    switch (engine) {
    case Engine::unreal4:
    case Engine::unreal5: {
        QStringList modules;
        for (const QString& name : binaries) {
            if (name.startsWith(QLatin1StringView("UnrealEditor-D3D")) || name.contains(QLatin1StringView("-D3D12RHI"))
                || name.contains(QLatin1StringView("-D3D11RHI")) || name.contains(QLatin1StringView("-VulkanRHI")))
                modules.append(installDir + QStringLiteral("/Engine/Binaries/Win64/") + name);
        }
        return modules;
    }
    case Engine::unity:
        return tree.pathsForFileNames({QStringLiteral("UnityPlayer.dll")});
    case Engine::source1:
    case Engine::source2:
        return tree.pathsForFileNames({QStringLiteral("shaderapidx9.dll"), QStringLiteral("rendersystemdx11.dll"),
            QStringLiteral("rendersystemvulkan.dll"), QStringLiteral("materialsystem2.dll")});
    default:
        return {};
    }
}

// Unites two kinds of evidence: the library names found in the files and the interfaces assumed
// for the engine. The result has no duplicates and is never empty. A Unity game whose files name
// only an imported d3d9.dll yields d3d11 and then d3d9.
QList<RenderAPI> apis(
    const QSet<QString>& imports, const QSet<QString>& mentioned, Engine engine, const FileIndex& tree)
{
    QSet<RenderAPI> found;
    // PEInspector reports its names in lower case, so the library names passed to these two
    // helpers must be lower case as well or they would never match.
    const auto named = [&](const char* library) {
        const QString name = QLatin1StringView(library);
        return imports.contains(name) || mentioned.contains(name);
    };
    const auto imported = [&](const char* library) { return imports.contains(QLatin1StringView(library)); };

    // A mention counts only for the modern interfaces; older ones must be imported.
    if (named("d3d11.dll"))
        found.insert(RenderAPI::d3d11);
    if (named("d3d12.dll"))
        found.insert(RenderAPI::d3d12);
    if (named("vulkan-1.dll"))
        found.insert(RenderAPI::vulkan);
    if (imported("d3d9.dll"))
        found.insert(RenderAPI::d3d9);
    if (imported("d3d10.dll") || imported("d3d10core.dll"))
        found.insert(RenderAPI::d3d10);
    if (imported("opengl32.dll"))
        found.insert(RenderAPI::openGL);

    // These are added even when no file named them, so an engine whose executable could not be
    // parsed still gets its usual interfaces. Direct3D 12 on Unreal 4 and Vulkan on Unreal 5 need
    // a further sign in the tree.
    switch (engine) {
    case Engine::unreal4:
        found.insert(RenderAPI::d3d11);
        if (tree.containsDirectory(QStringLiteral("Engine/Binaries/ThirdParty/D3D12")))
            found.insert(RenderAPI::d3d12);
        break;
    case Engine::unreal5:
        found.insert(RenderAPI::d3d12);
        found.insert(RenderAPI::d3d11);
        if (tree.containsFileNamed(QStringLiteral("vulkan-1.dll")))
            found.insert(RenderAPI::vulkan);
        break;
    case Engine::unity:
        found.insert(RenderAPI::d3d11);
        break;
    case Engine::source1:
        found.insert(RenderAPI::d3d9);
        break;
    case Engine::source2:
        found.insert(RenderAPI::d3d11);
        found.insert(RenderAPI::vulkan);
        break;
    case Engine::idTech:
        found.insert(RenderAPI::vulkan);
        break;
    default:
        break;
    }

    // Reached only when no library counted and the engine added nothing, for example an unknown
    // engine with an unreadable executable. It guarantees defaultAPI a list with at least one
    // entry.
    if (found.isEmpty())
        found.insert(RenderAPI::d3d11);

    // A QSet has no dependable order, so this array fixes it. The order also carries meaning:
    // defaultAPI takes the first entry when the engine has no usable preference. An interface
    // inserted above but absent from this array would be dropped from the result.
    static const std::array order {
        RenderAPI::d3d12, RenderAPI::d3d11, RenderAPI::vulkan, RenderAPI::d3d10, RenderAPI::d3d9, RenderAPI::openGL};
    QList<RenderAPI> ordered;
    for (RenderAPI api : order) {
        if (found.contains(api))
            ordered.append(api);
    }
    return ordered;
}

// Apart from Godot, each engine with a preference here also has that interface inserted by apis(),
// so the preference is always available. Godot's Vulkan applies only if the files named the Vulkan
// library.
std::optional<RenderAPI> preferredAPI(Engine engine)
{
    switch (engine) {
    case Engine::unreal4:
        return RenderAPI::d3d11;
    case Engine::unreal5:
        return RenderAPI::d3d12;
    case Engine::unity:
        return RenderAPI::d3d11;
    case Engine::source1:
        return RenderAPI::d3d9;
    case Engine::source2:
        return RenderAPI::d3d11;
    case Engine::idTech:
        return RenderAPI::vulkan;
    case Engine::godot:
        return RenderAPI::vulkan;
    default:
        return std::nullopt;
    }
}

// The engine's preference wins if it is available, else the first entry of the list. A Godot game
// with only openGL found gets openGL; an unknown engine with d3d11 and d3d9 gets d3d11.
std::optional<RenderAPI> defaultAPI(Engine engine, const QList<RenderAPI>& available)
{
    if (available.isEmpty())
        return std::nullopt;
    const std::optional<RenderAPI> preferred = preferredAPI(engine);
    if (preferred && available.contains(*preferred))
        return preferred;
    return available.first();
}

// Where an Unreal game writes its log depends on its project's name: from the shipping
// executable's name ("FactoryGameSteam-Win64-Shipping.exe" → "FactoryGame"), else from the first
// top-level folder that looks like a project.
std::optional<QString> unrealProjectName(const std::optional<QString>& executable, const FileIndex& tree)
{
    if (executable) {
        const QString name = QFileInfo(*executable).fileName();
        const qsizetype marker = name.indexOf(QLatin1StringView("-Win64-Shipping.exe"));
        if (marker >= 0) {
            QString candidate = name.left(marker);
            // Store editions name their executables after the store; one strip each, in this order.
            for (const char* suffix : {"Steam", "EGS", "Epic", "Client"}) {
                // The fixed order decides what remains: "GameEpicSteam" loses "Steam" and then
                // "Epic", leaving "Game", while "GameSteamEpic" loses only "Epic", because the
                // turn of "Steam" has already passed.
                if (candidate.endsWith(QLatin1StringView(suffix)))
                    candidate.chop(qsizetype(strlen(suffix)));
            }
            // A name made up only of suffixes, such as "Client-Win64-Shipping.exe", ends up empty,
            // and the folders are tried instead.
            if (!candidate.isEmpty())
                return candidate;
        }
    }
    for (const QString& folder : tree.topLevelDirectories()) {
        // "Engine" has to be skipped by name: it usually holds a Binaries folder itself and would
        // pass the project test below.
        if (folder == QLatin1StringView("Engine") || folder.startsWith(QLatin1Char('.')))
            continue;
        if (tree.containsDirectory(folder + QStringLiteral("/Config"))
            || tree.containsDirectory(folder + QStringLiteral("/Binaries")))
            return folder;
    }
    return std::nullopt;
}

} // namespace

namespace GameScanner {

GameFingerprint fingerprint(const QString& installDir, const std::optional<QString>& mainExecutable)
{
    GameFingerprint result;
    result.scanVersion = GameFingerprint::currentScanVersion;
    // Whole seconds, as games.json keeps them: a stored and a fresh record compare equal.
    result.takenAt = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);

    const FileIndex tree(installDir);
    const QString folder = tree.root();
    result.engine = detectEngine(tree);

    for (Upscaler upscaler : RawValue::allCases<Upscaler>()) {
        const QStringList markers = markerFiles(upscaler);
        if (std::any_of(
                markers.cbegin(), markers.cend(), [&](const QString& name) { return tree.containsFileNamed(name); }))
            result.upscalers.append(upscaler);
    }
    if (const std::optional<AntiCheat> antiCheat = detectAntiCheat(tree))
        result.anticheat = RawValue::toString(*antiCheat);
    result.shipsAgilitySDK = tree.containsFileNamed(QStringLiteral("d3d12core.dll"));

    // Listed once and shared by the executable and module searches, so both work from the same
    // entries. Other engines skip the disk access.
    const QStringList binaries = isUnreal(result.engine) ? unrealBinaries(folder) : QStringList();
    std::optional<QString> executable = shippingExecutable(result.engine, folder, binaries);
    if (!executable)
        executable = mainExecutable;
    result.executablePath = executable;
    // 0 for anything that is not a regular file or cannot be looked at.
    result.executableSize = executable ? OutsideFile::size(*executable, OutsideFile::Links::follow).value_or(0) : 0;

    QSet<QString> imports;
    QSet<QString> mentioned;
    // Stays true when there is no executable or when it cannot be parsed.
    result.is64Bit = true;
    if (executable) {
        if (const std::optional<PEInspector::Findings> findings = PEInspector::inspect(*executable)) {
            imports = findings->imports;
            mentioned = findings->mentioned;
            result.is64Bit = findings->is64Bit;
        }
    }
    // A module's own bitness says nothing about the game's executable.
    const QStringList modules = rendererModules(result.engine, tree, folder, binaries);
    // first() requires a count no larger than the list, hence the minimum: six modules give four,
    // two give two. The limit matters because each inspection may search up to 192 MiB of a file.
    for (const QString& module : modules.first(std::min(modules.size(), kMaximumRendererModules))) {
        if (const std::optional<PEInspector::Findings> findings = PEInspector::inspect(module)) {
            imports.unite(findings->imports);
            mentioned.unite(findings->mentioned);
        }
    }

    result.availableAPIs = apis(imports, mentioned, result.engine, tree);
    result.defaultAPI = defaultAPI(result.engine, result.availableAPIs);
    // The executable passed here may be the caller's; without the shipping marker in its name, the
    // project comes from the folders.
    if (isUnreal(result.engine))
        result.unrealProject = unrealProjectName(executable, tree);
    return result;
}

} // namespace GameScanner
