/*
 * Merges one loader variable's library list into another within the caller's environment map,
 * matching entries by file name alone; the source variable stays as it was.
 */
#include "platform/DynamicLoader.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace DynamicLoader {

namespace {

const QString insertionVariable = QStringLiteral("DYLD_INSERT_LIBRARIES");
const QString preloadVariable = QStringLiteral("LD_PRELOAD");

} // namespace

QString sharedLibraryExtension()
{
    return QStringLiteral("so");
}

void mirrorInsertedLibraries(Environment& environment)
{
    const QStringList inserted = environment.value(insertionVariable).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (inserted.isEmpty())
        return;

    QSet<QString> insertedNames;
    for (const QString& library : inserted)
        insertedNames.insert(QFileInfo(library).fileName());

    // The loader separates its list with colons or blanks.
    static const QRegularExpression separators(QStringLiteral("[:\\s]+"));
    QStringList preload;
    // With /a/libx.so inserted and "/b/libx.so /c/liby.so" already preloaded, the old libx.so is
    // dropped here and the final value is "/c/liby.so:/a/libx.so". The rewritten list is joined
    // with colons, whichever separators it had before.
    for (const QString& library : environment.value(preloadVariable).split(separators, Qt::SkipEmptyParts)) {
        if (!insertedNames.contains(QFileInfo(library).fileName()))
            preload.append(library);
    }
    preload.append(inserted);
    environment.insert(preloadVariable, preload.join(QLatin1Char(':')));
}

} // namespace DynamicLoader
