/* A runtime installer as games bring them along (vcredist) or as the .NET Framework set-up runs
 * them: records its arguments and the Windows version it sees, does what its settings ask and exits
 * with a chosen code.
 *
 * Records beside it, besides those of every fake program:
 *   <name>.exe.winver.txt  the Windows version of the latest start, "major.minor" (e.g. "6.1")
 *
 * Behaviour from <name>.exe.fake.ini beside it:
 *   exit=<code>            exit code (default 0)
 *   stay=<seconds>         run this long before exiting (default 0)
 *   mscoree=1              put a copy of itself in place of C:\windows\system32\mscoree.dll, as
 *                          .NET Framework 4.0 puts Windows' own DLL there
 *   dotnet_release=<n>     write the DWORD "Release" = n under HKLM\SOFTWARE\Microsoft\NET Framework
 *                          Setup\NDP\v4\Full (64-bit view), as .NET Framework 4.8 does
 */
#include "FakeCommon.h"

typedef LONG(WINAPI* RtlGetVersionFunction)(OSVERSIONINFOW*);

static void record_windows_version(void)
{
    OSVERSIONINFOW version;
    memset(&version, 0, sizeof(version));
    version.dwOSVersionInfoSize = sizeof(version);
    /* ntdll's answer is the configured version itself, whatever the program's manifest says. */
    RtlGetVersionFunction get = (RtlGetVersionFunction)(void*)GetProcAddress(GetModuleHandleW(L"ntdll.dll"),
                                                                           "RtlGetVersion");
    if (!get || get(&version) != 0)
        return;
    wchar_t text[64];
    swprintf(text, 64, L"%lu.%lu", version.dwMajorVersion, version.dwMinorVersion);
    wchar_t path[FAKE_PATH];
    fake_beside(L".winver.txt", path);
    fake_write_file(path, text);
}

static int place_mscoree(void)
{
    wchar_t system[FAKE_PATH];
    if (!GetSystemDirectoryW(system, FAKE_PATH))
        return 0;
    wchar_t target[FAKE_PATH];
    swprintf(target, FAKE_PATH, L"%ls\\mscoree.dll", system);
    return CopyFileW(fake_self_path(), target, FALSE) != 0;
}

static int write_release(DWORD release)
{
    HKEY key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full", 0, NULL, 0,
                        KEY_SET_VALUE | KEY_WOW64_64KEY, NULL, &key, NULL)
        != ERROR_SUCCESS)
        return 0;
    LONG result = RegSetValueExW(key, L"Release", 0, REG_DWORD, (const BYTE*)&release, sizeof(release));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

int main(void)
{
    fake_record_start();
    record_windows_version();
    wchar_t value[FAKE_PATH];
    if (fake_setting(L"stay", value, NULL)) {
        double stay = wcstod(value, NULL);
        if (stay > 0)
            Sleep((DWORD)(stay * 1000.0));
    }
    if (fake_setting_number(L"mscoree", 0) && !place_mscoree())
        fwprintf(stderr, L"fakeredist: mscoree.dll could not be replaced\n");
    long release = fake_setting_number(L"dotnet_release", 0);
    if (release > 0 && !write_release((DWORD)release))
        fwprintf(stderr, L"fakeredist: Release could not be written\n");
    return (int)fake_setting_number(L"exit", 0);
}
