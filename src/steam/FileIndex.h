#pragma once

#include "steam/FileIndexQuery.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// A case-insensitive index of the file and folder names under a game's install folder, made in one
// walk so that every question of the game scanner (engine, upscalers, Agility SDK, renderer
// modules, anti-cheat) is answered from memory instead of from the disk.
//
// The walk is bounded, because a game folder can hold hundreds of thousands of assets:
// - hidden items (names beginning with ".") are skipped;
// - packages (folders named *.app, *.bundle, *.framework, *.plugin, *.kext), folders at depth 10
//   or deeper and the asset folders of uninterestingDirectories() are recorded but not entered;
// - the walk stops after 40,000 items, files and folders together.
// Symbolic links are recorded as files and never followed, so a link cannot lead the walk outside
// the game's folder or round in a loop.
//
// Building reads the disk and may take a while for a large game: call it off the main thread. An
// index is a plain value; its queries never touch the disk and may run on any thread.
class FileIndex final : public FileIndexQuery
{
public:
    static constexpr int maximumItems = 40000;
    // Folders at this depth (a direct child of the root has depth 1) are recorded, not entered.
    static constexpr int maximumDepth = 10;

    // Lower-case names of the asset folders whose contents are never indexed.
    static const QSet<QString>& uninterestingDirectories();

    // Walks `root`. Never fails: a root that is missing or cannot be listed gives an empty index,
    // a folder that cannot be listed counts as empty.
    explicit FileIndex(const QString& root);

    const QString& root() const { return m_root; }
    // Lower-cased file name → absolute path of the first file of that name the walk met. Every
    // item that is not a folder counts as a file.
    const QHash<QString, QString>& byName() const { return m_byName; }
    // Every indexed folder as its path relative to the root, "/"-separated and lower-cased
    // ("engine/binaries/win64").
    const QSet<QString>& directories() const { return m_directories; }
    // Names of the folders directly under the root, in walk order, as spelled on disk.
    const QStringList& topLevelDirectories() const { return m_topLevelDirectories; }

    // Every query lower-cases its argument, so "UnityPlayer.dll" and "unityplayer.dll" ask the same.
    bool containsFileNamed(const QString& name) const;
    // Some file is named "<anything>.<extension>": "uproject" matches MyGame.uproject, not a file
    // named just "uproject".
    bool containsExtension(const QString& extension) const;
    // Some file name or relative folder path ends with the text.
    bool containsSuffix(const QString& suffix) const;
    // Some file name or relative folder path begins with the text.
    bool containsPrefix(const QString& prefix) const;
    // The relative folder path ("Engine/Binaries/Win64") was indexed.
    bool containsDirectory(const QString& relativePath) const override;
    // For each name in order, the path of the file of that name; names not indexed are left out.
    QStringList pathsForFileNames(const QStringList& names) const;

    bool containsFile(const QString& lowerCasedName) const override { return containsFileNamed(lowerCasedName); }

private:
    class Walk;

    QString m_root;
    QHash<QString, QString> m_byName;
    QSet<QString> m_directories;
    QStringList m_topLevelDirectories;
};
