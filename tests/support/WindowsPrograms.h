#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// The fake Windows programs of the tests (sources in support/windows/, built with mingw-w64).
// Copy one into a prefix under the name the code under test expects (steam.exe, VC_redist.x64.exe,
// …) and steer it with a settings file beside the copy; every start is recorded beside it too.
//
// Records, beside the program (<exe> is its full path):
//   <exe>.runs.txt  one line per start: the full Windows command line
//   <exe>.env.txt   the environment of the latest start (NAME=VALUE lines)
//   <exe>.cwd.txt   the working folder of the latest start (a Windows path)
// Settings: <exe>.fake.ini, key=value lines; the keys of each program are listed below and at the
// top of its source.
namespace TestSupport::WindowsPrograms {

// A game: stays up, or ends at once with a chosen code.
//   --stay=<s> / stay=<s>   seconds to stay up (default 600), then exit
//   --exit=<n> / exit=<n>   exit code; without a stay time it exits at once
//   window=1                shows a 640x480 window while up
//   say=<text>              first writes the text as a line to standard error
QString game();

// A runtime installer (vcredist): records its arguments and, in <exe>.winver.txt, the Windows
// version it saw ("6.1"); installs nothing unless told to stand in for a .NET Framework installer.
//   exit=<n> (default 0), stay=<s> before exiting (default 0)
//   mscoree=1             copies itself over C:\windows\system32\mscoree.dll (as 4.0 does)
//   dotnet_release=<n>    writes the 64-bit DWORD HKLM\SOFTWARE\Microsoft\NET Framework
//                         Setup\NDP\v4\Full\Release (as 4.8 does)
QString runtimeInstaller();

// The Steam client, to be placed as "<prefix>/drive_c/Program Files (x86)/Steam/steam.exe" (S).
// A fresh start writes S/logs/bootstrap_log.txt, starts S/bin/cef/cef.win64/steamwebhelper.exe
// with "-nocrashdialog" and "-steampid=<pid>" (again whenever it ended while the client runs),
// shows a 640x480 window "Steam" (window_size=WxH: a borderless one of that size) and writes
// "Logged On" to S/logs/connection_log.txt after login_delay seconds. A start while it runs hands
// its command line over and exits: "-shutdown" ends the client, "-applaunch <id>" appends the id to
// S/logs/applaunch_log.txt (and starts applaunch.<id>=<Windows path> when set).
//   login_delay=1, login=0, update=<s>, window=0, window_delay=<s>, webhelper=0,
//   window_size=WxH, hang=1 (the updater stops writing; no helper, window or login follows),
//   fatal_download=once|always, shutdown_delay=<s>, ignore_shutdown=1, exit_after=<s>
QString steam();

// Steam's web helper: records its command line; with "-steampid=<pid>" it ends after that client
// (linger=<s> later), otherwise it stays up (stay=<s>).
QString webHelper();

// Steam's installer: "/S" lays down steam() and webHelper() under C:\Program Files (x86)\Steam
// (plus package/steam_client_win32.installed and logs/) and exits 0; without "/S" it exits 1.
//   exit=<n> (not 0: installs nothing), install=0 (exits 0 without installing), stay=<s>
QString steamSetup();

// PE fixtures, never run: a PE32+ importing d3d11.dll, dxgi.dll and d3d12.dll; a PE32 importing
// d3d9.dll and opengl32.dll (both also import KERNEL32.dll and msvcrt.dll).
QString pe64Graphics();
QString pe32Graphics();
// A PE32+ that imports no graphics library (only KERNEL32.dll and msvcrt.dll) but names some as
// text for loading at run time: "D3D12.DLL" and "d3d9.dll" in ASCII, "VULKAN-1.DLL" and
// "OpenGL32.dll" in UTF-16.
QString pe64RuntimeLoad();

// Writes a shortcut through the shell-link object (IShellLinkW::SetPath, IPersistFile::Save).
//   shortcut=<Windows path of the .lnk>, target=<Windows path>; exits 0 when saved
QString shortcutWriter();

// Copies `program` to `destination` (creating its folder); false on failure.
bool install(const QString& program, const QString& destination);

// Writes the settings file of the program at `exePath`.
bool configure(const QString& exePath, const QMap<QString, QString>& settings);

// The recorded command lines of the program at `exePath`, oldest first.
QStringList recordedCommandLines(const QString& exePath);
// The environment of its latest start.
QMap<QString, QString> recordedEnvironment(const QString& exePath);
// The working folder of its latest start.
QString recordedWorkingDirectory(const QString& exePath);

} // namespace TestSupport::WindowsPrograms
