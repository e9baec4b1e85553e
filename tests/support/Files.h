#pragma once

#include <QByteArray>
#include <QString>

namespace TestSupport {

// The whole file as UTF-8 text; empty when it cannot be read.
QString readText(const QString& path);
// Writes the bytes, creating missing folders; false on failure.
bool writeFile(const QString& path, const QByteArray& bytes);

} // namespace TestSupport
