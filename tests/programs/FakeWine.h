#pragma once

#include <QString>

// A shell script that stands in for Wine with quillfernstart.exe in front ($1): it runs the rest of
// its arguments as a host command, or the shell command in FAKE_COMMAND when that is set (so the
// arguments can be a Windows program's), and reports the exit status the way the starter does:
// into the file QUILLFERN_EXIT_CODE_FILE names (C:\windows\temp\<name> of WINEPREFIX), and only
// when that file still exists. FAKE_REPORT replaces the reported code ("none": nothing is
// reported). Ending the script ends its command too. Write it with TestSupport::writeScript.
inline const QString fakeStarterWine = QStringLiteral(
    "shift\n"
    "if [ -n \"$FAKE_COMMAND\" ]; then /bin/sh -c \"$FAKE_COMMAND\" & else \"$@\" & fi\n"
    "child=$!\n"
    "trap 'kill $child 2>/dev/null; exit 143' TERM\n"
    "wait $child\n"
    "code=$?\n"
    "file=\"$WINEPREFIX/drive_c/windows/temp/${QUILLFERN_EXIT_CODE_FILE##*\\\\}\"\n"
    "if [ -n \"$QUILLFERN_EXIT_CODE_FILE\" ] && [ -f \"$file\" ] && [ \"$FAKE_REPORT\" != none ]; then\n"
    "  printf '%s' \"${FAKE_REPORT:-$code}\" > \"$file\"\n"
    "fi\n"
    "exit $code\n");
