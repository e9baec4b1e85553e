/*
 * Stand-in input-source library. Every object starts with one reference; the last release ends
 * it. Ended objects stay allocated (and counted as ended) until QFTestingReset, so that a release
 * too many is caught and counted rather than corrupting the heap.
 *
 * Internal calls never go through the exported names: they use the static functions and objects
 * below, and the library is linked with -Bsymbolic-functions, so a preloaded library that replaces
 * one of the exported names (the keyboard shim) cannot divert the library's own work.
 */
#include "InputSources.h"
#include "InputSourceTesting.h"

#include <pthread.h>
#include <stdatomic.h>
#include <stdbool.h>
#include <stdlib.h>
#include <string.h>

/* Tells functions that receive an untyped reference which struct it points to. Equality, hashing,
   ending and freeing all branch on it. */
enum ObjectKind { StringKind, BooleanKind, ArrayKind, DictionaryKind, InputSourceKind };

/* Common header of every object. It has to stay the first member of each struct below, because
   references are cast between this type and the concrete one. */
struct QFObject {
    enum ObjectKind kind;
    /* Constants never end; they hold one reference of their own. */
    bool constant;
    /* The release that takes this from 1 to 0 ends the object. */
    atomic_long references;
    /* Set by endObject() and read by retainObject(), which refuses to revive an object that has
       ended. */
    atomic_bool ended;
    /* Every object made at run time, newest first. */
    struct QFObject* nextMade;
};

/* Keeps two sizes because storage and copying work in bytes, while callers measure strings in
   UTF-16 units. An "é" stored as one code point has 2 bytes and length 1; a character above U+FFFF
   has 4 bytes and length 2. */
struct QFString {
    struct QFObject object;
    /* Followed by a terminating zero that byteCount leaves out. Strings made at run time own this
       memory; constants point to a literal. */
    const char* bytes;
    CFIndex byteCount;
    CFIndex length; /* in UTF-16 units */
};

struct QFBoolean {
    struct QFObject object;
    bool value;
};

struct QFArray {
    struct QFObject object;
    CFIndex count;
    const void** values; /* each holds one reference */
};

/* Keys and values are parallel arrays in order of insertion. The callbacks are copied in at
   creation, so that ending the dictionary releases its contents by the same rules that retained
   them. Without callbacks, plain pointers are stored and nothing is retained. */
struct QFDictionary {
    struct QFObject object;
    CFIndex count;
    const void** keys;
    const void** values;
    CFDictionaryKeyCallBacks keyCallBacks;
    CFDictionaryValueCallBacks valueCallBacks;
};

/* Owns one reference each to its identifier and category. Apart from `enabled`, the fields are
   filled in before the source joins the installed list and do not change afterwards. */
struct QFInputSource {
    struct QFObject object;
    CFStringRef identifier;
    CFStringRef category;
    bool selectCapable;
    bool enabled; /* guarded by `lock` */
};

/* The values are positional and must follow the field order of QFObject: kind, constant, one
   reference, not ended, no next object. */
#define CONSTANT_OBJECT(kind)                                                                                          \
    {                                                                                                                  \
        kind, true, 1, false, NULL                                                                                     \
    }
/* sizeof counts the terminating zero of the literal, hence the 1 taken off. The same number serves
   as byte count and UTF-16 length, which holds only for ASCII text. */
#define CONSTANT_STRING(name, text)                                                                                    \
    static struct QFString name = {CONSTANT_OBJECT(StringKind), text, sizeof(text) - 1, sizeof(text) - 1}

CONSTANT_STRING(categoryKey, "TISPropertyInputSourceCategory");
CONSTANT_STRING(selectCapableKey, "TISPropertyInputSourceIsSelectCapable");
CONSTANT_STRING(enabledKey, "TISPropertyInputSourceIsEnabled");
CONSTANT_STRING(identifierKey, "TISPropertyInputSourceID");
CONSTANT_STRING(keyboardCategory, "TISCategoryKeyboardInputSource");
CONSTANT_STRING(paletteCategory, "TISCategoryPaletteInputSource");
CONSTANT_STRING(inkCategory, "TISCategoryInkInputSource");

static struct QFBoolean trueBoolean = {CONSTANT_OBJECT(BooleanKind), true};
static struct QFBoolean falseBoolean = {CONSTANT_OBJECT(BooleanKind), false};

/* A new constant has to be added here as well: QFTestingReferenceCount() sums over this list and
   QFTestingReset() restores the counts through it. */
static struct QFObject* const constants[] = {
    &categoryKey.object,
    &selectCapableKey.object,
    &enabledKey.object,
    &identifierKey.object,
    &keyboardCategory.object,
    &paletteCategory.object,
    &inkCategory.object,
    &trueBoolean.object,
    &falseBoolean.object,
};

/* Guards the list of made objects and the installed sources with their settings. Reference
 * counts are atomic and need no lock. */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static struct QFObject* madeObjects;
/* Each entry holds the one reference its source was made with. */
static struct QFInputSource** installed;
static CFIndex installedCount;
static CFIndex installedCapacity;
/* The two current sources are borrowed from `installed` and carry no reference of their own. NULL
   means that none is current. */
static struct QFInputSource* currentSource;
static struct QFInputSource* currentLayoutSource;
static bool listFails;

/* Objects made at run time that have not ended; constants are not counted. */
static atomic_long liveObjects;
static atomic_long invalidReferences;

/* Object life */

static void endObject(struct QFObject* object);

/* Allocates a concrete struct of `size` bytes and returns it with one reference, which belongs to
   the caller. The rest of the struct is zero, so the object can already stand in the list before
   its maker fills it in. It takes `lock`, which is not recursive, so it must not be called with
   the lock held. */
static void* makeObject(enum ObjectKind kind, size_t size)
{
    struct QFObject* object = calloc(1, size);
    if (!object)
        return NULL;
    object->kind = kind;
    atomic_init(&object->references, 1);
    atomic_init(&object->ended, false);
    pthread_mutex_lock(&lock);
    object->nextMade = madeObjects;
    madeObjects = object;
    pthread_mutex_unlock(&lock);
    atomic_fetch_add(&liveObjects, 1);
    return object;
}

/* Returns its argument, so a caller can store the result directly. A retain of NULL or of an ended
   object only raises the error counter. */
static const void* retainObject(const void* reference)
{
    struct QFObject* object = (struct QFObject*)reference;
    if (!object || atomic_load(&object->ended)) {
        atomic_fetch_add(&invalidReferences, 1);
        return reference;
    }
    atomic_fetch_add(&object->references, 1);
    return reference;
}

/* Takes no lock, which lets endObject() call it for the references an object held. */
static void releaseObject(const void* reference)
{
    struct QFObject* object = (struct QFObject*)reference;
    if (!object) {
        atomic_fetch_add(&invalidReferences, 1);
        return;
    }
    /* A constant must keep its own reference, so a release that finds 1 is already one too many.
       For other objects that point is reached at 0. */
    const long lowest = object->constant ? 1 : 0;
    /* Subtracting first gives each of several racing releases its own earlier value, so only one
       of them can see 1 and end the object. A release too many is then put back and counted. */
    const long before = atomic_fetch_sub(&object->references, 1);
    if (before <= lowest) {
        atomic_fetch_add(&object->references, 1);
        atomic_fetch_add(&invalidReferences, 1);
        return;
    }
    if (before == 1)
        endObject(object);
}

/* Strings compare by content and arrays element by element, so two separately made strings with
   the same text are equal. Every other kind is equal only to itself. */
static bool equalObjects(const void* first, const void* second)
{
    if (first == second)
        return true;
    if (!first || !second)
        return false;
    const struct QFObject* a = first;
    const struct QFObject* b = second;
    if (a->kind != b->kind)
        return false;
    switch (a->kind) {
    case StringKind: {
        const struct QFString* x = first;
        const struct QFString* y = second;
        /* The bytes are compared as they stand, without normalisation: a composed "é" differs from
           "e" with a combining accent. */
        return x->byteCount == y->byteCount && memcmp(x->bytes, y->bytes, (size_t)x->byteCount) == 0;
    }
    case ArrayKind: {
        const struct QFArray* x = first;
        const struct QFArray* y = second;
        if (x->count != y->count)
            return false;
        for (CFIndex i = 0; i < x->count; ++i) {
            if (!equalObjects(x->values[i], y->values[i]))
                return false;
        }
        return true;
    }
    default:
        /* Booleans are the two constants, input sources are unique per installation, and
         * dictionaries are only ever compared by identity here. */
        return false;
    }
}

/* Strings hash by content to agree with equalObjects(): "a" gives 5381 * 33 + 97 = 177670. It
   fills the hash slot of the key callbacks, but the dictionaries here search linearly and do not
   call it. */
static CFHashCode hashObject(const void* reference)
{
    const struct QFObject* object = reference;
    if (object && object->kind == StringKind) {
        const struct QFString* string = reference;
        CFHashCode hash = 5381;
        for (CFIndex i = 0; i < string->byteCount; ++i)
            hash = hash * 33 + (unsigned char)string->bytes[i];
        return hash;
    }
    return (CFHashCode)(uintptr_t)reference;
}

/* This and the next function adapt retain and release to the callback signature, which also passes
   an allocator. */
static const void* retainCallBack(CFAllocatorRef allocator, const void* value)
{
    (void)allocator;
    return retainObject(value);
}

static void releaseCallBack(CFAllocatorRef allocator, const void* value)
{
    (void)allocator;
    releaseObject(value);
}

static Boolean equalCallBack(const void* first, const void* second)
{
    return equalObjects(first, second);
}

/* Drops the references the object held on others but frees no memory. Releasing an element may end
   that element in turn, so these calls can nest. */
static void endObject(struct QFObject* object)
{
    atomic_store(&object->ended, true);
    atomic_fetch_sub(&liveObjects, 1);
    switch (object->kind) {
    case ArrayKind: {
        struct QFArray* array = (struct QFArray*)object;
        for (CFIndex i = 0; i < array->count; ++i)
            releaseObject(array->values[i]);
        break;
    }
    case DictionaryKind: {
        struct QFDictionary* dictionary = (struct QFDictionary*)object;
        for (CFIndex i = 0; i < dictionary->count; ++i) {
            /* Without a release callback the dictionary never retained its keys, so there is
               nothing to give back. The same goes for the values. */
            if (dictionary->keyCallBacks.release)
                dictionary->keyCallBacks.release(NULL, dictionary->keys[i]);
            if (dictionary->valueCallBacks.release)
                dictionary->valueCallBacks.release(NULL, dictionary->values[i]);
        }
        break;
    }
    case InputSourceKind: {
        struct QFInputSource* source = (struct QFInputSource*)object;
        releaseObject(source->identifier);
        releaseObject(source->category);
        break;
    }
    case StringKind:
    case BooleanKind:
        break;
    }
}

/* UTF-8 */

/* Length of the well-formed UTF-8 sequence at `bytes` (at most `available` bytes), 0 when it is
 * malformed (overlong, surrogate, beyond U+10FFFF or cut short). */
static int decodeCharacter(const unsigned char* bytes, CFIndex available, uint32_t* codePoint)
{
    const unsigned char lead = bytes[0];
    int length;
    uint32_t value;
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        /* Stray continuation bytes end up here, as do 0xC0 and 0xC1, which could only start
           overlong forms, and leads above 0xF4, which lie beyond U+10FFFF. */
        return 0;
    }
    if (available < length)
        return 0;
    /* Each continuation byte adds six bits. For E2 82 AC the value goes from 2 to 0x82 and then to
       0x20AC, the euro sign. */
    for (int i = 1; i < length; ++i) {
        if ((bytes[i] & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (bytes[i] & 0x3F);
    }
    /* The lead byte alone does not rule these out: E0 80 80 is overlong, F4 90 80 80 would be
       0x110000, and ED A0 80 is the surrogate 0xD800. */
    if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF))
        || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *codePoint = value;
    return length;
}

/* A new string with a copy of `text`; none when it is not UTF-8. */
static struct QFString* makeString(const char* text)
{
    const CFIndex byteCount = (CFIndex)strlen(text);
    CFIndex length = 0;
    /* The whole text is checked before anything is allocated, and the UTF-16 length is counted on
       the way. A letter followed by one character above U+FFFF has 5 bytes and length 3. */
    for (CFIndex at = 0; at < byteCount;) {
        uint32_t codePoint;
        const int size = decodeCharacter((const unsigned char*)text + at, byteCount - at, &codePoint);
        if (size == 0)
            return NULL;
        length += codePoint > 0xFFFF ? 2 : 1;
        at += size;
    }
    char* copy = malloc((size_t)byteCount + 1);
    if (!copy)
        return NULL;
    memcpy(copy, text, (size_t)byteCount + 1);
    struct QFString* string = makeObject(StringKind, sizeof *string);
    if (!string) {
        /* No object owns the copy yet, so it has to be freed by hand. */
        free(copy);
        return NULL;
    }
    string->bytes = copy;
    string->byteCount = byteCount;
    string->length = length;
    return string;
}

/* Objects */

QF_INPUTSOURCE_API CFTypeRef CFRetain(CFTypeRef object)
{
    return retainObject(object);
}

QF_INPUTSOURCE_API void CFRelease(CFTypeRef object)
{
    releaseObject(object);
}

/* A snapshot that other threads may change at once. A constant nobody has retained reports 1, an
   ended object 0. */
QF_INPUTSOURCE_API CFIndex CFGetRetainCount(CFTypeRef object)
{
    return object ? atomic_load(&((struct QFObject*)object)->references) : 0;
}

QF_INPUTSOURCE_API Boolean CFEqual(CFTypeRef first, CFTypeRef second)
{
    return equalObjects(first, second);
}

QF_INPUTSOURCE_API const CFAllocatorRef kCFAllocatorDefault = NULL;
QF_INPUTSOURCE_API const CFBooleanRef kCFBooleanTrue = &trueBoolean;
QF_INPUTSOURCE_API const CFBooleanRef kCFBooleanFalse = &falseBoolean;

/* Strings */

QF_INPUTSOURCE_API CFIndex CFStringGetLength(CFStringRef string)
{
    return string ? string->length : 0;
}

QF_INPUTSOURCE_API Boolean CFStringGetCString(
    CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding encoding)
{
    if (!string || !buffer || bufferSize <= 0 || encoding != kCFStringEncodingUTF8)
        return false;
    /* The terminating zero needs room too: a string of 5 bytes fits a buffer of 6 but not one of
       5. In the failing case the string has at least bufferSize bytes, so the copy below stays
       inside it. */
    if (string->byteCount >= bufferSize) {
        /* What a failed call leaves is unspecified; filling the buffer without a terminating zero
         * catches a caller that prints it anyway. */
        memcpy(buffer, string->bytes, (size_t)bufferSize);
        return false;
    }
    memcpy(buffer, string->bytes, (size_t)string->byteCount + 1);
    return true;
}

/* Copies the part of the string that a range in UTF-16 units selects and returns the number of
   units converted. With no buffer it only measures, reporting the bytes needed through
   usedBufferLength. No terminating zero is written. */
QF_INPUTSOURCE_API CFIndex CFStringGetBytes(CFStringRef string, CFRange range, CFStringEncoding encoding,
    UInt8 lossByte, Boolean isExternalRepresentation, UInt8* buffer, CFIndex maxBufferLength, CFIndex* usedBufferLength)
{
    (void)lossByte;
    (void)isExternalRepresentation;
    CFIndex used = 0;
    CFIndex converted = 0;
    /* The end of the range is checked by subtraction, because location + length could overflow for
       a huge range. */
    if (string && encoding == kCFStringEncodingUTF8 && range.location >= 0 && range.length >= 0
        && range.location <= string->length - range.length) {
        const CFIndex end = range.location + range.length;
        CFIndex unit = 0;
        /* Characters differ in size, so a position in UTF-16 units can only be found by walking
           from the start. */
        for (CFIndex at = 0; at < string->byteCount && unit < end;) {
            uint32_t codePoint = 0;
            const int size
                = decodeCharacter((const unsigned char*)string->bytes + at, string->byteCount - at, &codePoint);
            if (size == 0)
                break;
            const CFIndex units = codePoint > 0xFFFF ? 2 : 1;
            if (unit >= range.location) {
                if (buffer) {
                    /* Stops before a character that does not fit whole, so the output never ends
                       inside a sequence. An "é" of two bytes with one byte of room copies nothing. */
                    if (size > maxBufferLength - used)
                        break;
                    memcpy(buffer + used, string->bytes + at, (size_t)size);
                }
                used += size;
                converted += units;
            }
            unit += units;
            at += size;
        }
    }
    if (usedBufferLength)
        *usedBufferLength = used;
    return converted;
}

/* Arrays */

QF_INPUTSOURCE_API CFIndex CFArrayGetCount(CFArrayRef array)
{
    return array ? array->count : 0;
}

QF_INPUTSOURCE_API const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index)
{
    /* An index outside the array gives NULL. A value that is found stays the array's, and a caller
       who wants to keep it longer has to retain it. */
    if (!array || index < 0 || index >= array->count)
        return NULL;
    return array->values[index];
}

QF_INPUTSOURCE_API Boolean CFArrayContainsValue(CFArrayRef array, CFRange range, const void* value)
{
    /* The range must lie wholly inside the array. An empty range is valid and contains nothing. */
    if (!array || range.location < 0 || range.length < 0 || range.location > array->count - range.length)
        return false;
    for (CFIndex i = range.location; i < range.location + range.length; ++i) {
        if (equalObjects(array->values[i], value))
            return true;
    }
    return false;
}

/* Dictionaries */

QF_INPUTSOURCE_API const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks
    = {0, retainCallBack, releaseCallBack, NULL, equalCallBack, hashObject};
/* The slots are version, retain, release, description and equality; no description callback is
   provided. */
QF_INPUTSOURCE_API const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks
    = {0, retainCallBack, releaseCallBack, NULL, equalCallBack};

/* Without an equality callback, keys are the same only if their pointers are. */
static bool keysEqual(const struct QFDictionary* dictionary, const void* first, const void* second)
{
    if (dictionary->keyCallBacks.equal)
        return dictionary->keyCallBacks.equal(first, second);
    return first == second;
}

static CFIndex indexOfKey(const struct QFDictionary* dictionary, const void* key)
{
    for (CFIndex i = 0; i < dictionary->count; ++i) {
        if (keysEqual(dictionary, dictionary->keys[i], key))
            return i;
    }
    return -1;
}

/* The new dictionary belongs to the caller, who has to release it. It retains keys and values
   through the callbacks, so the arrays passed in are not needed afterwards. */
QF_INPUTSOURCE_API CFDictionaryRef CFDictionaryCreate(CFAllocatorRef allocator, const void** keys, const void** values,
    CFIndex count, const CFDictionaryKeyCallBacks* keyCallBacks, const CFDictionaryValueCallBacks* valueCallBacks)
{
    (void)allocator;
    if (count < 0 || (count > 0 && (!keys || !values)))
        return NULL;
    /* calloc() may return NULL for zero elements, which would look like a failed allocation, so an
       empty dictionary still gets one slot. */
    const size_t slots = count > 0 ? (size_t)count : 1;
    const void** storedKeys = calloc(slots, sizeof *storedKeys);
    const void** storedValues = calloc(slots, sizeof *storedValues);
    struct QFDictionary* dictionary
        = storedKeys && storedValues ? makeObject(DictionaryKind, sizeof *dictionary) : NULL;
    if (!dictionary) {
        /* free() accepts NULL, so this serves whichever of the three allocations failed. */
        free(storedKeys);
        free(storedValues);
        return NULL;
    }
    dictionary->keys = storedKeys;
    dictionary->values = storedValues;
    /* The callbacks have to be in place before the loop, which retains and compares through the
       dictionary's own copies. A table not given leaves the zeroed slots. */
    if (keyCallBacks)
        dictionary->keyCallBacks = *keyCallBacks;
    if (valueCallBacks)
        dictionary->valueCallBacks = *valueCallBacks;
    for (CFIndex i = 0; i < count; ++i) {
        /* The new value is retained before an old one is released, so a repeated key with the same
           value object cannot end it in between. */
        const void* value = values[i];
        if (dictionary->valueCallBacks.retain)
            value = dictionary->valueCallBacks.retain(NULL, value);
        const CFIndex existing = indexOfKey(dictionary, keys[i]);
        if (existing >= 0) {
            /* A repeated key keeps its first key object and takes the later value. */
            if (dictionary->valueCallBacks.release)
                dictionary->valueCallBacks.release(NULL, dictionary->values[existing]);
            dictionary->values[existing] = value;
            continue;
        }
        const void* key = keys[i];
        if (dictionary->keyCallBacks.retain)
            key = dictionary->keyCallBacks.retain(NULL, key);
        /* `count` advances only for a new key, so the slots in use stay contiguous. Keys A, B, A
           with values 1, 2, 3 give a count of 2, with A leading to 3. */
        dictionary->keys[dictionary->count] = key;
        dictionary->values[dictionary->count] = value;
        ++dictionary->count;
    }
    return dictionary;
}

QF_INPUTSOURCE_API CFIndex CFDictionaryGetCount(CFDictionaryRef dictionary)
{
    return dictionary ? dictionary->count : 0;
}

/* The value is borrowed from the dictionary. NULL stands both for a missing key and for a key
   stored with a NULL value. */
QF_INPUTSOURCE_API const void* CFDictionaryGetValue(CFDictionaryRef dictionary, const void* key)
{
    if (!dictionary)
        return NULL;
    const CFIndex index = indexOfKey(dictionary, key);
    return index >= 0 ? dictionary->values[index] : NULL;
}

/* Text input sources */

QF_INPUTSOURCE_API const CFStringRef kTISPropertyInputSourceCategory = &categoryKey;
QF_INPUTSOURCE_API const CFStringRef kTISPropertyInputSourceIsSelectCapable = &selectCapableKey;
QF_INPUTSOURCE_API const CFStringRef kTISPropertyInputSourceIsEnabled = &enabledKey;
QF_INPUTSOURCE_API const CFStringRef kTISPropertyInputSourceID = &identifierKey;
QF_INPUTSOURCE_API const CFStringRef kTISCategoryKeyboardInputSource = &keyboardCategory;
QF_INPUTSOURCE_API const CFStringRef kTISCategoryPaletteInputSource = &paletteCategory;
QF_INPUTSOURCE_API const CFStringRef kTISCategoryInkInputSource = &inkCategory;

/* Call with `lock` held (the enabled flag may change under it). */
static const void* sourceProperty(const struct QFInputSource* source, const void* key)
{
    /* Keys are compared by content, so a string made elsewhere with the same text finds the
       property too. The result is borrowed. */
    if (equalObjects(key, &identifierKey))
        return source->identifier;
    if (equalObjects(key, &categoryKey))
        return source->category;
    if (equalObjects(key, &selectCapableKey))
        return source->selectCapable ? &trueBoolean : &falseBoolean;
    if (equalObjects(key, &enabledKey))
        return source->enabled ? &trueBoolean : &falseBoolean;
    return NULL;
}

/* Every listed property has to match, and a key that sources do not have rejects the source. No
   dictionary, or an empty one, accepts all. Call with `lock` held, as sourceProperty() requires. */
static bool sourceMatches(const struct QFInputSource* source, const struct QFDictionary* properties)
{
    if (!properties)
        return true;
    for (CFIndex i = 0; i < properties->count; ++i) {
        const void* value = sourceProperty(source, properties->keys[i]);
        if (!value || !equalObjects(value, properties->values[i]))
            return false;
    }
    return true;
}

/* Takes the address of the setting because the setting itself may only be read under the lock. The
   retain happens under it as well, so the source cannot be reset between the two. The caller owns
   the returned reference. */
static TISInputSourceRef copySetting(struct QFInputSource* const* setting)
{
    pthread_mutex_lock(&lock);
    struct QFInputSource* source = *setting;
    if (source)
        retainObject(source);
    pthread_mutex_unlock(&lock);
    return source;
}

QF_INPUTSOURCE_API TISInputSourceRef TISCopyCurrentKeyboardInputSource(void)
{
    return copySetting(&currentSource);
}

QF_INPUTSOURCE_API TISInputSourceRef TISCopyCurrentKeyboardLayoutInputSource(void)
{
    return copySetting(&currentLayoutSource);
}

QF_INPUTSOURCE_API CFArrayRef TISCreateInputSourceList(CFDictionaryRef properties, Boolean includeAllInstalled)
{
    pthread_mutex_lock(&lock);
    if (listFails) {
        pthread_mutex_unlock(&lock);
        return NULL;
    }
    /* Room for every installed source, so the filter below cannot run past the end. One slot is
       the minimum, so that NULL always means a failed allocation. */
    const void** values = calloc(installedCount > 0 ? (size_t)installedCount : 1, sizeof *values);
    CFIndex count = 0;
    if (values) {
        for (CFIndex i = 0; i < installedCount; ++i) {
            struct QFInputSource* source = installed[i];
            if ((includeAllInstalled || source->enabled) && sourceMatches(source, properties))
                values[count++] = retainObject(source);
        }
    }
    pthread_mutex_unlock(&lock);
    if (!values)
        return NULL;
    /* The lock has to be released by now, since makeObject() takes it. The sources collected above
       are safe from ending meanwhile through the references taken on them. */
    struct QFArray* array = makeObject(ArrayKind, sizeof *array);
    if (!array) {
        /* No array took over the references, so they are given back one by one. */
        for (CFIndex i = 0; i < count; ++i)
            releaseObject(values[i]);
        free(values);
        return NULL;
    }
    /* The references pass to the array here, and endObject() releases them with it. */
    array->count = count;
    array->values = values;
    return array;
}

/* The result belongs to the source or is a constant. The caller must not release it, and has to
   retain it to use it after the source has ended. */
QF_INPUTSOURCE_API void* TISGetInputSourceProperty(TISInputSourceRef source, CFStringRef propertyKey)
{
    if (!source || !propertyKey)
        return NULL;
    pthread_mutex_lock(&lock);
    const void* value = sourceProperty(source, propertyKey);
    pthread_mutex_unlock(&lock);
    return (void*)value;
}

/* Test controls */

static bool isInstalled(const struct QFInputSource* source)
{
    /* Call with `lock` held. Only addresses are compared and `source` is never read, so a pointer
       to something else is simply not found. */
    for (CFIndex i = 0; i < installedCount; ++i) {
        if (installed[i] == source)
            return true;
    }
    return false;
}

QF_INPUTSOURCE_API TISInputSourceRef QFTestingInstallInputSource(
    const char* identifier, CFStringRef category, Boolean selectCapable)
{
    if (!identifier || !category)
        return NULL;
    struct QFString* identifierString = makeString(identifier);
    if (!identifierString)
        return NULL;
    struct QFInputSource* source = makeObject(InputSourceKind, sizeof *source);
    if (!source) {
        releaseObject(identifierString);
        return NULL;
    }
    /* The source takes over the reference from makeString(), while the category is the caller's
       and needs a retain. From here on, releasing the source gives both back. */
    source->identifier = identifierString;
    source->category = retainObject(category);
    source->selectCapable = selectCapable;

    pthread_mutex_lock(&lock);
    if (installedCount == installedCapacity) {
        /* The capacity doubles when full: 8, 16, 32 and so on. */
        const CFIndex capacity = installedCapacity > 0 ? installedCapacity * 2 : 8;
        /* The result goes into a separate variable, because a failed realloc() leaves the old
           array valid and still in use. */
        struct QFInputSource** grown = realloc(installed, (size_t)capacity * sizeof *grown);
        if (!grown) {
            pthread_mutex_unlock(&lock);
            releaseObject(source);
            return NULL;
        }
        installed = grown;
        installedCapacity = capacity;
    }
    /* The list takes over the reference from makeObject(). The pointer returned below is only
       borrowed. */
    installed[installedCount++] = source;
    pthread_mutex_unlock(&lock);
    return source;
}

QF_INPUTSOURCE_API void QFTestingSetEnabledInputSources(const TISInputSourceRef* sources, CFIndex count)
{
    pthread_mutex_lock(&lock);
    /* Each source starts as disabled and is enabled again if it is listed, so a count of 0
       disables all. Listed sources that are not installed have no effect. */
    for (CFIndex i = 0; i < installedCount; ++i) {
        installed[i]->enabled = false;
        for (CFIndex j = 0; j < count; ++j) {
            if (sources[j] == installed[i])
                installed[i]->enabled = true;
        }
    }
    pthread_mutex_unlock(&lock);
}

/* NULL clears the setting. A source that is not installed leaves the setting as it was and gives
   false. */
static Boolean setSetting(struct QFInputSource** setting, TISInputSourceRef source)
{
    pthread_mutex_lock(&lock);
    const bool known = !source || isInstalled(source);
    if (known)
        *setting = source;
    pthread_mutex_unlock(&lock);
    return known;
}

QF_INPUTSOURCE_API Boolean QFTestingSetCurrentKeyboardInputSource(TISInputSourceRef source)
{
    return setSetting(&currentSource, source);
}

QF_INPUTSOURCE_API Boolean QFTestingSetCurrentKeyboardLayoutInputSource(TISInputSourceRef source)
{
    return setSetting(&currentLayoutSource, source);
}

QF_INPUTSOURCE_API void QFTestingSetInputSourceListFails(Boolean fails)
{
    pthread_mutex_lock(&lock);
    listFails = fails;
    pthread_mutex_unlock(&lock);
}

QF_INPUTSOURCE_API CFIndex QFTestingLiveObjectCount(void)
{
    return atomic_load(&liveObjects);
}

/* The 9 constants each hold a reference of their own, so an untouched library answers 9. The
   counts are read one after another, so the sum is exact only while no other thread retains or
   releases. */
QF_INPUTSOURCE_API CFIndex QFTestingReferenceCount(void)
{
    CFIndex total = 0;
    for (size_t i = 0; i < sizeof constants / sizeof constants[0]; ++i)
        total += atomic_load(&constants[i]->references);
    pthread_mutex_lock(&lock);
    for (struct QFObject* object = madeObjects; object; object = object->nextMade)
        total += atomic_load(&object->references);
    pthread_mutex_unlock(&lock);
    return total;
}

QF_INPUTSOURCE_API CFIndex QFTestingInvalidReferenceCount(void)
{
    return atomic_load(&invalidReferences);
}

/* Frees only the memory that belongs to this object alone. The objects it refers to are either
   constants or on the list of made objects themselves, where each gets its own turn. */
static void freeObject(struct QFObject* object)
{
    switch (object->kind) {
    case StringKind:
        free((char*)((struct QFString*)object)->bytes);
        break;
    case ArrayKind:
        free(((struct QFArray*)object)->values);
        break;
    case DictionaryKind:
        free(((struct QFDictionary*)object)->keys);
        free(((struct QFDictionary*)object)->values);
        break;
    case BooleanKind:
    case InputSourceKind:
        break;
    }
    free(object);
}

/* Afterwards every pointer handed out earlier is invalid, except those to constants, so no other
   thread may still be using the library's objects. */
QF_INPUTSOURCE_API void QFTestingReset(void)
{
    pthread_mutex_lock(&lock);
    /* The list is detached under the lock and freed after it, when no shared variable leads to
       these objects any more. */
    struct QFObject* object = madeObjects;
    madeObjects = NULL;
    free(installed);
    installed = NULL;
    installedCount = 0;
    installedCapacity = 0;
    currentSource = NULL;
    currentLayoutSource = NULL;
    listFails = false;
    /* Constants are not on the list of made objects, so their counts are set back here to the one
       reference each holds. */
    for (size_t i = 0; i < sizeof constants / sizeof constants[0]; ++i)
        atomic_store(&constants[i]->references, 1);
    atomic_store(&liveObjects, 0);
    atomic_store(&invalidReferences, 0);
    pthread_mutex_unlock(&lock);
    while (object) {
        /* The link has to be read before the object that contains it is freed. */
        struct QFObject* next = object->nextMade;
        freeObject(object);
        object = next;
    }
}
