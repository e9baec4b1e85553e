#include "platform/FileFlags.h"

#include "platform/PlatformError.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString attributesError(const QString& path, int error)
{
    return QStringLiteral("Die Attribute von „%1“ können nicht gelesen werden: %2").arg(path, reason(error));
}

// Errors by which a file system says that it keeps no flags of this kind.
bool flagsUnsupported(int error)
{
    return error == ENOTTY || error == EOPNOTSUPP || error == EINVAL || error == ENOSYS;
}

// An open descriptor of the item itself, for the flag requests; -1 with errno set.
int openItem(const QByteArray& native)
{
    // O_NONBLOCK: a FIFO or device must not block the opening. O_NOFOLLOW: a link's target is not
    // the item asked about.
    return ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
}

class Descriptor
{
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

namespace FileFlags {

bool isImmutable(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat status {
    };
    if (::lstat(native.constData(), &status) != 0)
        throw PlatformError(attributesError(path, errno));
    if (S_ISLNK(status.st_mode))
        return false;
    const Descriptor item(openItem(native));
    if (item.get() < 0)
        throw PlatformError(attributesError(path, errno));
    int flags = 0;
    if (::ioctl(item.get(), FS_IOC_GETFLAGS, &flags) != 0) {
        if (flagsUnsupported(errno))
            return false;
        throw PlatformError(attributesError(path, errno));
    }
    return (flags & FS_IMMUTABLE_FL) != 0;
}

void clearImmutable(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const Descriptor item(openItem(native));
    int flags = 0;
    if (item.get() < 0 || ::ioctl(item.get(), FS_IOC_GETFLAGS, &flags) != 0)
        throw PlatformError(attributesError(path, errno));
    flags &= ~FS_IMMUTABLE_FL;
    if (::ioctl(item.get(), FS_IOC_SETFLAGS, &flags) != 0)
        throw PlatformError(
            QStringLiteral("Der Schreibschutz von „%1“ lässt sich nicht aufheben: %2").arg(path, reason(errno)));
}

} // namespace FileFlags
