/* The Windows Steam client as far as the app sees it, installed as
 * C:\Program Files (x86)\Steam\steam.exe (S below).
 *
 * A start while no client runs in the prefix:
 *   - appends its start to S\logs\bootstrap_log.txt ("Checking for available updates...", progress
 *     lines for update= seconds, then "Update complete, launching Steam...");
 *   - starts S\bin\cef\cef.win64\steamwebhelper.exe, when present, with Steam's usual flags
 *     (among them -nocrashdialog and -steampid=<pid>), and starts it again half a second after it
 *     ended, as long as the client runs (as Steam does with a helper that crashed or was ended);
 *   - shows a 640x480 window titled "Steam";
 *   - appends to S\logs\connection_log.txt and, after login_delay= seconds, a "Logged On" line.
 * A start while the client runs hands its command line to the running client and exits with 0:
 *   -shutdown          the client ends (after shutdown_delay= seconds); its web helper follows it
 *   -applaunch <id>    the id is appended to S\logs\applaunch_log.txt; with applaunch.<id>=<Windows
 *                      path> that program is started with SteamAppId and SteamGameId set to the id
 *   anything else      the client's window comes to the front
 * "-shutdown" while no client runs does nothing. "-applaunch <id>" on a fresh start is handled after
 * the login.
 *
 * Settings in steam.exe.fake.ini (seconds may have fractions):
 *   login_delay=1        seconds until "Logged On"; login=0: never logs on
 *   update=0             seconds of update download before the helper and the window appear
 *   window=1             window=0: never shows a window; window_delay=0 delays it
 *   window_size=         WxH: the window is a borderless one of exactly W by H pixels
 *   hang=1               the updater stops after "Checking for available updates...": nothing more
 *                        is written, no helper, window or login follows, and the client stays up
 *   webhelper=1          webhelper=0: never starts the web helper
 *   fatal_download=      "once" or "always": writes "Error: Failed to determine download location for
 *                        universe" instead of launching and stays up without helper and window
 *                        ("once": only while S\steam.exe.fatal-done does not exist; it is then created)
 *   shutdown_delay=0     seconds between a -shutdown request and the end
 *   ignore_shutdown=1    never ends on -shutdown
 *   exit_after=          ends by itself after so many seconds
 */
#include "FakeCommon.h"

#include <shellapi.h>

#define TIMER_UPDATE 1
#define TIMER_WINDOW 2
#define TIMER_LOGIN 3
#define TIMER_EXIT 4
#define TIMER_SHUTDOWN 5

static wchar_t steamFolder[FAKE_PATH];
static wchar_t bootstrapLog[FAKE_PATH];
static wchar_t connectionLog[FAKE_PATH];
static HWND ipcWindow;
static HWND mainWindow;
static int loggedOn;
static int updateSteps;
static int updateStep;
static volatile LONG shuttingDown;
static wchar_t pendingAppLaunch[64];

static UINT milliseconds(const wchar_t* key, double fallbackSeconds)
{
    wchar_t value[FAKE_PATH];
    double seconds = fallbackSeconds;
    if (fake_setting(key, value, NULL) && value[0])
        seconds = wcstod(value, NULL);
    return seconds <= 0 ? 0 : (UINT)(seconds * 1000.0);
}

static void schedule(UINT timer, UINT delay)
{
    SetTimer(ipcWindow, timer, delay ? delay : 1, NULL);
}

/* Starts the web helper; its process handle, or NULL when there is none to start. */
static HANDLE launchWebHelper(void)
{
    wchar_t helper[FAKE_PATH];
    swprintf(helper, FAKE_PATH, L"%ls\\bin\\cef\\cef.win64\\steamwebhelper.exe", steamFolder);
    if (GetFileAttributesW(helper) == INVALID_FILE_ATTRIBUTES)
        return NULL;

    wchar_t cache[FAKE_PATH] = L"";
    if (GetEnvironmentVariableW(L"LOCALAPPDATA", cache, FAKE_PATH)) {
        wcscat(cache, L"\\Steam\\htmlcache");
        fake_make_folders(cache);
    }
    int argc = 0;
    wchar_t** argv = fake_arguments(&argc);
    wchar_t extra[256] = L"";
    if (fake_has_argument(argv, argc, L"-cef-disable-gpu"))
        wcscat(extra, L" --disable-gpu");
    if (fake_has_argument(argv, argc, L"-cef-disable-gpu-compositing"))
        wcscat(extra, L" --disable-gpu-compositing");

    wchar_t commandLine[3 * FAKE_PATH];
    swprintf(commandLine, 3 * FAKE_PATH,
             L"\"%ls\" -lang=english -cachedir=\"%ls\" -steampid=%lu -buildid=1700000000 -steamid=0 "
             L"-logdir=\"%ls\\logs\" -uimode=7 -startcount=0 -steamuiremote -nocrashdialog%ls",
             helper, cache, (unsigned long)GetCurrentProcessId(), steamFolder, extra);
    STARTUPINFOW startup;
    PROCESS_INFORMATION process;
    memset(&startup, 0, sizeof(startup));
    startup.cb = sizeof(startup);
    if (!CreateProcessW(helper, commandLine, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process))
        return NULL;
    CloseHandle(process.hThread);
    return process.hProcess;
}

/* Keeps a web helper running while the client runs, as Steam restarts a helper that went away. */
static DWORD WINAPI keepWebHelper(void* unused)
{
    (void)unused;
    for (int starts = 0; starts < 20 && !shuttingDown; ++starts) {
        HANDLE process = launchWebHelper();
        if (!process)
            return 0;
        WaitForSingleObject(process, INFINITE);
        CloseHandle(process);
        Sleep(500);
    }
    return 0;
}

static void startWebHelper(void)
{
    if (!fake_setting_number(L"webhelper", 1))
        return;
    HANDLE thread = CreateThread(NULL, 0, keepWebHelper, NULL, 0, NULL);
    if (thread)
        CloseHandle(thread);
}

static void appLaunch(const wchar_t* id)
{
    wchar_t path[FAKE_PATH];
    swprintf(path, FAKE_PATH, L"%ls\\logs\\applaunch_log.txt", steamFolder);
    fake_append_line(path, id);

    wchar_t key[128];
    wchar_t program[FAKE_PATH];
    swprintf(key, 128, L"applaunch.%ls", id);
    if (!fake_setting(key, program, NULL) || !program[0])
        return;
    wchar_t folder[FAKE_PATH];
    wcscpy(folder, program);
    wchar_t* slash = wcsrchr(folder, L'\\');
    if (slash)
        *slash = 0;
    wchar_t commandLine[FAKE_PATH + 8];
    swprintf(commandLine, FAKE_PATH + 8, L"\"%ls\"", program);
    SetEnvironmentVariableW(L"SteamAppId", id);
    SetEnvironmentVariableW(L"SteamGameId", id);
    STARTUPINFOW startup;
    PROCESS_INFORMATION process;
    memset(&startup, 0, sizeof(startup));
    startup.cb = sizeof(startup);
    if (CreateProcessW(program, commandLine, NULL, NULL, FALSE, 0, NULL, slash ? folder : NULL, &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    SetEnvironmentVariableW(L"SteamAppId", NULL);
    SetEnvironmentVariableW(L"SteamGameId", NULL);
}

/* Steam's window: 640x480 with a frame, or borderless of exactly window_size=WxH. */
static HWND openMainWindow(void)
{
    wchar_t size[FAKE_PATH];
    if (!fake_setting(L"window_size", size, NULL) || !size[0])
        return fake_open_window(L"QuillfernFakeSteamWindow", L"Steam", 640, 480, NULL);
    wchar_t* rest = NULL;
    int width = (int)wcstol(size, &rest, 10);
    int height = (rest && (*rest == L'x' || *rest == L'X')) ? (int)wcstol(rest + 1, NULL, 10) : 0;
    WNDCLASSW windowClass;
    memset(&windowClass, 0, sizeof(windowClass));
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(NULL);
    windowClass.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    windowClass.lpszClassName = L"QuillfernFakeSteamPopup";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, L"QuillfernFakeSteamPopup", L"Steam", WS_POPUP, 40, 40, width, height, NULL,
                                  NULL, windowClass.hInstance, NULL);
    if (window) {
        ShowWindow(window, SW_SHOWNORMAL);
        UpdateWindow(window);
    }
    return window;
}

static void quitClient(void)
{
    fake_log(bootstrapLog, L"Shutdown");
    if (mainWindow)
        DestroyWindow(mainWindow);
    PostQuitMessage(0);
}

static void launchInterface(void)
{
    fake_log(bootstrapLog, L"Update complete, launching Steam...");
    startWebHelper();
    if (fake_setting_number(L"window", 1))
        schedule(TIMER_WINDOW, milliseconds(L"window_delay", 0));
}

/* A command line handed over by a later start of steam.exe. */
static void handleForwarded(const wchar_t* commandLine)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(commandLine, &argc);
    if (!argv)
        return;
    if (fake_has_argument(argv, argc, L"-shutdown")) {
        if (!fake_setting_number(L"ignore_shutdown", 0) && !shuttingDown) {
            InterlockedExchange(&shuttingDown, 1);
            schedule(TIMER_SHUTDOWN, milliseconds(L"shutdown_delay", 0));
        }
    } else if (fake_argument_value(argv, argc, L"-applaunch")) {
        appLaunch(fake_argument_value(argv, argc, L"-applaunch"));
    } else if (mainWindow) {
        ShowWindow(mainWindow, SW_RESTORE);
        SetForegroundWindow(mainWindow);
    }
    LocalFree(argv);
}

static LRESULT CALLBACK ipcProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COPYDATA) {
        const COPYDATASTRUCT* data = (const COPYDATASTRUCT*)lParam;
        wchar_t* text = (wchar_t*)calloc(data->cbData / sizeof(wchar_t) + 1, sizeof(wchar_t));
        memcpy(text, data->lpData, data->cbData);
        handleForwarded(text);
        free(text);
        return TRUE;
    }
    if (message == WM_TIMER) {
        switch (wParam) {
        case TIMER_UPDATE:
            if (updateStep < updateSteps) {
                wchar_t line[128];
                ++updateStep;
                swprintf(line, 128, L"Downloading update (%d of %d KB)...", updateStep * 1024, updateSteps * 1024);
                fake_log(bootstrapLog, line);
                return 0;
            }
            KillTimer(window, TIMER_UPDATE);
            fake_log(bootstrapLog, L"Download complete.");
            fake_log(bootstrapLog, L"Installing update...");
            launchInterface();
            return 0;
        case TIMER_WINDOW:
            KillTimer(window, TIMER_WINDOW);
            mainWindow = openMainWindow();
            return 0;
        case TIMER_LOGIN:
            KillTimer(window, TIMER_LOGIN);
            loggedOn = 1;
            fake_log(connectionLog, L"[U:1:123456789] Logged On [U:1:123456789]");
            if (pendingAppLaunch[0])
                appLaunch(pendingAppLaunch);
            return 0;
        case TIMER_EXIT:
        case TIMER_SHUTDOWN:
            KillTimer(window, wParam);
            quitClient();
            return 0;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

/* Hands this start's command line to the running client; 0 when none could be reached. */
static int forwardToRunningClient(void)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        HWND running = FindWindowExW(HWND_MESSAGE, NULL, L"QuillfernFakeSteamIpc", NULL);
        if (running) {
            const wchar_t* commandLine = GetCommandLineW();
            COPYDATASTRUCT data;
            data.dwData = 1;
            data.cbData = (DWORD)((wcslen(commandLine) + 1) * sizeof(wchar_t));
            data.lpData = (void*)commandLine;
            DWORD_PTR result = 0;
            SendMessageTimeoutW(running, WM_COPYDATA, 0, (LPARAM)&data, SMTO_BLOCK, 10000, &result);
            return 1;
        }
        Sleep(100);
    }
    return 0;
}

int main(void)
{
    fake_record_start();
    fake_self_folder(steamFolder);
    swprintf(bootstrapLog, FAKE_PATH, L"%ls\\logs\\bootstrap_log.txt", steamFolder);
    swprintf(connectionLog, FAKE_PATH, L"%ls\\logs\\connection_log.txt", steamFolder);

    int argc = 0;
    wchar_t** argv = fake_arguments(&argc);

    /* Named objects belong to the prefix's Wine server: one client per prefix. */
    HANDLE instance = CreateMutexW(NULL, FALSE, L"QuillfernFakeSteamClient");
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        forwardToRunningClient();
        return 0;
    }
    if (fake_has_argument(argv, argc, L"-shutdown"))
        return 0;

    wchar_t logs[FAKE_PATH];
    swprintf(logs, FAKE_PATH, L"%ls\\logs", steamFolder);
    fake_make_folders(logs);

    WNDCLASSW ipcClass;
    memset(&ipcClass, 0, sizeof(ipcClass));
    ipcClass.lpfnWndProc = ipcProcedure;
    ipcClass.hInstance = GetModuleHandleW(NULL);
    ipcClass.lpszClassName = L"QuillfernFakeSteamIpc";
    RegisterClassW(&ipcClass);
    ipcWindow = CreateWindowExW(0, L"QuillfernFakeSteamIpc", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL,
                                ipcClass.hInstance, NULL);

    wchar_t line[FAKE_PATH];
    fake_log(bootstrapLog, L"Startup - updater built Nov 14 2023 22:13:20");
    swprintf(line, FAKE_PATH, L"Startup - Steam Client launched with: %ls", GetCommandLineW());
    fake_log(bootstrapLog, line);
    fake_log(bootstrapLog, L"Verifying installation...");
    fake_log(bootstrapLog, L"Verification complete");
    fake_log(bootstrapLog, L"Checking for available updates...");

    wchar_t fatal[FAKE_PATH];
    fake_setting(L"fatal_download", fatal, NULL);
    wchar_t fatalDone[FAKE_PATH];
    fake_beside(L".fatal-done", fatalDone);
    int failDownload = wcscmp(fatal, L"always") == 0
        || (wcscmp(fatal, L"once") == 0 && GetFileAttributesW(fatalDone) == INVALID_FILE_ATTRIBUTES);

    fake_log(connectionLog, L"Log session started");
    fake_log(connectionLog, L"[0,0] Connect() starting connection");

    if (failDownload) {
        fake_write_file(fatalDone, L"");
        fake_log(bootstrapLog, L"Error: Failed to determine download location for universe");
    } else if (fake_setting_number(L"hang", 0)) {
        /* stays up and writes nothing more */
    } else {
        const wchar_t* appId = fake_argument_value(argv, argc, L"-applaunch");
        if (appId)
            wcsncpy(pendingAppLaunch, appId, 63);
        if (fake_setting_number(L"login", 1))
            schedule(TIMER_LOGIN, milliseconds(L"login_delay", 1));
        UINT update = milliseconds(L"update", 0);
        if (update > 0) {
            updateSteps = (int)(update / 500) + 1;
            schedule(TIMER_UPDATE, 500);
        } else {
            launchInterface();
        }
    }
    wchar_t value[FAKE_PATH];
    if (fake_setting(L"exit_after", value, NULL) && value[0])
        schedule(TIMER_EXIT, milliseconds(L"exit_after", 0));

    fake_pump(NULL, INFINITE);
    CloseHandle(instance);
    return 0;
}
