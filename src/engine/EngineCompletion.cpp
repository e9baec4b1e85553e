#include "engine/EngineCompletion.h"

#include "engine/EngineManager.h"
#include "engine/InfoPlist.h"
#include "engine/QuillfernError.h"
#include "platform/PlatformError.h"

#include <QFile>

#include <array>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace EngineCompletion {

namespace {

// Every Unix-side module replaced by D3DMetal, and nvngx.so, point here; relative, so the link
// keeps working wherever the data root lies.
const fs::path kSharedLibraryLink = "../../external/libd3dshared.dylib";
const char* const kBackupSuffix = ".winecx-orig";

const std::array<const char*, 2> kExternalItems {"libd3dshared.dylib", "D3DMetal.framework"};
const std::array<const char*, 6> kD3DMetalDlls {
    "d3d10.dll", "d3d11.dll", "d3d12.dll", "dxgi.dll", "nvapi64.dll", "nvngx-on-metalfx.dll"};

fs::path path(const QString& text)
{
    return fs::path(QFile::encodeName(text).toStdString());
}

QString text(const fs::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

// Existence as the completion means it: a link counts only when its target exists.
bool itemExists(const fs::path& item)
{
    std::error_code ec;
    return fs::exists(item, ec);
}

bool isLink(const fs::path& item)
{
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(item, ec));
}

// Copies a file, a link (as a link) or a folder (whole, links inside staying links) to `to`,
// which must not exist yet.
std::error_code copyItem(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    fs::copy(from, to, fs::copy_options::copy_symlinks | fs::copy_options::recursive, ec);
    return ec;
}

void removeItem(const fs::path& item)
{
    std::error_code ec;
    fs::remove_all(item, ec); // a link goes, never what it points to
}

void moveItem(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    fs::rename(from, to, ec);
}

void makeLink(const fs::path& target, const fs::path& link)
{
    std::error_code ec;
    fs::create_symlink(target, link, ec);
}

[[noreturn]] void throwCopyFailure(const fs::path& from, const fs::path& toFolder, const std::error_code& ec)
{
    throw PlatformError(QStringLiteral("„%1“ konnte nicht nach „%2“ kopiert werden: %3")
                            .arg(text(from.filename()), text(toFolder), QString::fromStdString(ec.message())));
}

// The name without its last extension: "d3d11.dll" gives "d3d11".
std::string stem(const std::string& dll)
{
    return dll.substr(0, dll.rfind('.'));
}

void addMissingLibraries(const Layout& layout)
{
    const fs::path engineLib = path(layout.engineLib);
    std::error_code ec;
    fs::directory_iterator listing(path(layout.stagingLib), ec);
    // A listing that fails, at its start or on the way, ends the step where it is: the libraries
    // copied so far stay, the others wait for the next completion. (The increment that throws is
    // avoided on purpose: its error must not end the whole completion.)
    for (const fs::directory_iterator end; !ec && listing != end; listing.increment(ec)) {
        const fs::path name = listing->path().filename();
        if (!name.native().ends_with(".dylib") || itemExists(engineLib / name))
            continue;
        copyItem(listing->path(), engineLib / name); // a library that does not copy stays missing
    }
}

} // namespace

Layout Layout::current()
{
    Layout layout;
    layout.stagingLib = EngineManager::stagingLibDirectory();
    layout.engineWine = EngineManager::wineCXWine();
    layout.engineLib = EngineManager::wineCXLibDirectory();
    layout.engineExternal = EngineManager::wineCXExternalDirectory();
    layout.engineWindows = EngineManager::wineCXWindowsDirectory();
    layout.engineUnix = EngineManager::wineCXUnixDirectory();
    layout.infoPlist = EngineManager::wineCXInfoPlist();
    layout.stash = EngineManager::d3dMetalStashDirectory();
    layout.toolkitWine = EngineManager::toolkitWineDirectory();
    return layout;
}

void complete(const Layout& layout)
{
    if (!itemExists(path(layout.engineWine)))
        return;

    addMissingLibraries(layout);

    const fs::path engineLib = path(layout.engineLib);
    if (!itemExists(engineLib / "libvulkan.1.dylib"))
        makeLink(engineLib / "libMoltenVK.dylib", engineLib / "libvulkan.1.dylib");

    if (!itemExists(path(layout.engineExternal) / "libd3dshared.dylib"))
        transplant(layout); // without D3DMetal the DLSS and category steps wait for the next run

    const fs::path windows = path(layout.engineWindows);
    if (!itemExists(windows / "nvngx.dll") && itemExists(windows / "nvngx-on-metalfx.dll"))
        copyItem(windows / "nvngx-on-metalfx.dll", windows / "nvngx.dll");

    const fs::path unix = path(layout.engineUnix);
    if (!itemExists(unix / "nvngx.so"))
        makeLink(kSharedLibraryLink, unix / "nvngx.so");

    InfoPlist::setString(
        layout.infoPlist, QStringLiteral("LSApplicationCategoryType"), QStringLiteral("public.app-category.games"));
}

void transplant(const Layout& layout)
{
    fs::path sourceExternal;
    fs::path sourceDlls;
    const fs::path stash = path(layout.stash);
    const fs::path toolkit = path(layout.toolkitWine);
    if (itemExists(stash / "external" / "libd3dshared.dylib")) {
        sourceExternal = stash / "external";
        sourceDlls = stash / "pe-dlls";
    } else if (itemExists(toolkit / "lib" / "external" / "libd3dshared.dylib")) {
        sourceExternal = toolkit / "lib" / "external";
        sourceDlls = toolkit / "lib" / "wine" / "x86_64-windows";
    } else {
        throw QuillfernError(QStringLiteral("Keine D3DMetal-Quelle gefunden (weder DMG-Import noch GPTK-Wine)."));
    }

    const fs::path external = path(layout.engineExternal);
    std::error_code ec;
    fs::create_directories(external, ec);
    if (ec)
        throw PlatformError(QStringLiteral("Der Ordner „%1“ konnte nicht angelegt werden: %2")
                                .arg(text(external), QString::fromStdString(ec.message())));

    for (const char* item : kExternalItems) {
        const fs::path from = sourceExternal / item;
        if (!itemExists(from))
            continue;
        removeItem(external / item);
        if (const auto failure = copyItem(from, external / item))
            throwCopyFailure(from, external, failure);
    }

    const fs::path windows = path(layout.engineWindows);
    const fs::path unix = path(layout.engineUnix);
    for (const char* dll : kD3DMetalDlls) {
        const fs::path from = sourceDlls / dll;
        if (!itemExists(from))
            continue; // the engine keeps its own DLL and module for this one

        // The engine's own files are kept once; a later transplant never overwrites them.
        const fs::path backup = windows / (std::string(dll) + kBackupSuffix);
        if (itemExists(windows / dll) && !itemExists(backup))
            moveItem(windows / dll, backup);
        removeItem(windows / dll);
        if (const auto failure = copyItem(from, windows / dll))
            throwCopyFailure(from, windows, failure);

        const fs::path module = unix / (stem(dll) + ".so");
        const fs::path moduleBackup = unix / (stem(dll) + ".so" + kBackupSuffix);
        if (itemExists(module) && !isLink(module) && !itemExists(moduleBackup))
            moveItem(module, moduleBackup);
        removeItem(module);
        makeLink(kSharedLibraryLink, module);
    }
}

} // namespace EngineCompletion
