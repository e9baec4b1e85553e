/*
 * Builds the path of the real helper and the command line it is started with, using its own text
 * loops in place of C library calls. A caller sizes its buffer with starterCommandLineCapacity and
 * passes the same texts to starterWriteCommandLine; both take the tail and the switches from the
 * same two functions, so the size fits the text. Each piece goes through appendText, and one that
 * does not fit leaves the output empty and the result 0.
 */
#include "StarterCommandLine.h"

static const StarterChar kRealHelperName[] = u"steamwebhelper-real.exe";
static const StarterChar kChildSwitch[] = u"--type=";
static const StarterChar kInProcessGpu[] = u"--in-process-gpu";
// The leading blank parts these switches from the tail, which may end without one.
static const StarterChar kMainProcessSwitches[] = u" --in-process-gpu --disable-gpu-sandbox";
static const StarterChar kNoSwitches[] = u"";

static size_t textLength(const StarterChar* text)
{
    size_t length = 0;
    while (text[length])
        ++length;
    return length;
}

static int containsText(const StarterChar* text, const StarterChar* needle)
{
    for (; *text; ++text) {
        size_t i = 0;
        while (needle[i] && text[i] == needle[i])
            ++i;
        if (!needle[i])
            return 1;
    }
    return 0;
}

// Appends `count` units of `text` at out[*used], keeping one unit free for the terminator.
static int appendText(StarterChar* out, size_t capacity, size_t* used, const StarterChar* text, size_t count)
{
    // Subtracting avoids an overflow but relies on *used staying below capacity. With capacity 4
    // and *used 1, two units fit and three are refused, as the terminator needs the last place.
    if (count >= capacity - *used)
        return 0;
    for (size_t i = 0; i < count; ++i)
        out[*used + i] = text[i];
    *used += count;
    out[*used] = 0;
    return 1;
}

int starterRealHelperPath(const StarterChar* modulePath, StarterChar* realPath, size_t capacity)
{
    if (capacity == 0)
        return 0;
    realPath[0] = 0;

    size_t folderLength = 0;
    int hasBackslash = 0;
    // The last backslash wins: "C:\bin\h.exe" gives a folder length of 6. A backslash at index 0
    // also gives length 0, hence the separate flag.
    for (size_t i = 0; modulePath[i]; ++i) {
        if (modulePath[i] == u'\\') {
            folderLength = i;
            hasBackslash = 1;
        }
    }
    if (!hasBackslash)
        return 0;

    static const StarterChar backslash[] = u"\\";
    size_t used = 0;
    if (!appendText(realPath, capacity, &used, modulePath, folderLength)
        || !appendText(realPath, capacity, &used, backslash, 1)
        || !appendText(realPath, capacity, &used, kRealHelperName, textLength(kRealHelperName))) {
        realPath[0] = 0;
        return 0;
    }
    return 1;
}

const StarterChar* starterCommandTail(const StarterChar* commandLine)
{
    const StarterChar* p = commandLine;
    if (*p == u'"') {
        // A quoted first token ends at the next quote; without one nothing is left to pass on.
        for (++p; *p; ++p) {
            if (*p == u'"')
                return p + 1;
        }
        return p;
    }
    // Only a blank ends an unquoted first token; the tail keeps that blank.
    while (*p && *p != u' ')
        ++p;
    return p;
}

// Searches the whole line, program path included, and is case-sensitive. A line that already has
// the GPU switch does not get it twice.
const StarterChar* starterExtraSwitches(const StarterChar* commandLine)
{
    if (containsText(commandLine, kChildSwitch) || containsText(commandLine, kInProcessGpu))
        return kNoSwitches;
    return kMainProcessSwitches;
}

size_t starterCommandLineCapacity(const StarterChar* realPath, const StarterChar* commandLine)
{
    // Two quotes and the terminator take three of the 8 extra units; the others are spare.
    return textLength(realPath) + textLength(starterCommandTail(commandLine))
        + textLength(starterExtraSwitches(commandLine)) + 8;
}

int starterWriteCommandLine(
    StarterChar* out, size_t capacity, const StarterChar* realPath, const StarterChar* commandLine)
{
    if (capacity == 0)
        return 0;
    out[0] = 0;

    static const StarterChar quote[] = u"\"";
    const StarterChar* tail = starterCommandTail(commandLine);
    const StarterChar* switches = starterExtraSwitches(commandLine);
    size_t used = 0;
    // The quotes keep a path with blanks one token. The tail brings its own blank: `"C:\h.exe" -x`
    // leaves ` -x`, which follows the closing quote directly.
    if (!appendText(out, capacity, &used, quote, 1) || !appendText(out, capacity, &used, realPath, textLength(realPath))
        || !appendText(out, capacity, &used, quote, 1) || !appendText(out, capacity, &used, tail, textLength(tail))
        || !appendText(out, capacity, &used, switches, textLength(switches))) {
        out[0] = 0;
        return 0;
    }
    return 1;
}
