// Stands in for Steam's real web helper in the starter's tests. Beside itself it writes
// "commandline.txt" (its whole command line as UTF-16LE, exactly as the system reports it) and
// "inherited.txt" through the file handle whose value the launcher put into
// QUILLFERN_TEST_INHERITED_HANDLE, which only works when the handle was inherited. It ends with
// the number behind "--exit-code=" in its command line, or 0.

#define WIN32_LEAN_AND_MEAN
#include <wchar.h>
#include <windows.h>

static void ownFolder(wchar_t* folder, DWORD capacity)
{
    DWORD length = GetModuleFileNameW(NULL, folder, capacity);
    if (length == 0 || length >= capacity) {
        folder[0] = 0;
        return;
    }
    wchar_t* slash = wcsrchr(folder, L'\\');
    if (slash)
        *slash = 0;
}

static void writeBeside(const wchar_t* folder, const wchar_t* name, const void* bytes, DWORD size)
{
    wchar_t path[32768];
    if (_snwprintf(path, 32768, L"%ls\\%ls", folder, name) < 0)
        return;
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, bytes, size, &written, NULL);
    CloseHandle(file);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR arguments, int show)
{
    (void)instance;
    (void)previous;
    (void)arguments;
    (void)show;

    const wchar_t* commandLine = GetCommandLineW();
    static wchar_t folder[32768];
    ownFolder(folder, 32768);
    writeBeside(folder, L"commandline.txt", commandLine, (DWORD)(wcslen(commandLine) * sizeof(wchar_t)));

    wchar_t value[64];
    DWORD length = GetEnvironmentVariableW(L"QUILLFERN_TEST_INHERITED_HANDLE", value, 64);
    if (length > 0 && length < 64) {
        HANDLE inherited = (HANDLE)(ULONG_PTR)wcstoull(value, NULL, 16);
        static const char text[] = "written through the inherited handle";
        DWORD written = 0;
        WriteFile(inherited, text, sizeof text - 1, &written, NULL);
    }

    const wchar_t* exitSwitch = wcsstr(commandLine, L"--exit-code=");
    if (!exitSwitch)
        return 0;
    return (int)(DWORD)wcstoul(exitSwitch + wcslen(L"--exit-code="), NULL, 10);
}
