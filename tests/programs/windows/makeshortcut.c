/* Writes a Windows shortcut the way installers do, through the shell's IShellLinkW.
 *
 *   makeshortcut.exe <shortcut.lnk> <target> [arguments]
 *
 * The shortcut's folder must exist. Exit codes: 0 written, 2 wrong arguments, 3 no shell link
 * object, 4 the target was refused, 5 the shortcut could not be saved.
 */
#define COBJMACROS
#include <windows.h>

#include <objidl.h>
#include <shellapi.h>
#include <shlobj.h>

int main(void)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 3)
        return 2;
    if (FAILED(CoInitialize(NULL)))
        return 3;

    IShellLinkW* link = NULL;
    if (FAILED(CoCreateInstance(&CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, &IID_IShellLinkW, (void**)&link)))
        return 3;
    if (FAILED(IShellLinkW_SetPath(link, argv[2])))
        return 4;
    if (argc > 3)
        IShellLinkW_SetArguments(link, argv[3]);

    IPersistFile* file = NULL;
    if (FAILED(IShellLinkW_QueryInterface(link, &IID_IPersistFile, (void**)&file)))
        return 5;
    const HRESULT saved = IPersistFile_Save(file, argv[1], TRUE);
    IPersistFile_Release(file);
    IShellLinkW_Release(link);
    CoUninitialize();
    return FAILED(saved) ? 5 : 0;
}
