/*
 * Controls of the stand-in input-source library for tests: which sources are installed and
 * enabled, which one is current, and how many objects and references are alive.
 *
 * The library starts with no source installed and none current, so in a process that nobody
 * steers every answer is "none" and every list is empty.
 */
#ifndef QUILLFERN_INPUTSOURCETESTING_H
#define QUILLFERN_INPUTSOURCETESTING_H

#include "InputSources.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Installs a disabled source with the given identifier (UTF-8) and category (one of the
 * kTISCategory… strings). The library holds it until QFTestingReset; the caller borrows it. None
 * when the identifier is not UTF-8. Sources are listed in installation order. */
QF_INPUTSOURCE_API TISInputSourceRef QFTestingInstallInputSource(
    const char* identifier, CFStringRef category, Boolean selectCapable);
/* Enables exactly the given installed sources and disables all others. */
QF_INPUTSOURCE_API void QFTestingSetEnabledInputSources(const TISInputSourceRef* sources, CFIndex count);
/* Sets what the current-source calls answer; none for no source. False when the source is not
 * installed. */
QF_INPUTSOURCE_API Boolean QFTestingSetCurrentKeyboardInputSource(TISInputSourceRef source);
QF_INPUTSOURCE_API Boolean QFTestingSetCurrentKeyboardLayoutInputSource(TISInputSourceRef source);
/* While set, TISCreateInputSourceList answers none, as when the list cannot be made. */
QF_INPUTSOURCE_API void QFTestingSetInputSourceListFails(Boolean fails);

/* Objects made by the library that have not ended. */
QF_INPUTSOURCE_API CFIndex QFTestingLiveObjectCount(void);
/* All references held, over every object including the constants. A call that follows the
 * ownership rules leaves this number as it found it once the caller released its result. */
QF_INPUTSOURCE_API CFIndex QFTestingReferenceCount(void);
/* Retains and releases of objects that had no reference left, and releases of none. Ended objects
 * stay allocated until QFTestingReset, so such a call is counted instead of touching freed memory. */
QF_INPUTSOURCE_API CFIndex QFTestingInvalidReferenceCount(void);

/* Frees every object, uninstalls every source and clears all settings and counters. */
QF_INPUTSOURCE_API void QFTestingReset(void);

#ifdef __cplusplus
}
#endif

#endif
