/* A runtime installer as games bring them along (vcredist): records its arguments and exits with a
 * chosen code, without installing anything.
 *
 * Behaviour from <name>.exe.fake.ini beside it:
 *   exit=<code>      exit code (default 0)
 *   stay=<seconds>   run this long before exiting (default 0)
 */
#include "FakeCommon.h"

int main(void)
{
    fake_record_start();
    wchar_t value[FAKE_PATH];
    if (fake_setting(L"stay", value, NULL)) {
        double stay = wcstod(value, NULL);
        if (stay > 0)
            Sleep((DWORD)(stay * 1000.0));
    }
    return (int)fake_setting_number(L"exit", 0);
}
