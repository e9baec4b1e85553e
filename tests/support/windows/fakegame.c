/* A game: stays up for a while, or ends at once with a chosen exit code.
 *
 * Behaviour, from the arguments first, else from fakegame.exe.fake.ini (or <name>.exe.fake.ini when
 * copied under another name):
 *   --stay=<seconds> / stay=<seconds>  stay up this long (default 600), then exit
 *   --exit=<code>    / exit=<code>     exit code; given without a stay time, exit at once
 *   window=1                           show a 640x480 window while staying up; closing it ends the game
 *   say=<text>                         first write <text> and a line feed to standard error
 */
#include "FakeCommon.h"

int main(void)
{
    fake_record_start();

    int argc = 0;
    wchar_t** argv = fake_arguments(&argc);
    const wchar_t* stayArgument = fake_argument_value(argv, argc, L"--stay");
    const wchar_t* exitArgument = fake_argument_value(argv, argc, L"--exit");

    wchar_t value[FAKE_PATH];
    if (fake_setting(L"say", value, NULL)) {
        HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
        fake_write_utf8(error, value);
        fake_write_utf8(error, L"\n");
    }
    int hasStay = stayArgument != NULL || fake_setting(L"stay", value, NULL);
    double stay = stayArgument ? wcstod(stayArgument, NULL) : (hasStay ? wcstod(value, NULL) : 600.0);
    int hasExit = exitArgument != NULL || fake_setting(L"exit", value, NULL);
    int exitCode = exitArgument ? (int)wcstol(exitArgument, NULL, 10) : (hasExit ? (int)wcstol(value, NULL, 10) : 0);

    if (hasExit && !hasStay)
        return exitCode;

    DWORD milliseconds = stay <= 0 ? 0 : (DWORD)(stay * 1000.0);
    if (fake_setting_number(L"window", 0)) {
        wchar_t title[FAKE_PATH];
        const wchar_t* name = wcsrchr(fake_self_path(), L'\\');
        wcscpy(title, name ? name + 1 : fake_self_path());
        fake_open_window(L"QuillfernFakeGame", title, 640, 480, NULL);
        fake_pump(NULL, milliseconds);
    } else {
        Sleep(milliseconds);
    }
    return exitCode;
}
