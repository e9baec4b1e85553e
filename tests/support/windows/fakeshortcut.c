/* Writes a shortcut the way Windows programs and installers do: through the system's own
 * shell-link object (IShellLinkW::SetPath, then IPersistFile::Save).
 *
 * Behaviour from <name>.exe.fake.ini beside it:
 *   shortcut=<Windows path>   the .lnk file to write
 *   target=<Windows path>     the program it points to
 * Exit code 0 when the shortcut was saved, 2 without both settings, 3 when the shell-link object
 * is not available, 4 when setting the path or saving failed.
 */
#define COBJMACROS
#include "FakeCommon.h"

#include <objbase.h>
#include <objidl.h>
#include <shlguid.h>
#include <shobjidl.h>

int main(void)
{
    fake_record_start();
    wchar_t shortcut[FAKE_PATH];
    wchar_t target[FAKE_PATH];
    if (!fake_setting(L"shortcut", shortcut, NULL) || !fake_setting(L"target", target, NULL))
        return 2;
    if (FAILED(CoInitialize(NULL)))
        return 3;

    IShellLinkW* link = NULL;
    HRESULT result = CoCreateInstance(&CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, &IID_IShellLinkW, (void**)&link);
    if (FAILED(result)) {
        CoUninitialize();
        return 3;
    }
    result = IShellLinkW_SetPath(link, target);
    if (SUCCEEDED(result)) {
        IPersistFile* file = NULL;
        result = IShellLinkW_QueryInterface(link, &IID_IPersistFile, (void**)&file);
        if (SUCCEEDED(result)) {
            result = IPersistFile_Save(file, shortcut, TRUE);
            IPersistFile_Release(file);
        }
    }
    IShellLinkW_Release(link);
    CoUninitialize();
    return SUCCEEDED(result) ? 0 : 4;
}
