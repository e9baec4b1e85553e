/* Steam's web helper: records its command line and stays up.
 *
 * Started by the fake client with "-steampid=<pid>", it ends when that client has ended, after an
 * optional delay; started without it, it stays up until it is ended (or for stay= seconds).
 * Behaviour from <name>.exe.fake.ini beside it:
 *   linger=<seconds>  stay this long after the client has ended (default 0)
 *   stay=<seconds>    without a client to follow: stay this long (default: until ended)
 */
#include "FakeCommon.h"

int main(void)
{
    fake_record_start();

    int argc = 0;
    wchar_t** argv = fake_arguments(&argc);
    const wchar_t* steamPid = fake_argument_value(argv, argc, L"-steampid");
    wchar_t value[FAKE_PATH];

    HANDLE client = NULL;
    if (steamPid)
        client = OpenProcess(SYNCHRONIZE, FALSE, (DWORD)wcstoul(steamPid, NULL, 10));
    if (client) {
        WaitForSingleObject(client, INFINITE);
        CloseHandle(client);
        if (fake_setting(L"linger", value, NULL)) {
            double linger = wcstod(value, NULL);
            if (linger > 0)
                Sleep((DWORD)(linger * 1000.0));
        }
        return 0;
    }
    if (steamPid) /* the client is already gone */
        return 0;
    if (fake_setting(L"stay", value, NULL)) {
        double stay = wcstod(value, NULL);
        Sleep(stay > 0 ? (DWORD)(stay * 1000.0) : 0);
        return 0;
    }
    Sleep(INFINITE);
    return 0;
}
