#pragma once

#include <QByteArray>
#include <QString>

// Small file fixtures for tests. The writers record a test failure (QVERIFY) when the file
// system refuses, and the test goes on, so each call stays one line at the call site.
namespace TestSupport {

// The whole file as UTF-8 text / as bytes; empty when it cannot be read.
QString readText(const QString& path);
QByteArray readBytes(const QString& path);

// Writes the bytes, creating missing folders.
void writeFile(const QString& path, const QByteArray& bytes);

// Creates a symbolic link at `path` holding `target` as written, creating missing folders.
void makeLink(const QString& target, const QString& path);

// The target written into a symbolic link, not resolved; empty when `path` is no link.
QString linkTarget(const QString& path);

} // namespace TestSupport
