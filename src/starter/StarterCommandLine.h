#pragma once

// The text rules of helperstub.exe: where Steam's real web helper lies and which command line it
// gets. Kept free of Windows calls and of the C library so the same file builds into the
// freestanding Windows program and natively into the tests.
//
// Texts are UTF-16 code units (Windows' WCHAR), NUL-terminated.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint16_t StarterChar;

// Capacity, terminator included, of the buffers that hold the starter's own path and the real
// helper's path.
#define STARTER_PATH_CAPACITY 260

// Writes "<folder of modulePath>\steamwebhelper-real.exe" into realPath, which holds `capacity`
// units. Returns 0, leaving realPath empty, when modulePath has no backslash or the result (with
// its terminator) does not fit.
int starterRealHelperPath(const StarterChar* modulePath, StarterChar* realPath, size_t capacity);

// The command line behind its first token, unchanged, leading blank included; points into
// commandLine (at its terminator when the tail is empty).
const StarterChar* starterCommandTail(const StarterChar* commandLine);

// The switches appended for the browser's main process, or an empty text for a child process
// ("--type=" anywhere) and for a command line that already holds "--in-process-gpu".
const StarterChar* starterExtraSwitches(const StarterChar* commandLine);

// Units to allocate for the helper's command line: the lengths of realPath, of the tail and of
// the extra switches plus 8, which leaves room for the two quotes and the terminator.
size_t starterCommandLineCapacity(const StarterChar* realPath, const StarterChar* commandLine);

// Writes '"' realPath '"' tail switches into out, which holds `capacity` units. Returns 0 when the
// text with its terminator does not fit; out is then left empty (when capacity is not 0).
int starterWriteCommandLine(
    StarterChar* out, size_t capacity, const StarterChar* realPath, const StarterChar* commandLine);

#ifdef __cplusplus
}
#endif
