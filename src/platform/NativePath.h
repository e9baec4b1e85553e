#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <filesystem>
#include <system_error>

// Where Qt's file names meet std::filesystem: the file system takes the bytes Qt would use for a
// name (QFile::encodeName), and its error codes read as the system's own message.
namespace NativePath {

inline std::filesystem::path nativePath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

inline QString fromNative(const std::filesystem::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

inline QString reason(const std::error_code& ec)
{
    return QString::fromLocal8Bit(ec.message().c_str());
}

// Whether anything stands at the path; a link counts as itself, whether or not its target exists.
inline bool itemExists(const QString& path)
{
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(nativePath(path), ec));
}

} // namespace NativePath
