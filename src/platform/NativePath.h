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

// Whether `name`, taken from outside (a manifest, a game's files), is one plain folder or file name
// that stays inside the folder it is put in: not empty, not "." or "..", and without a separator of
// either system ("/", "\\") or a NUL.
inline bool isPlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// Whether anything stands at the path; a link counts as itself, whether or not its target exists.
inline bool itemExists(const QString& path)
{
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(nativePath(path), ec));
}

} // namespace NativePath
