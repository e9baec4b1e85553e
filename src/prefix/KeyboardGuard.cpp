/*
 * Finds the shim library in the resources folder and edits an environment so that the loader picks
 * it up. apply() gets the path from library(), which keeps its first answer behind a mutex until
 * resetForTesting() clears it.
 */
#include "prefix/KeyboardGuard.h"

#include "platform/DynamicLoader.h"
#include "platform/Paths.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

namespace KeyboardGuard {

namespace {

const QString insertionVariable = QStringLiteral("DYLD_INSERT_LIBRARIES");

QString shimFileName()
{
    return QStringLiteral("libquillfern_zozozuva.") + DynamicLoader::sharedLibraryExtension();
}

QMutex g_lock;
// Kept apart from g_library because "no shim" is an answer too and must not cause another lookup.
bool g_lookedUp = false;
std::optional<QString> g_library;

} // namespace

std::optional<QString> library()
{
    QMutexLocker locker(&g_lock);
    if (!g_lookedUp) {
        const QFileInfo shim(Paths::resourcesDirectory() + QLatin1Char('/') + shimFileName());
        g_library = shim.isFile() ? std::optional<QString>(shim.absoluteFilePath()) : std::nullopt;
        g_lookedUp = true;
    }
    return g_library;
}

void apply(Environment& environment)
{
    const std::optional<QString> shim = library();
    // The kept path can outlive its file, and dyld ends a process whose inserted library is
    // missing.
    if (!shim || !QFileInfo::exists(*shim))
        return;

    const QString ending = shimFileName();
    QStringList pieces;
    for (const QString& piece : environment.value(insertionVariable).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (!piece.endsWith(ending))
            pieces.append(piece);
    }
    pieces.append(*shim);
    environment.insert(insertionVariable, pieces.join(QLatin1Char(':')));
    DynamicLoader::mirrorInsertedLibraries(environment);
}

void resetForTesting()
{
    QMutexLocker locker(&g_lock);
    g_lookedUp = false;
    g_library.reset();
}

} // namespace KeyboardGuard
