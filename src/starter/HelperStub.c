// helperstub.exe stands in the place of Steam's web helper: it starts Steam's own helper, kept
// beside it as steamwebhelper-real.exe, with the command line it was given, adds the in-process
// GPU switches for the browser's main process, and ends with the helper's exit code.
//
// It is built without the C runtime: its own entry point calls wWinMain and ends the process with
// the result, so the finished file imports KERNEL32 and nothing else, and nothing but this file
// runs before the helper starts.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "StarterCommandLine.h"

// The app recognises an installed starter by this text in the first 512 KiB of the file. No code
// reads it; `used` and the external name keep it in the finished file.
extern const char kQuillfernMarker[];
__attribute__((used)) const char kQuillfernMarker[] = "QUILLFERN_WEBHELPER_STARTER_V3";

_Static_assert(sizeof(WCHAR) == sizeof(StarterChar), "the text rules work on WCHAR units");
_Static_assert(sizeof(STARTUPINFOW) == 104, "the start-up record has its x86-64 size");

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR arguments, int show)
{
    (void)instance;
    (void)previous;
    (void)arguments;
    (void)show;

    WCHAR ownPath[STARTER_PATH_CAPACITY];
    DWORD ownLength = GetModuleFileNameW(NULL, ownPath, STARTER_PATH_CAPACITY);
    // A path that fills the whole buffer was cut short; its folder would be the wrong one.
    if (ownLength == 0 || ownLength >= STARTER_PATH_CAPACITY)
        return 1;

    WCHAR realPath[STARTER_PATH_CAPACITY];
    if (!starterRealHelperPath(ownPath, realPath, STARTER_PATH_CAPACITY))
        return 1;
    if (GetFileAttributesW(realPath) == INVALID_FILE_ATTRIBUTES)
        return 1;

    const WCHAR* commandLine = GetCommandLineW();
    size_t capacity = starterCommandLineCapacity(realPath, commandLine);
    HANDLE heap = GetProcessHeap();
    WCHAR* helperCommandLine = HeapAlloc(heap, 0, capacity * sizeof(WCHAR));
    if (!helperCommandLine)
        return 1;
    if (!starterWriteCommandLine(helperCommandLine, capacity, realPath, commandLine)) {
        HeapFree(heap, 0, helperCommandLine);
        return 1;
    }

    STARTUPINFOW startup;
    SecureZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION helper;
    // Handles are inherited: Steam hands its helper the pipes it talks over.
    BOOL started = CreateProcessW(realPath, helperCommandLine, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &helper);
    HeapFree(heap, 0, helperCommandLine);
    if (!started)
        return 1;

    // A failed wait or an unreadable exit code would otherwise come back as "still active" (259)
    // or as success; both are the starter's own failure.
    DWORD exitCode = 0;
    int result = 1;
    if (WaitForSingleObject(helper.hProcess, INFINITE) == WAIT_OBJECT_0
        && GetExitCodeProcess(helper.hProcess, &exitCode))
        result = (int)exitCode;

    CloseHandle(helper.hThread);
    CloseHandle(helper.hProcess);
    return result;
}

extern IMAGE_DOS_HEADER __ImageBase;

// The process's entry point, in place of the C runtime's start-up code. The argument text is not
// used by wWinMain, which reads the whole command line itself.
void wWinMainCRTStartup(void)
{
    static WCHAR noArguments[1];
    ExitProcess((UINT)wWinMain((HINSTANCE)&__ImageBase, NULL, noArguments, SW_SHOWDEFAULT));
}
