#pragma once

#include <QMap>
#include <QString>

// How a library is pushed into the processes this system starts. The environments are composed
// with the macOS loader's insertion variable, DYLD_INSERT_LIBRARIES, which every builder and test
// reads; the loader of this system reads LD_PRELOAD instead, so whatever is inserted is mirrored
// into it before the process starts.
namespace DynamicLoader {

using Environment = QMap<QString, QString>;

// The ending of a shared library's file name here, without the dot: "so".
QString sharedLibraryExtension();

// Makes LD_PRELOAD name every library of DYLD_INSERT_LIBRARIES, in the same order and after the
// libraries it named already (a sanitizer runtime the app was started with must stay first). An
// earlier entry of the same library file, from whatever folder, is dropped so each library is
// preloaded once. Without DYLD_INSERT_LIBRARIES nothing changes.
void mirrorInsertedLibraries(Environment& environment);

} // namespace DynamicLoader
