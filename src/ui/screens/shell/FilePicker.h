#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The one file picker of the window: asks for one existing file (no folders) with one of the given
// file-name extensions, starting in the Downloads folder. It opens as a sheet of `parent`'s window,
// or, without a window, application-modal; in both cases it returns at once and the choice arrives
// later on the main thread. The extension is compared without letter case (SETUP.EXE counts as an
// "exe"), both in what the picker lists and in what it hands on. Cancelling, or a file with
// another extension, calls nothing and says nothing.
namespace FilePicker {

// `extensions` in lower case without the dot ("exe", "msi"); `then` gets the chosen file's path.
void choose(
    QWidget* parent, const QString& title, const QStringList& extensions, std::function<void(QString path)> then);

// The picker's name filter, "Dateien .exe, .msi (…)": each extension's pattern matches every
// spelling of it, since the file system tells letter cases apart.
QString nameFilter(const QStringList& extensions);
// Whether the file's extension, lower-cased, is one of `extensions`.
bool accepts(const QString& path, const QStringList& extensions);

} // namespace FilePicker
