#pragma once

#include <QtCore/QString>

// Places of this build that the tests use. The absolute paths live in small generated sources (one
// for the whole build, one per test program that is given paths of its own), never in a header or
// on a compile command line: a file whose compiler cache key named the checkout's folder would be
// compiled again by every clean clone in another folder.
namespace TestPaths {

namespace Raw {
extern const char sourceDir[];
extern const char buildDir[];
extern const char engineArchivesDir[];
extern const char windowsProgramsDir[];
}

// The path given to this test program under `name` in its CMakeLists.txt (quillfern_test_paths),
// or nullptr. Defined in the test program's generated source; only programs given paths link it.
const char* givenRaw(const char* name);

inline QString sourceDir() { return QString::fromUtf8(Raw::sourceDir); }
inline QString buildDir() { return QString::fromUtf8(Raw::buildDir); }
inline QString engineArchivesDir() { return QString::fromUtf8(Raw::engineArchivesDir); }
inline QString windowsProgramsDir() { return QString::fromUtf8(Raw::windowsProgramsDir); }

// A file below the checkout, e.g. source(u"tests/planning/fixtures/x.json").
inline QString source(QStringView relative) { return sourceDir() + u'/' + relative.toString(); }

inline bool isGiven(const char* name) { return givenRaw(name) != nullptr; }

// A path given to this test program; a name it was not given is a fault of the build files.
inline QString given(const char* name)
{
    const char* path = givenRaw(name);
    if (!path)
        qFatal("This test program was given no path named %s (quillfern_test_paths)", name);
    return QString::fromUtf8(path);
}

} // namespace TestPaths
