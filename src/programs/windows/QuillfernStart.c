// quillfernstart.exe starts a Windows program for Quillfern and keeps its whole exit code. A
// Windows program's exit code has 32 bits, but what the Wine process hands to the host system as
// its exit status keeps only the low 8 of them: an installer's 3010 ("restart needed") would
// arrive as 194, and 1603 could not be told from 67. The starter waits for the program inside
// Wine, where the whole code is known, and writes it into a file the app names.
//
//   wine quillfernstart.exe PROGRAM [ARGUMENT...]
//
// PROGRAM gets the starter's own command line behind the starter's name, exactly as Wine built it,
// so it sees its arguments as if Wine had started it directly; a host path ("/home/…/setup.exe")
// is turned into the DOS path Wine gives it. The program inherits the starter's console, standard
// handles, current folder and environment, without these two variables, which are meant for the
// starter alone:
//   QUILLFERN_EXIT_CODE_FILE     a Windows path. When the program has ended, its exit code is
//                                written there in decimal (signed), but only into a file that still
//                                exists: the app removes the file when it stops waiting for it.
//   QUILLFERN_STOP_WITH_STARTER  "1": while the program runs, ending the starter (as the app does
//                                when a time limit passes) ends the program and every process it
//                                started. After the program's own end, what it started lives on.
// The starter ends with the program's exit code. A program that cannot be started gives the
// system's error number (2 for a missing file, 193 for a file that is no Windows program) in its
// place, and a line on standard error says why.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

static int isBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

// The command line behind the starter's own name. That name follows the rules of a program name:
// quotes only group, backslashes are plain characters.
static const wchar_t* behindOwnName(const wchar_t* line)
{
    if (*line == L'"') {
        ++line;
        while (*line && *line != L'"')
            ++line;
        if (*line)
            ++line;
    } else {
        while (*line && !isBlank(*line))
            ++line;
    }
    while (isBlank(*line))
        ++line;
    return line;
}

// Reads the first argument of `line` by the C runtime's rules into `out` (which holds at least
// wcslen(line) + 1 units) and returns where the rest of the line begins.
static const wchar_t* firstArgument(const wchar_t* line, wchar_t* out)
{
    int quoted = 0;
    while (*line && (quoted || !isBlank(*line))) {
        size_t backslashes = 0;
        while (*line == L'\\') {
            ++backslashes;
            ++line;
        }
        if (*line == L'"') {
            for (size_t i = 0; i < backslashes / 2; ++i)
                *out++ = L'\\';
            if (backslashes % 2) {
                *out++ = L'"';
            } else if (quoted && line[1] == L'"') {
                *out++ = L'"';
                ++line;
            } else {
                quoted = !quoted;
            }
            ++line;
        } else {
            for (size_t i = 0; i < backslashes; ++i)
                *out++ = L'\\';
            if (*line && (quoted || !isBlank(*line)))
                *out++ = *line++;
        }
    }
    *out = 0;
    return line;
}

typedef WCHAR*(CDECL* DosFileNameFunction)(const char*);

// The command line to start: the tail as it is, unless its program is a host path. Windows would
// read "/home/a/x.exe" as a path on the current drive, so it becomes the DOS path Wine gives that
// file. The result is allocated with malloc.
static wchar_t* programCommandLine(const wchar_t* tail)
{
    size_t length = wcslen(tail);
    wchar_t* program = malloc((length + 1) * sizeof(wchar_t));
    if (!program)
        return NULL;
    const wchar_t* rest = firstArgument(tail, program);

    wchar_t* dosPath = NULL;
    DosFileNameFunction dosFileName
        = (DosFileNameFunction)(void*)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name");
    if (program[0] == L'/' && dosFileName) {
        int bytes = WideCharToMultiByte(CP_UTF8, 0, program, -1, NULL, 0, NULL, NULL);
        char* hostPath = bytes > 0 ? malloc((size_t)bytes) : NULL;
        if (hostPath && WideCharToMultiByte(CP_UTF8, 0, program, -1, hostPath, bytes, NULL, NULL) > 0)
            dosPath = dosFileName(hostPath);
        free(hostPath);
    }
    free(program);

    wchar_t* line;
    if (dosPath) {
        size_t size = wcslen(dosPath) + wcslen(rest) + 3;
        line = malloc(size * sizeof(wchar_t));
        if (line)
            swprintf(line, size, L"\"%ls\"%ls", dosPath, rest);
        HeapFree(GetProcessHeap(), 0, dosPath);
    } else {
        line = _wcsdup(tail);
    }
    return line;
}

// The value of the variable, removed from this process's environment so the program does not
// inherit it; NULL when it is not set. Allocated with malloc.
static wchar_t* takeVariable(const wchar_t* name)
{
    DWORD size = GetEnvironmentVariableW(name, NULL, 0);
    if (size == 0)
        return NULL;
    wchar_t* value = malloc(size * sizeof(wchar_t));
    if (value && GetEnvironmentVariableW(name, value, size) >= size) {
        free(value);
        value = NULL;
    }
    SetEnvironmentVariableW(name, NULL);
    return value;
}

// Writes the code into the file only when the file still exists.
static void reportExitCode(const wchar_t* file, DWORD code)
{
    if (!file || !*file)
        return;
    HANDLE handle = CreateFileW(
        file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, NULL, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    char text[16];
    int length = snprintf(text, sizeof text, "%ld", (long)(LONG)code);
    DWORD written = 0;
    if (length > 0)
        WriteFile(handle, text, (DWORD)length, &written, NULL);
    CloseHandle(handle);
}

// A job that ends its processes when its last handle closes, which happens when the starter ends
// in any way, also when it is killed. NULL when Wine cannot make one; the program then simply
// outlives a killed starter.
static HANDLE stoppingJob(void)
{
    HANDLE job = CreateJobObjectW(NULL, NULL);
    if (!job)
        return NULL;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
    memset(&limits, 0, sizeof limits);
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return NULL;
    }
    return job;
}

int wmain(void)
{
    wchar_t* exitCodeFile = takeVariable(L"QUILLFERN_EXIT_CODE_FILE");
    wchar_t* stopWithStarter = takeVariable(L"QUILLFERN_STOP_WITH_STARTER");

    const wchar_t* tail = behindOwnName(GetCommandLineW());
    if (!*tail) {
        fwprintf(stderr, L"quillfernstart: no program given\n");
        reportExitCode(exitCodeFile, ERROR_INVALID_PARAMETER);
        return ERROR_INVALID_PARAMETER;
    }
    wchar_t* commandLine = programCommandLine(tail);
    if (!commandLine) {
        reportExitCode(exitCodeFile, ERROR_NOT_ENOUGH_MEMORY);
        return ERROR_NOT_ENOUGH_MEMORY;
    }

    HANDLE job = stopWithStarter && wcscmp(stopWithStarter, L"1") == 0 ? stoppingJob() : NULL;
    STARTUPINFOW startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION program;
    // Suspended until it belongs to the job, so nothing it starts escapes the job.
    if (!CreateProcessW(
            NULL, commandLine, NULL, NULL, TRUE, job ? CREATE_SUSPENDED : 0, NULL, NULL, &startup, &program)) {
        DWORD error = GetLastError();
        fwprintf(stderr, L"quillfernstart: cannot start %ls (error %lu)\n", commandLine, error);
        reportExitCode(exitCodeFile, error);
        return (int)error;
    }
    if (job) {
        if (!AssignProcessToJobObject(job, program.hProcess)) {
            CloseHandle(job);
            job = NULL;
        }
        ResumeThread(program.hThread);
    }
    CloseHandle(program.hThread);

    // A failed wait or an unreadable code would otherwise read as "still active" (259) or as 0.
    DWORD code = ERROR_GEN_FAILURE;
    if (WaitForSingleObject(program.hProcess, INFINITE) != WAIT_OBJECT_0
        || !GetExitCodeProcess(program.hProcess, &code))
        code = ERROR_GEN_FAILURE;
    CloseHandle(program.hProcess);

    if (job) {
        // The program ended by itself: what it left running (an installer's second stage) stays.
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
        memset(&limits, 0, sizeof limits);
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        CloseHandle(job);
    }
    reportExitCode(exitCodeFile, code);
    return (int)code;
}
