#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Linux publishes the facts the models read about the machine as files: /proc, /sys and the state
// of system services under /var/lib. They are read below one root, "/" in the application and a
// fixture tree in tests, so a test can give the readers a battery, a hybrid processor or a hot
// thermal zone this machine does not have.
namespace SystemRoot {

// The file at the absolute path `absolute` ("/sys/class/power_supply") below the root.
QString path(const QString& absolute);

// The first line of a small text file below the root, trimmed; absent when it cannot be read.
std::optional<QString> readLine(const QString& absolute);

// Every line of a text file, read until the stream ends: files under /proc report a size of 0, so
// QFile::atEnd() is true before the first read and a loop on it reads nothing. `filePath` is a real
// path (already below the root); reading stops at a budget that no kernel file comes near. Absent
// when the file cannot be opened.
std::optional<QStringList> readLines(const QString& filePath);

void setForTesting(const std::optional<QString>& root);

} // namespace SystemRoot
