/* A Windows program or installer as the program starts and installer runs see it: records each
 * start beside itself (FakeCommon.h) and behaves on its N-th start (counted from the lines of
 * <name>.exe.runs.txt, so the first start is 1) as <name>.exe.fake.ini says:
 *   exit=<code>, exit<N>=<code>   exit code, any signed 32-bit value (default 0)
 *   say=<text>, say<N>=<text>     a line written to standard error first, as Wine's own lines are
 *   stay=<seconds>                stay up this long before exiting (default 0)
 *   child=1                       first start a copy of itself with "--child"; that copy records
 *                                 its start too and stays up for 600 s (a launcher that starts
 *                                 itself anew, or an installer's second stage)
 * The number-specific key wins over the plain one.
 */
#include "FakeCommon.h"

static int start_number(void)
{
    wchar_t path[FAKE_PATH];
    fake_beside(L".runs.txt", path);
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    int lines = 0;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, NULL) && read > 0) {
        for (DWORD i = 0; i < read; ++i)
            lines += buffer[i] == '\n';
    }
    CloseHandle(file);
    return lines > 0 ? lines : 1;
}

/* The value of key<number>, else of key; 0 when neither is set. */
static int numbered_setting(const wchar_t* key, int number, wchar_t* out)
{
    wchar_t numbered[64];
    swprintf(numbered, 64, L"%ls%d", key, number);
    return fake_setting(numbered, out, NULL) || fake_setting(key, out, NULL);
}

int main(void)
{
    fake_record_start();
    int argc = 0;
    wchar_t** argv = fake_arguments(&argc);
    if (fake_has_argument(argv, argc, L"--child")) {
        Sleep(600000);
        return 0;
    }

    int number = start_number();
    wchar_t value[FAKE_PATH];
    if (fake_setting_number(L"child", 0)) {
        wchar_t commandLine[FAKE_PATH];
        swprintf(commandLine, FAKE_PATH, L"\"%ls\" --child", fake_self_path());
        STARTUPINFOW startup;
        memset(&startup, 0, sizeof startup);
        startup.cb = sizeof startup;
        PROCESS_INFORMATION child;
        if (CreateProcessW(NULL, commandLine, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &child)) {
            CloseHandle(child.hThread);
            CloseHandle(child.hProcess);
        }
    }
    if (numbered_setting(L"say", number, value)) {
        fwprintf(stderr, L"%ls\n", value);
        fflush(stderr);
    }
    if (fake_setting(L"stay", value, NULL)) {
        double stay = wcstod(value, NULL);
        if (stay > 0)
            Sleep((DWORD)(stay * 1000.0));
    }
    return numbered_setting(L"exit", number, value) ? (int)wcstol(value, NULL, 10) : 0;
}
