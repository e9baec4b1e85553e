#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>

// One Windows program of the program prefix that does not come from Steam: found by a scan of the
// prefix, or picked by the user. The program library keeps these in "programs.json".
//
// `windowsPath` and `workingDirectory` hold one of two path forms: a Windows path ("C:\Program
// Files\Foo\foo.exe"; forward slashes are accepted when it is resolved) or, for a file outside the
// prefix's drive_c, an absolute host path ("/home/a/foo.exe"). ProgramScanner::fileURL resolves
// either to a file.
struct WindowsProgram {
    QUuid id; // made once with the record, never changed, not even by editing
    QString name; // shown to the user; the user may edit it
    QString windowsPath; // the program's executable
    QString arguments; // one Windows command line, empty for none
    std::optional<QString> workingDirectory; // absent or empty: the executable's folder
    bool discovered = false; // made by a scan, not picked by hand
    bool hidden = false; // a discovered program the user removed; kept so scans do not bring it back
    QDateTime addedAt;
    std::optional<QDateTime> lastUsedAt; // last start from the main window that was confirmed

    // Equal only when all nine fields are.
    bool operator==(const WindowsProgram&) const = default;

    // The last non-empty piece of `windowsPath` split at backslashes ("foo.exe"); the whole path
    // when there is none. A host path has no backslash and so names itself whole.
    QString executableName() const;

    // A new record (new id, added now, never used, no arguments, no working folder).
    static WindowsProgram make(const QString& name, const QString& windowsPath, bool discovered);

    // The record for a program file the user picked: its file name without the extension as
    // name, the Windows form of its path, not discovered.
    static WindowsProgram picked(const QString& prefix, const QString& file);

    // How a host path is stored: "C:" and the backslashed rest for a file inside the prefix's
    // drive_c (the drive letter is always the upper-case C), the cleaned absolute path otherwise.
    static QString windowsForm(const QString& prefix, const QString& file);

    // One object of "programs.json": dates as seconds since 2001-01-01 with their fraction, the
    // id as upper-case UUID text, the optional keys only when present.
    QJsonObject toJson() const;
    // Absent when a required key is missing or any known key holds a value of the wrong type (an
    // id that is no UUID text, a date out of range). Unknown keys are ignored; null stands for an
    // absent optional.
    static std::optional<WindowsProgram> fromJson(const QJsonValue& json);
};

size_t qHash(const WindowsProgram& program, size_t seed = 0);

Q_DECLARE_METATYPE(WindowsProgram)
