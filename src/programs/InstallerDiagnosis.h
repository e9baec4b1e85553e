#pragma once

#include "programs/InstallerProbe.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Why an installer run failed, or why a Windows program did not stay up, in one German sentence
// with the log lines that show it, an automatic remedy where one exists and the troubleshooting
// guide that fits. Made from the cleaned tail of the run's Wine log, the setup logs the run left
// in the prefix's Temp folder, the exit status and the installer probe. Only reads; any thread.
struct InstallerDiagnosis {
    // What the caller may try once before it gives up.
    enum class Remedy {
        installDotNet, // set up .NET Framework, then run again
        waitForOtherInstall, // let the other installation finish, then run again
    };

    // A setup log of the Temp folder: its file name, and its text with every markup tag replaced
    // by a space.
    struct SetupLog {
        QString name;
        QString text;

        bool operator==(const SetupLog&) const = default;
    };

    QString message;
    // Log lines that support the message, in log order; for the missing .NET Framework possibly one
    // explanatory sentence after them. May be empty.
    QStringList evidence;
    std::optional<Remedy> remedy;
    // Always one of "windows-dotnet", "windows-treiber" and "installer-fehler" from examine().
    std::optional<QString> guideID;

    bool operator==(const InstallerDiagnosis&) const = default;

    // Tries the rules in order (missing .NET Framework, another installation running, a missing
    // Windows library, a kernel driver, a failed Windows Installer action, a crash) and falls back
    // to the exit status in words. Its message begins "Das Installationsprogramm wurde mit
    // Fehlercode" exactly in that last case, and callers recognise it by that.
    // - status: the run's exit status, signed
    // - wineLog: the cleaned tail of the run's log (LogLines::cleanLogTail)
    // - tempDir: the prefix's Temp folder; its setup logs modified at or after `since` are read
    // - probe: only needsDotNetFramework counts
    // - hasDotNet: whether the prefix holds .NET Framework now; when it does, .NET is never blamed
    static InstallerDiagnosis examine(qint32 status, const QString& wineLog, const QString& tempDir,
        const QDateTime& since, const InstallerProbe& probe, bool hasDotNet);

    // The exit status in German words, a phrase to follow a dash.
    static QString meaning(qint32 status);

    // The setup logs (".log", ".txt", ".html", ".htm" in any letter case) directly in `folder` that
    // were modified at or after `since` and are smaller than 8 MiB, in listing order. Hidden files
    // count; anything that cannot be read is skipped, and an unreadable folder gives none.
    static QList<SetupLog> recentSetupLogs(const QString& folder, const QDateTime& since);

    // The capture groups (those that took part) of the first line that `pattern` matches anywhere
    // in; nothing when no line matches or the pattern does not compile.
    static std::optional<QStringList> firstMatch(const QString& pattern, const QStringList& lines);

    // Setup log bytes as text: UTF-16LE when they look like it (at least 5 bytes, and a zero second
    // byte or the byte-order mark FF FE) and decode cleanly, else UTF-8 with every invalid sequence
    // replaced by U+FFFD.
    static QString decode(const QByteArray& data);
};
