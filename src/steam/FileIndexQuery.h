#pragma once

#include <QString>

// What recognisers need to ask of a game's file index: whether a file of a given name lies anywhere
// in the game's folder tree, and whether a folder with a given path relative to the game's folder
// exists. Both take lower-case text; the index answers case-insensitively by keeping its own keys
// lower-cased.
class FileIndexQuery
{
public:
    virtual ~FileIndexQuery() = default;

    // `lowerCasedName` is a bare file name ("vgk.sys").
    virtual bool containsFile(const QString& lowerCasedName) const = 0;
    // `lowerCasedPath` is relative to the game's folder, "/"-separated ("easyanticheat").
    virtual bool containsDirectory(const QString& lowerCasedPath) const = 0;
};
