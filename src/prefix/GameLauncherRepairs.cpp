// The silent repairs next to a game's executable, each kept in the undo journal: the DLSS bridge and
// the adoption of a shader cache built under an older name of the executable.
#include "prefix/GameLauncher.h"

#include "doctor/FixJournal.h"
#include "engine/EngineManager.h"
#include "engine/QuillfernError.h"
#include "platform/Format.h"
#include "platform/NativePath.h"
#include "platform/OutsideFile.h"
#include "prefix/ShaderCache.h"
#include "steam/GameFingerprint.h"

#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

using NativePath::itemExists;
using NativePath::nativePath;

} // namespace

namespace GameLauncher {

void installNGXBridge(const GameFingerprint& fingerprint, const QString& executable, const TranslationPlan& plan)
{
    if (!fingerprint.hasAnyDLSS() || plan.backend != GraphicsBackend::d3dMetal || !isHandledByD3DMetal(plan.api))
        return;
    QString source;
    try {
        source = EngineManager::wineCXWindowsDirectory() + QStringLiteral("/nvngx.dll");
    } catch (const QuillfernError&) {
        return;
    }
    if (!QFileInfo::exists(source))
        return;
    const QFileInfo executableInfo(executable);
    const QString target = executableInfo.absolutePath() + QStringLiteral("/_nvngx.dll");
    // Equal sizes count as the bridge in place; a missing target never equals.
    const std::optional<qint64> sourceSize = OutsideFile::size(source, OutsideFile::Links::follow);
    if (sourceSize && sourceSize == OutsideFile::size(target, OutsideFile::Links::follow))
        return;

    FixJournal& journal = FixJournal::shared();
    if (itemExists(target)) {
        // The file there may be the game's own: it is kept before it is replaced, or left alone.
        try {
            journal.backup(target, QStringLiteral("ngx-bridge"),
                QStringLiteral("_nvngx.dll neben ") + executableInfo.fileName() + QStringLiteral(" gesichert"));
        } catch (...) {
            return;
        }
        std::error_code ec;
        fs::remove(nativePath(target), ec);
    }
    std::error_code ec;
    fs::copy_file(nativePath(source), nativePath(target), fs::copy_options::none, ec);
    if (ec)
        return;
    journal.record(FixJournal::Created {target}, QStringLiteral("ngx-bridge"),
        QStringLiteral("DLSS-Brücke (_nvngx.dll) neben ") + executableInfo.fileName() + QStringLiteral(" gelegt"));
}

void migrateShaderCacheIfRenamed(const QString& executable)
{
    const QString name = QFileInfo(executable).fileName();
    const std::optional<QString> orphaned = ShaderCache::orphanedCache(name);
    if (!orphaned)
        return;
    double megabytes = 0;
    try {
        megabytes = ShaderCache::adopt(*orphaned, name);
    } catch (...) {
        return;
    }
    if (megabytes <= 0)
        return;
    const std::optional<QString> root = ShaderCache::root();
    const QString adopted = root ? *root + QLatin1Char('/') + name : QString();
    FixJournal::shared().record(FixJournal::Moved {*orphaned, adopted}, QStringLiteral("cache-migrate"),
        Format::fixed(megabytes, 0) + QStringLiteral(" MB Shader-Zwischenspeicher von ")
            + QFileInfo(*orphaned).fileName() + QStringLiteral(" übernommen"));
}

} // namespace GameLauncher
