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

// Sets the immutable flag of the item as `chattr +i` does; false when this user (clearing and
// setting it takes CAP_LINUX_IMMUTABLE) or the file system cannot. Clear it with
// FileFlags::clearImmutable before the item is to be removed.
bool setImmutable(const QString& path);

} // namespace TestSupport
