/*
 * The input-source interface the keyboard shim sits on: the few text-input-source and
 * CoreFoundation-style calls it makes, under their usual names, over a small object model of our
 * own (reference-counted strings, booleans, arrays, dictionaries and input sources).
 *
 * Ownership follows the usual rules: a call with Create or Copy in its name hands the caller one
 * reference, which the caller gives back with CFRelease; a Get call hands out a borrowed object.
 */
#ifndef QUILLFERN_INPUTSOURCES_H
#define QUILLFERN_INPUTSOURCES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QF_INPUTSOURCE_API __attribute__((visibility("default")))

typedef unsigned char Boolean;
typedef uint8_t UInt8;
typedef long CFIndex;
typedef unsigned long CFHashCode;
typedef uint32_t CFStringEncoding;

typedef const void* CFTypeRef;
typedef const struct QFAllocator* CFAllocatorRef;
typedef const struct QFString* CFStringRef;
typedef const struct QFBoolean* CFBooleanRef;
typedef const struct QFArray* CFArrayRef;
typedef const struct QFDictionary* CFDictionaryRef;
typedef struct QFInputSource* TISInputSourceRef;

typedef struct {
    CFIndex location;
    CFIndex length;
} CFRange;

static inline CFRange CFRangeMake(CFIndex location, CFIndex length)
{
    CFRange range = {location, length};
    return range;
}

enum {
    kCFStringEncodingUTF8 = 0x08000100,
};

/* Objects */

QF_INPUTSOURCE_API CFTypeRef CFRetain(CFTypeRef object);
QF_INPUTSOURCE_API void CFRelease(CFTypeRef object);
QF_INPUTSOURCE_API CFIndex CFGetRetainCount(CFTypeRef object);
QF_INPUTSOURCE_API Boolean CFEqual(CFTypeRef first, CFTypeRef second);

/* Only the default allocator exists; it is the null allocator. */
QF_INPUTSOURCE_API extern const CFAllocatorRef kCFAllocatorDefault;

/* Booleans */

QF_INPUTSOURCE_API extern const CFBooleanRef kCFBooleanTrue;
QF_INPUTSOURCE_API extern const CFBooleanRef kCFBooleanFalse;

/* Strings (UTF-8 is the only encoding) */

QF_INPUTSOURCE_API CFIndex CFStringGetLength(CFStringRef string);
/* Writes the string and its terminating zero; false when the buffer is too small, in which case
 * the buffer's content is unspecified. */
QF_INPUTSOURCE_API Boolean CFStringGetCString(
    CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding encoding);
/* Converts as many whole characters of `range` as fit into `maxBufferLength` bytes (no
 * terminating zero); returns the number of UTF-16 units converted. */
QF_INPUTSOURCE_API CFIndex CFStringGetBytes(CFStringRef string, CFRange range, CFStringEncoding encoding,
    UInt8 lossByte, Boolean isExternalRepresentation, UInt8* buffer, CFIndex maxBufferLength,
    CFIndex* usedBufferLength);

/* Arrays */

QF_INPUTSOURCE_API CFIndex CFArrayGetCount(CFArrayRef array);
QF_INPUTSOURCE_API const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index);
QF_INPUTSOURCE_API Boolean CFArrayContainsValue(CFArrayRef array, CFRange range, const void* value);

/* Dictionaries */

typedef const void* (*CFDictionaryRetainCallBack)(CFAllocatorRef allocator, const void* value);
typedef void (*CFDictionaryReleaseCallBack)(CFAllocatorRef allocator, const void* value);
typedef CFStringRef (*CFDictionaryCopyDescriptionCallBack)(const void* value);
typedef Boolean (*CFDictionaryEqualCallBack)(const void* first, const void* second);
typedef CFHashCode (*CFDictionaryHashCallBack)(const void* value);

typedef struct {
    CFIndex version;
    CFDictionaryRetainCallBack retain;
    CFDictionaryReleaseCallBack release;
    CFDictionaryCopyDescriptionCallBack copyDescription;
    CFDictionaryEqualCallBack equal;
    CFDictionaryHashCallBack hash;
} CFDictionaryKeyCallBacks;

typedef struct {
    CFIndex version;
    CFDictionaryRetainCallBack retain;
    CFDictionaryReleaseCallBack release;
    CFDictionaryCopyDescriptionCallBack copyDescription;
    CFDictionaryEqualCallBack equal;
} CFDictionaryValueCallBacks;

/* Keys and values are retained and released, and compared with CFEqual. */
QF_INPUTSOURCE_API extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
QF_INPUTSOURCE_API extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;

QF_INPUTSOURCE_API CFDictionaryRef CFDictionaryCreate(CFAllocatorRef allocator, const void** keys, const void** values,
    CFIndex count, const CFDictionaryKeyCallBacks* keyCallBacks, const CFDictionaryValueCallBacks* valueCallBacks);
QF_INPUTSOURCE_API CFIndex CFDictionaryGetCount(CFDictionaryRef dictionary);
QF_INPUTSOURCE_API const void* CFDictionaryGetValue(CFDictionaryRef dictionary, const void* key);

/* Text input sources */

QF_INPUTSOURCE_API extern const CFStringRef kTISPropertyInputSourceCategory;
QF_INPUTSOURCE_API extern const CFStringRef kTISPropertyInputSourceIsSelectCapable;
QF_INPUTSOURCE_API extern const CFStringRef kTISPropertyInputSourceIsEnabled;
QF_INPUTSOURCE_API extern const CFStringRef kTISPropertyInputSourceID;

QF_INPUTSOURCE_API extern const CFStringRef kTISCategoryKeyboardInputSource;
QF_INPUTSOURCE_API extern const CFStringRef kTISCategoryPaletteInputSource;
QF_INPUTSOURCE_API extern const CFStringRef kTISCategoryInkInputSource;

/* The current keyboard input source, or none. */
QF_INPUTSOURCE_API TISInputSourceRef TISCopyCurrentKeyboardInputSource(void);
/* The current keyboard layout source, or none. */
QF_INPUTSOURCE_API TISInputSourceRef TISCopyCurrentKeyboardLayoutInputSource(void);
/* The sources whose properties equal every entry of `properties` (all sources when it is none),
 * in installation order; only the enabled ones unless `includeAllInstalled`. None when the list
 * cannot be made. */
QF_INPUTSOURCE_API CFArrayRef TISCreateInputSourceList(CFDictionaryRef properties, Boolean includeAllInstalled);
/* A borrowed property value (a string or boolean), or none for an unknown key. */
QF_INPUTSOURCE_API void* TISGetInputSourceProperty(TISInputSourceRef source, CFStringRef propertyKey);

#ifdef __cplusplus
}
#endif

#endif
