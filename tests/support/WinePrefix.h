#pragma once

#include "engine/ProcessRunner.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace TestSupport {

// A booted Wine prefix of Debian's Wine for one test.
//
// Booting a prefix takes Wine a while, so the CTest fixture "wineprefix" (test WinePrefixTemplate)
// boots one template prefix per test run, and every test takes its own copy of it. A copy shares
// nothing with the template that could be written through it: Wine rewrites even its program files
// in place when it updates a prefix. Files are reflinked where the file system can (a moment),
// else copied (a few seconds for the 700 MB); symbolic links are recreated. A test binary started
// by hand without the fixture boots the template itself on first use.
//
// Tests that use it carry the CTest label "wine" and FIXTURES_REQUIRED wineprefix:
//   quillfern_add_test(TestX LABELS wine FIXTURES_REQUIRED wineprefix)
class WinePrefix
{
public:
    // A copy of the template at `path`, whose parent folder must exist and which must not exist
    // itself (e.g. "<data root>/Bottles/SteamGames"). Without a path the copy is the folder
    // "SteamGames" inside a temporary folder of its own.
    explicit WinePrefix(const QString& path = {});
    // Ends the prefix's Wine processes and removes the copy.
    ~WinePrefix();
    WinePrefix(const WinePrefix&) = delete;
    WinePrefix& operator=(const WinePrefix&) = delete;

    // False when the copy could not be made; errorString() says why.
    bool isValid() const { return m_error.isEmpty(); }
    QString errorString() const { return m_error; }

    QString path() const { return m_path; }
    // "C:\Games\x.exe" -> "<prefix>/drive_c/Games/x.exe" (drive C only).
    QString hostPath(const QString& windowsPath) const;

    // The environment for Wine processes in this prefix: the test process's own environment with
    // WINEPREFIX, WINEDEBUG "-all" and WINEDLLOVERRIDES "mscoree,mshtml=" (no Mono or Gecko prompt),
    // and without DISPLAY and WAYLAND_DISPLAY, so Wine runs headless. Window tests set DISPLAY.
    QProcessEnvironment environment() const;
    // The same as a map, for ProcessRunner::run.
    ProcessRunner::Environment environmentMap() const;

    // Starts `program` (a Windows path such as "C:\x.exe" or a host path) with Debian's Wine in this
    // prefix and returns at once. Output goes to the null device. The process is ended with the
    // prefix at the latest.
    std::unique_ptr<QProcess> start(const QString& program, const QStringList& arguments = {},
        const QString& workingDirectory = {},
        const std::optional<QProcessEnvironment>& environment = std::nullopt) const;

    // Runs `wineserver -w`: waits until every Wine process of the prefix has ended and the server
    // has written the registry files. False when that did not happen within `milliseconds`.
    bool waitForServer(int milliseconds = 60000) const;
    // Ends every Wine process of the prefix (`wineserver -k`) and waits for the server to go.
    void killAll() const;
    // Orders every Wine process of the prefix to end (`wineserver -k`) without waiting for the
    // server: a loader that connects meanwhile would keep a wait for it going.
    void kill() const;

    // Debian's Wine.
    static QString wine(); // /usr/lib/wine/wine64
    static QString wineserver(); // /usr/lib/wine/wineserver64

    // The template prefix: "<temporary folder>/quillfern-wine-template-<build>/prefix".
    static QString templatePath();
    // Boots a fresh template, replacing an older one. Returns the empty text on success, else why
    // not (with the tail of Wine's output).
    static QString bootTemplate();
    // Removes the template (the fixture's clean-up).
    static void removeTemplate();

private:
    QString m_path;
    QString m_error;
    std::unique_ptr<QTemporaryDir> m_ownFolder;
};

} // namespace TestSupport
