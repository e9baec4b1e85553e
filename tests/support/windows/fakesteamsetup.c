/* Steam's installer (SteamSetup.exe). With /S it lays down the fake client under
 * C:\Program Files (x86)\Steam: steam.exe, bin\cef\cef.win64\steamwebhelper.exe,
 * package\steam_client_win32.installed and an empty logs folder, and exits with 0. Without /S it
 * installs nothing and exits with 1: only the silent installation is faked.
 *
 * Behaviour from <name>.exe.fake.ini beside it:
 *   exit=<code>      a code other than 0: install nothing and exit with it
 *   install=0        install nothing, exit with 0
 *   stay=<seconds>   wait this long first
 */
#include "FakeCommon.h"

#define RESOURCE_STEAM 101
#define RESOURCE_WEBHELPER 102

static int extract(int resource, const wchar_t* path)
{
    HRSRC found = FindResourceW(NULL, MAKEINTRESOURCEW(resource), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!found)
        return 0;
    HGLOBAL loaded = LoadResource(NULL, found);
    DWORD size = SizeofResource(NULL, found);
    const void* bytes = LockResource(loaded);
    if (!bytes)
        return 0;
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes, size, &written, NULL) && written == size;
    CloseHandle(file);
    return ok;
}

int main(void)
{
    fake_record_start();
    wchar_t value[FAKE_PATH];
    if (fake_setting(L"stay", value, NULL)) {
        double stay = wcstod(value, NULL);
        if (stay > 0)
            Sleep((DWORD)(stay * 1000.0));
    }
    int argc = 0;
    wchar_t** argv = fake_arguments(&argc);
    if (!fake_has_argument(argv, argc, L"/S"))
        return 1;
    long code = fake_setting_number(L"exit", 0);
    if (code != 0)
        return (int)code;
    if (!fake_setting_number(L"install", 1))
        return 0;

    const wchar_t* steam = L"C:\\Program Files (x86)\\Steam";
    wchar_t path[FAKE_PATH];
    swprintf(path, FAKE_PATH, L"%ls\\bin\\cef\\cef.win64", steam);
    fake_make_folders(path);
    swprintf(path, FAKE_PATH, L"%ls\\package", steam);
    fake_make_folders(path);
    swprintf(path, FAKE_PATH, L"%ls\\logs", steam);
    fake_make_folders(path);

    swprintf(path, FAKE_PATH, L"%ls\\bin\\cef\\cef.win64\\steamwebhelper.exe", steam);
    if (!extract(RESOURCE_WEBHELPER, path))
        return 3;
    swprintf(path, FAKE_PATH, L"%ls\\package\\steam_client_win32.installed", steam);
    fake_write_file(path, L"1700000000\n");
    /* The client last, as the real installer does: its presence means "installed". */
    swprintf(path, FAKE_PATH, L"%ls\\steam.exe", steam);
    if (!extract(RESOURCE_STEAM, path))
        return 3;
    return 0;
}
