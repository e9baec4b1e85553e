/*
 * libquillfern_zozozuva: preloaded into every Wine process, it answers the question for the
 * current keyboard input source with one that the select-capable keyboard sources (Wine's list)
 * contain, and says on standard error whenever it had to substitute one. While the current source
 * is listed, the answer is exactly the system's own.
 *
 * The library keeps nothing between calls (no cache, no global, no lock): the list is made anew on
 * every call so that each answer follows the user's current input-source settings, and any thread
 * may call at any time.
 */
#define _GNU_SOURCE

#include "InputSources.h"

#include <dlfcn.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>

typedef TISInputSourceRef (*CurrentInputSourceCall)(void);

/* Returns one reference the caller owns, as the replaced call does, or none exactly when the
 * system has no current source and there is no list or it is empty. */
static TISInputSourceRef guarded_current_input_source(void)
{
    /* The system's own call is the next definition after this library. It is looked up every time
     * because the library keeps nothing; a process without one has no current source. */
    CurrentInputSourceCall systemCurrentSource
        = (CurrentInputSourceCall)dlsym(RTLD_NEXT, "TISCopyCurrentKeyboardInputSource");
    TISInputSourceRef current = systemCurrentSource ? systemCurrentSource() : NULL;

    const void* keys[2] = {kTISPropertyInputSourceCategory, kTISPropertyInputSourceIsSelectCapable};
    const void* values[2] = {kTISCategoryKeyboardInputSource, kCFBooleanTrue};
    CFDictionaryRef query = CFDictionaryCreate(
        kCFAllocatorDefault, keys, values, 2, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    /* Without its query the list would name every enabled source, which is not Wine's list, so
     * a query that cannot be made counts as a list that cannot be made. */
    CFArrayRef list = query ? TISCreateInputSourceList(query, false) : NULL;
    if (query)
        CFRelease(query);

    /* Set with any value, the empty text included: always substitute (a test mode). */
    const int testMode = getenv("QUILLFERN_ZOZOZUVA_TEST") != NULL;

    if (!list)
        return current;
    const CFIndex count = CFArrayGetCount(list);
    if (count == 0) {
        CFRelease(list);
        return current;
    }
    const CFRange wholeList = CFRangeMake(0, count);

    TISInputSourceRef chosen = NULL;
    if (testMode) {
        TISInputSourceRef layout = TISCopyCurrentKeyboardLayoutInputSource();
        if (layout)
            CFRelease(layout);
    } else {
        if (current && CFArrayContainsValue(list, wholeList, current)) {
            CFRelease(list);
            return current;
        }
        TISInputSourceRef layout = TISCopyCurrentKeyboardLayoutInputSource();
        if (layout && CFArrayContainsValue(list, wholeList, layout))
            chosen = layout;
        else if (layout)
            CFRelease(layout);
    }
    if (!chosen)
        chosen = (TISInputSourceRef)CFRetain(CFArrayGetValueAtIndex(list, 0));

    /* The identifiers for the message, each in its own buffer, with the preset text where a source
     * or its identifier is missing. */
    enum { IdentifierBufferSize = 128 };
    char currentIdentifier[IdentifierBufferSize] = "(keine)";
    char chosenIdentifier[IdentifierBufferSize] = "?";
    const TISInputSourceRef named[2] = {current, chosen};
    char* const buffers[2] = {currentIdentifier, chosenIdentifier};
    for (int i = 0; i < 2; ++i) {
        CFStringRef identifier
            = named[i] ? (CFStringRef)TISGetInputSourceProperty(named[i], kTISPropertyInputSourceID) : NULL;
        if (!identifier)
            continue;
        if (!CFStringGetCString(identifier, buffers[i], IdentifierBufferSize, kCFStringEncodingUTF8)) {
            /* Too long for the buffer: show the whole characters that fit in 127 bytes, so the field
             * stays inside its buffer and the line stays valid UTF-8. */
            CFIndex used = 0;
            CFStringGetBytes(identifier, CFRangeMake(0, CFStringGetLength(identifier)), kCFStringEncodingUTF8, 0, false,
                (UInt8*)buffers[i], IdentifierBufferSize - 1, &used);
            buffers[i][used] = '\0';
        }
    }
    fprintf(stderr, "quillfern-tastatur: %s fehlt in Wines Liste, nehme %s\n", currentIdentifier, chosenIdentifier);

    if (current)
        CFRelease(current);
    CFRelease(list);
    return chosen;
}

/* ELF has no counterpart of dyld's interposition table: a preloaded library replaces a function by
 * exporting its name, and the dynamic loader then binds every other image's call to this
 * definition. It is the library's only exported symbol. */
QF_INPUTSOURCE_API TISInputSourceRef TISCopyCurrentKeyboardInputSource(void)
    __attribute__((alias("guarded_current_input_source")));
