/* What every fake Windows program of the tests shares.
 *
 * Each program, started as C:\...\name.exe, keeps its records beside itself:
 *   name.exe.runs.txt  one line per start: the full command line (UTF-8), appended
 *   name.exe.env.txt   the environment of the latest start, one NAME=VALUE per line
 *   name.exe.cwd.txt   the working folder of the latest start
 * and takes its behaviour from an optional file name.exe.fake.ini beside it: one key=value per
 * line; unknown keys and lines without "=" are ignored.
 */
#ifndef QUILLFERN_FAKE_COMMON_H
#define QUILLFERN_FAKE_COMMON_H

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#define FAKE_PATH 4096

static wchar_t fake_self[FAKE_PATH];

/* Full path of this program. */
static inline const wchar_t* fake_self_path(void)
{
    if (!fake_self[0])
        GetModuleFileNameW(NULL, fake_self, FAKE_PATH);
    return fake_self;
}

/* Folder of this program, without the trailing backslash. */
static inline void fake_self_folder(wchar_t* out)
{
    wcscpy(out, fake_self_path());
    wchar_t* slash = wcsrchr(out, L'\\');
    if (slash)
        *slash = 0;
}

/* <own path><suffix>, e.g. fake_beside(L".runs.txt", buf). */
static inline void fake_beside(const wchar_t* suffix, wchar_t* out)
{
    swprintf(out, FAKE_PATH, L"%ls%ls", fake_self_path(), suffix);
}

static inline void fake_write_utf8(HANDLE file, const wchar_t* text)
{
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, NULL, 0, NULL, NULL);
    if (bytes <= 1)
        return;
    char* buffer = (char*)malloc((size_t)bytes);
    WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, bytes, NULL, NULL);
    DWORD written = 0;
    WriteFile(file, buffer, (DWORD)(bytes - 1), &written, NULL);
    free(buffer);
}

/* Appends `text` and a line feed to the file at `path` (created when missing). */
static inline void fake_append_line(const wchar_t* path, const wchar_t* text)
{
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return;
    fake_write_utf8(file, text);
    fake_write_utf8(file, L"\n");
    CloseHandle(file);
}

/* Replaces the file at `path` with `text`. */
static inline void fake_write_file(const wchar_t* path, const wchar_t* text)
{
    HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, NULL, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return;
    fake_write_utf8(file, text);
    CloseHandle(file);
}

/* Records this start: command line, environment and working folder. */
static inline void fake_record_start(void)
{
    wchar_t path[FAKE_PATH];
    fake_beside(L".runs.txt", path);
    fake_append_line(path, GetCommandLineW());

    wchar_t* block = GetEnvironmentStringsW();
    if (block) {
        size_t total = 1;
        for (const wchar_t* p = block; *p; p += wcslen(p) + 1)
            total += wcslen(p) + 1;
        wchar_t* text = (wchar_t*)calloc(total, sizeof(wchar_t));
        for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
            if (p[0] == L'=') /* per-drive current folders, not variables */
                continue;
            wcscat(text, p);
            wcscat(text, L"\n");
        }
        fake_beside(L".env.txt", path);
        fake_write_file(path, text);
        free(text);
        FreeEnvironmentStringsW(block);
    }

    wchar_t cwd[FAKE_PATH];
    if (GetCurrentDirectoryW(FAKE_PATH, cwd)) {
        fake_beside(L".cwd.txt", path);
        fake_write_file(path, cwd);
    }
}

/* Value of `key` in name.exe.fake.ini, or `fallback`. `out` holds FAKE_PATH characters. */
static inline int fake_setting(const wchar_t* key, wchar_t* out, const wchar_t* fallback)
{
    wchar_t path[FAKE_PATH];
    fake_beside(L".fake.ini", path);
    if (fallback)
        wcscpy(out, fallback);
    else
        out[0] = 0;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    char bytes[16384];
    DWORD read = 0;
    ReadFile(file, bytes, sizeof(bytes) - 1, &read, NULL);
    CloseHandle(file);
    bytes[read] = 0;
    wchar_t text[16384];
    int length = MultiByteToWideChar(CP_UTF8, 0, bytes, (int)read, text, 16383);
    text[length] = 0;

    size_t keyLength = wcslen(key);
    int found = 0;
    for (wchar_t* line = text; line && *line;) {
        wchar_t* next = wcspbrk(line, L"\r\n");
        if (next)
            *next++ = 0;
        if (wcsncmp(line, key, keyLength) == 0 && line[keyLength] == L'=') {
            wcsncpy(out, line + keyLength + 1, FAKE_PATH - 1);
            out[FAKE_PATH - 1] = 0;
            found = 1;
        }
        while (next && (*next == L'\r' || *next == L'\n'))
            ++next;
        line = next;
    }
    return found;
}

static inline long fake_setting_number(const wchar_t* key, long fallback)
{
    wchar_t value[FAKE_PATH];
    if (!fake_setting(key, value, NULL) || !value[0])
        return fallback;
    return wcstol(value, NULL, 10);
}

/* The arguments after the program name, split the Windows way. */
static inline wchar_t** fake_arguments(int* count)
{
    return CommandLineToArgvW(GetCommandLineW(), count);
}

/* Value of a "-name value" pair or of "--name=value" / "-name=value" among the arguments. */
static inline const wchar_t* fake_argument_value(wchar_t** argv, int argc, const wchar_t* name)
{
    size_t length = wcslen(name);
    for (int i = 1; i < argc; ++i) {
        if (wcscmp(argv[i], name) == 0 && i + 1 < argc)
            return argv[i + 1];
        if (wcsncmp(argv[i], name, length) == 0 && argv[i][length] == L'=')
            return argv[i] + length + 1;
    }
    return NULL;
}

static inline int fake_has_argument(wchar_t** argv, int argc, const wchar_t* name)
{
    for (int i = 1; i < argc; ++i) {
        if (_wcsicmp(argv[i], name) == 0)
            return 1;
    }
    return 0;
}

/* "[YYYY-MM-DD HH:MM:SS] " as Steam starts its log lines. */
static inline void fake_timestamp(wchar_t* out, size_t size)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    swprintf(out, size, L"[%04u-%02u-%02u %02u:%02u:%02u] ", now.wYear, now.wMonth, now.wDay, now.wHour,
             now.wMinute, now.wSecond);
}

/* Appends a time-stamped line to a log. */
static inline void fake_log(const wchar_t* path, const wchar_t* text)
{
    wchar_t line[FAKE_PATH];
    wchar_t stamp[64];
    fake_timestamp(stamp, 64);
    swprintf(line, FAKE_PATH, L"%ls%ls", stamp, text);
    fake_append_line(path, line);
}

/* Creates a folder and every missing folder above it. */
static inline void fake_make_folders(const wchar_t* path)
{
    wchar_t partial[FAKE_PATH];
    wcsncpy(partial, path, FAKE_PATH - 1);
    partial[FAKE_PATH - 1] = 0;
    for (wchar_t* p = partial + 3; *p; ++p) {
        if (*p == L'\\') {
            *p = 0;
            CreateDirectoryW(partial, NULL);
            *p = L'\\';
        }
    }
    CreateDirectoryW(partial, NULL);
}

static inline LRESULT CALLBACK fake_window_procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

/* Opens and shows a plain top-level window of the given client size; closing it ends the message
 * loop (WM_QUIT). */
static inline HWND fake_open_window(const wchar_t* className, const wchar_t* title, int width, int height,
                             WNDPROC procedure)
{
    WNDCLASSW windowClass;
    memset(&windowClass, 0, sizeof(windowClass));
    windowClass.lpfnWndProc = procedure ? procedure : fake_window_procedure;
    windowClass.hInstance = GetModuleHandleW(NULL);
    windowClass.hCursor = LoadCursorW(NULL, (LPCWSTR)IDC_ARROW);
    windowClass.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    windowClass.lpszClassName = className;
    RegisterClassW(&windowClass);
    RECT frame = {0, 0, width, height};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window = CreateWindowExW(0, className, title, WS_OVERLAPPEDWINDOW, 40, 40, frame.right - frame.left,
                                  frame.bottom - frame.top, NULL, NULL, windowClass.hInstance, NULL);
    if (window) {
        ShowWindow(window, SW_SHOWNORMAL);
        UpdateWindow(window);
    }
    return window;
}

/* Handles window messages until WM_QUIT, until `event` is set, or until `milliseconds` have passed
 * (INFINITE: no limit). Returns 1 for WM_QUIT, 2 for the event, 0 for the time limit. */
static inline int fake_pump(HANDLE event, DWORD milliseconds)
{
    ULONGLONG deadline = GetTickCount64() + milliseconds;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, NULL, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT)
                return 1;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        DWORD wait = INFINITE;
        if (milliseconds != INFINITE) {
            ULONGLONG now = GetTickCount64();
            if (now >= deadline)
                return 0;
            wait = (DWORD)(deadline - now);
        }
        DWORD result = MsgWaitForMultipleObjects(event ? 1 : 0, event ? &event : NULL, FALSE, wait, QS_ALLINPUT);
        if (event && result == WAIT_OBJECT_0)
            return 2;
    }
}

#endif
