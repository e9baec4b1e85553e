/*
 * Creates and reads files and links for tests and sets the immutable flag through ioctl. The
 * writers make parent folders first and report trouble through QVERIFY, while the readers return
 * an empty value without failing the test.
 */
#include "support/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <filesystem>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace TestSupport {

QString readText(const QString& path)
{
    return QString::fromUtf8(readBytes(path));
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    // An unreadable file and an empty one give the same result.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QVERIFY2(file.write(bytes) == bytes.size(), qPrintable(path));
}

void makeLink(const QString& target, const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    std::error_code ec;
    // Does not replace an existing item; that counts as a failure.
    std::filesystem::create_symlink(target.toStdString(), path.toStdString(), ec);
    QVERIFY2(!ec, qPrintable(path));
}

QString linkTarget(const QString& path)
{
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(path.toStdString(), ec);
    return ec ? QString() : QString::fromStdString(target.string());
}

bool setImmutable(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    // Setting replaces the whole set of flags, so the current ones are read first and kept. If
    // reading fails, nothing is written.
    flags |= FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

} // namespace TestSupport
