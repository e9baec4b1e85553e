// Starts a program with an exact raw command line, which Wine's own argument passing could not
// express (unclosed quotes, tabs, a first token unlike the program's name).
//
//   exactlauncher.exe x<hex of application name> x<hex of command line>
//
// Both texts come as UTF-16 code units in hex (four digits each) behind an "x", so that they pass
// Wine's argument conversion untouched. Beside the application it creates "inherited.txt" with an
// inheritable handle, whose value goes to the child in QUILLFERN_TEST_INHERITED_HANDLE. It prints
// "exit-code <n>" with the child's exit code, or "launch-failed <error>".

#define WIN32_LEAN_AND_MEAN
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

static wchar_t* decode(const wchar_t* argument)
{
    if (argument[0] != L'x')
        return NULL;
    size_t digits = wcslen(argument + 1);
    if (digits % 4 != 0)
        return NULL;
    wchar_t* text = calloc(digits / 4 + 1, sizeof(wchar_t));
    if (!text)
        return NULL;
    for (size_t i = 0; i < digits / 4; ++i) {
        wchar_t unit[5] = {0};
        wmemcpy(unit, argument + 1 + i * 4, 4);
        text[i] = (wchar_t)wcstoul(unit, NULL, 16);
    }
    return text;
}

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        printf("usage-error\n");
        return 2;
    }
    wchar_t* application = decode(argv[1]);
    wchar_t* commandLine = decode(argv[2]);
    if (!application || !commandLine) {
        printf("usage-error\n");
        return 2;
    }

    size_t folderLength = wcsrchr(application, L'\\') ? (size_t)(wcsrchr(application, L'\\') - application) : 0;
    wchar_t* inheritedPath = calloc(folderLength + 32, sizeof(wchar_t));
    if (!inheritedPath) {
        printf("launch-failed out-of-memory\n");
        return 2;
    }
    wmemcpy(inheritedPath, application, folderLength);
    wcscat(inheritedPath, L"\\inherited.txt");
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, NULL, TRUE};
    HANDLE inherited = CreateFileW(inheritedPath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (inherited == INVALID_HANDLE_VALUE) {
        printf("launch-failed inherited-file %lu\n", GetLastError());
        return 2;
    }
    wchar_t value[32];
    swprintf(value, 32, L"%llx", (unsigned long long)(ULONG_PTR)inherited);
    SetEnvironmentVariableW(L"QUILLFERN_TEST_INHERITED_HANDLE", value);

    STARTUPINFOW startup = {0};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child;
    if (!CreateProcessW(application, commandLine, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &child)) {
        printf("launch-failed %lu\n", GetLastError());
        return 2;
    }
    CloseHandle(inherited);
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(child.hProcess, &exitCode)) {
        printf("launch-failed exit-code %lu\n", GetLastError());
        return 2;
    }
    printf("exit-code %lu\n", exitCode);
    fflush(stdout);
    return 0;
}
