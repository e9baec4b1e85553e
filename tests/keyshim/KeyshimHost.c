/*
 * Host program for the keyboard shim's tests. It steers the stand-in input-source library and
 * asks for the current keyboard input source the way any program does, so that a preloaded shim
 * answers. Its arguments are a script, run in order:
 *
 *   --keyboard ID                an enabled, select-capable keyboard source
 *   --unselectable-keyboard ID   an enabled keyboard source that is not select-capable
 *   --palette ID                 an enabled, select-capable palette source (not a keyboard)
 *   --enable ID, --disable ID    changes whether an installed source is enabled
 *   --current ID|none            the current keyboard input source
 *   --layout ID|none             the current keyboard layout source
 *   --list-fails                 the source list cannot be made from now on
 *   --call                       asks once and prints one report line on standard output
 *
 * A report line reads
 *   returned=<ID|none|foreign> callerReferences=<n> leaked=<n> overReleased=<n> strayObjects=<n>
 * where callerReferences is how many references the call added (the caller's own), and the
 * other three are measured after the caller released what it got: references more or fewer than
 * before the call, plus retains and releases of objects that had none left, and objects made by the
 * call that are still alive. The host itself writes to standard error only on a bad script.
 */
#include "InputSourceTesting.h"
#include "InputSources.h"

#include <stdbool.h>
#include <stdio.h>
#include <string.h>

enum { MaxSources = 32 };

struct Installed {
    const char* identifier;
    TISInputSourceRef source;
    bool enabled;
};

static struct Installed installed[MaxSources];
static int installedCount;

static struct Installed* find(const char* identifier)
{
    for (int i = 0; i < installedCount; ++i) {
        if (strcmp(installed[i].identifier, identifier) == 0)
            return &installed[i];
    }
    return NULL;
}

static void publishEnabled(void)
{
    TISInputSourceRef enabled[MaxSources];
    CFIndex count = 0;
    for (int i = 0; i < installedCount; ++i) {
        if (installed[i].enabled)
            enabled[count++] = installed[i].source;
    }
    QFTestingSetEnabledInputSources(enabled, count);
}

static bool install(const char* identifier, CFStringRef category, Boolean selectCapable)
{
    if (installedCount == MaxSources || find(identifier))
        return false;
    TISInputSourceRef source = QFTestingInstallInputSource(identifier, category, selectCapable);
    if (!source)
        return false;
    installed[installedCount++] = (struct Installed) {identifier, source, true};
    publishEnabled();
    return true;
}

static bool setEnabled(const char* identifier, bool enabled)
{
    struct Installed* entry = find(identifier);
    if (!entry)
        return false;
    entry->enabled = enabled;
    publishEnabled();
    return true;
}

static bool setSource(Boolean (*setter)(TISInputSourceRef), const char* identifier)
{
    if (strcmp(identifier, "none") == 0)
        return setter(NULL);
    struct Installed* entry = find(identifier);
    return entry && setter(entry->source);
}

static void call(void)
{
    const CFIndex references = QFTestingReferenceCount();
    const CFIndex objects = QFTestingLiveObjectCount();
    const CFIndex invalid = QFTestingInvalidReferenceCount();

    TISInputSourceRef answer = TISCopyCurrentKeyboardInputSource();

    const CFIndex callerReferences = QFTestingReferenceCount() - references;
    const char* name = answer ? "foreign" : "none";
    for (int i = 0; i < installedCount; ++i) {
        if (installed[i].source == answer)
            name = installed[i].identifier;
    }
    if (answer)
        CFRelease(answer);

    const CFIndex balance = QFTestingReferenceCount() - references;
    const CFIndex leaked = balance > 0 ? balance : 0;
    const CFIndex overReleased = (balance < 0 ? -balance : 0) + QFTestingInvalidReferenceCount() - invalid;
    printf("returned=%s callerReferences=%ld leaked=%ld overReleased=%ld strayObjects=%ld\n", name, callerReferences,
        leaked, overReleased, QFTestingLiveObjectCount() - objects);
}

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* step = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : NULL;
        bool done;
        if (strcmp(step, "--call") == 0) {
            call();
            continue;
        } else if (strcmp(step, "--list-fails") == 0) {
            QFTestingSetInputSourceListFails(true);
            continue;
        } else if (!value) {
            done = false;
        } else if (strcmp(step, "--keyboard") == 0) {
            done = install(value, kTISCategoryKeyboardInputSource, true);
        } else if (strcmp(step, "--unselectable-keyboard") == 0) {
            done = install(value, kTISCategoryKeyboardInputSource, false);
        } else if (strcmp(step, "--palette") == 0) {
            done = install(value, kTISCategoryPaletteInputSource, true);
        } else if (strcmp(step, "--enable") == 0 || strcmp(step, "--disable") == 0) {
            done = setEnabled(value, strcmp(step, "--enable") == 0);
        } else if (strcmp(step, "--current") == 0) {
            done = setSource(QFTestingSetCurrentKeyboardInputSource, value);
        } else if (strcmp(step, "--layout") == 0) {
            done = setSource(QFTestingSetCurrentKeyboardLayoutInputSource, value);
        } else {
            done = false;
        }
        if (!done) {
            fprintf(stderr, "keyshim_host: cannot do %s %s\n", step, value ? value : "");
            return 2;
        }
        ++i;
    }
    fflush(stdout);
    QFTestingReset();
    return 0;
}
