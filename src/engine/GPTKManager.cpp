#include "engine/GPTKManager.h"

#include "engine/DiskImage.h"
#include "engine/EngineManager.h"
#include "engine/QuillfernError.h"
#include "platform/DocumentFile.h"
#include "platform/NativePath.h"
#include "platform/PlatformError.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <array>
#include <exception>
#include <filesystem>
#include <functional>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

using NativePath::fromNative;
using NativePath::nativePath;

// The toolkit's evaluation image names its volume like this, followed by the version.
const QString kVolumePrefix = QStringLiteral("Evaluation environment for Windows games ");
const QString kVersionFile = QStringLiteral("/d3dmetal.version");

// Presence as the import means it: a link counts when its target exists.
bool itemExists(const fs::path& item)
{
    std::error_code ec;
    return fs::exists(item, ec);
}

void makeFolder(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        throw PlatformError(QStringLiteral("Der Ordner „%1“ konnte nicht angelegt werden: %2")
                                .arg(fromNative(folder), QString::fromStdString(ec.message())));
}

// Replaces `to` by a copy of `from`: a folder whole, links (also inside it) as links. A failed
// removal of the old item is left to the copy, which then fails.
void replaceItem(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    fs::remove_all(to, ec);
    ec.clear();
    fs::copy(from, to, fs::copy_options::copy_symlinks | fs::copy_options::recursive, ec);
    if (ec)
        throw PlatformError(
            QStringLiteral("„%1“ konnte nicht nach „%2“ kopiert werden: %3")
                .arg(fromNative(from.filename()), fromNative(to.parent_path()), QString::fromStdString(ec.message())));
}

// The evaluation image on the volume's top level: the first entry, by name, whose name contains
// "evaluation" and whose extension is "dmg", both in any case. A listing that fails finds none.
std::optional<QString> nestedEvaluationImage(const QString& volume)
{
    const auto entries
        = QDir(volume).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName().toLower().contains(QLatin1String("evaluation"))
            && entry.suffix().toLower() == QLatin1String("dmg"))
            return entry.absoluteFilePath();
    }
    return std::nullopt;
}

// The toolkit's library folder, the one that holds external/libd3dshared.dylib: "redist/lib" when
// it has an "external" folder; else the folder two levels above the first libd3dshared.dylib of the
// whole tree (hidden entries and bundles included, links not followed); else "redist/lib" again.
QString libraryFolder(const QString& root)
{
    const QString direct = root + QStringLiteral("/redist/lib");
    if (QFileInfo::exists(direct + QStringLiteral("/external")))
        return direct;
    QDirIterator walk(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        walk.next();
        if (walk.fileName() == QLatin1String("libd3dshared.dylib"))
            return QFileInfo(walk.fileInfo().path()).path();
    }
    return direct;
}

// D3DMetal into the older toolkit engine's lib/external: the shared library and the framework,
// each replacing what was there; a name the toolkit lacks is left alone.
void overlayD3DMetal(const QString& library, const QString& target)
{
    const fs::path source = nativePath(library) / "external";
    const fs::path external = nativePath(target);
    makeFolder(external);
    for (const char* name : {"libd3dshared.dylib", "D3DMetal.framework"}) {
        if (itemExists(source / name))
            replaceItem(source / name, external / name);
    }
}

// The toolkit's three folders into the stash, each replacing the stash's folder of that name; a
// folder the toolkit lacks leaves the stash's old one as it was.
void stashD3DMetal(const QString& library, const QString& stashFolder)
{
    const std::array<std::pair<const char*, const char*>, 3> folders {{
        {"external", "external"},
        {"wine/x86_64-windows", "pe-dlls"},
        {"wine/x86_64-unix", "unixlibs"},
    }};
    const fs::path lib = nativePath(library);
    const fs::path stash = nativePath(stashFolder);
    for (const auto& [from, name] : folders) {
        if (!itemExists(lib / from))
            continue;
        std::error_code ec;
        fs::remove_all(stash / name, ec);
        makeFolder(stash);
        replaceItem(lib / from, stash / name);
    }
}

// The outer image's detach, started when the import ends and left to finish on its own.
QCoro::Task<> detachUnawaited(QString volume)
{
    auto detaching = DiskImage::detach(volume);
    co_await detaching;
}

} // namespace

GPTKManager& GPTKManager::shared()
{
    static GPTKManager instance;
    return instance;
}

void GPTKManager::setWorking(bool working)
{
    if (m_isWorking == working)
        return;
    m_isWorking = working;
    emit isWorkingChanged();
}

void GPTKManager::setStatusMessage(const QString& message)
{
    if (m_statusMessage == message)
        return;
    m_statusMessage = message;
    emit statusMessageChanged();
}

QCoro::Task<> GPTKManager::importFromDMG(QString image)
{
    // Any file the user can read may be opened here; there is no sandbox access to ask for.
    setWorking(true);
    setStatusMessage(QStringLiteral("GPTK-DMG wird eingebunden…"));
    QString volume;
    try {
        auto attaching = DiskImage::attach(image);
        volume = co_await attaching;
    } catch (...) {
        setWorking(false);
        throw;
    }

    std::exception_ptr failure;
    try {
        auto importing = importFromVolume(volume);
        co_await importing;
    } catch (...) {
        failure = std::current_exception();
    }
    detachUnawaited(volume);
    setWorking(false);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> GPTKManager::importFromVolume(QString volume)
{
    auto listing = QtConcurrent::run([volume] { return nestedEvaluationImage(volume); });
    const std::optional<QString> nestedImage = co_await listing;
    QString searchRoot = volume;
    std::optional<QString> nested;
    if (nestedImage) {
        setStatusMessage(QStringLiteral("Evaluations-Umgebung wird eingebunden…"));
        auto attaching = DiskImage::attach(*nestedImage);
        nested = co_await attaching;
        searchRoot = *nested;
    }

    // From here on the nested image is detached on every way out, before the error goes on.
    std::exception_ptr failure;
    QString version;
    try {
        auto searching = QtConcurrent::run([searchRoot] { return libraryFolder(searchRoot); });
        const QString library = co_await searching;
        if (!QFileInfo::exists(library + QStringLiteral("/external/libd3dshared.dylib"))) {
            setStatusMessage(QStringLiteral("Fehler: Kein gültiges Game-Porting-Toolkit-DMG."));
            throw QuillfernError(QStringLiteral("Im DMG wurde kein D3DMetal (redist/lib/external) gefunden."));
        }

        setStatusMessage(QStringLiteral("D3DMetal wird aktualisiert…"));
        const QString overlayTarget = EngineManager::toolkitWineDirectory() + QStringLiteral("/lib/external");
        const QString stash = EngineManager::d3dMetalStashDirectory();
        // On the engine worker, like every write into the engine trees: a completion queued by a
        // status refresh then never transplants from a stash that is half written.
        const auto copying = EngineManager::shared().engineFileWork([library, overlayTarget, stash] {
            overlayD3DMetal(library, overlayTarget);
            stashD3DMetal(library, stash);
        });
        if (const std::exception_ptr copyFailure = co_await copying)
            std::rethrow_exception(copyFailure);
        auto transplanting = EngineManager::shared().transplantD3DMetal();
        co_await transplanting;

        version = QFileInfo(QDir::cleanPath(searchRoot)).fileName();
        version.remove(kVolumePrefix, Qt::CaseSensitive);
        // A version that cannot be recorded does not undo the import: the earlier record stays.
        if (const auto root = EngineManager::quillfernDirectory())
            DocumentFile::write(*root + kVersionFile, version.toUtf8());
    } catch (...) {
        failure = std::current_exception();
    }

    if (nested) {
        auto detaching = DiskImage::detach(*nested);
        co_await detaching;
    }
    if (failure)
        std::rethrow_exception(failure);
    setStatusMessage(QStringLiteral("D3DMetal ") + version + QStringLiteral(" ist bereit!"));
}

std::optional<QString> GPTKManager::installedVersion()
{
    const auto root = EngineManager::quillfernDirectory();
    if (!root)
        return std::nullopt;
    QFile file(*root + kVersionFile);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString contents = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt; // not UTF-8 text, so no version
    return contents.trimmed();
}
