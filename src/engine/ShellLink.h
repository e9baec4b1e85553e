#pragma once

#include <QHash>
#include <QString>

#include <optional>

// Windows shortcut files (.lnk) as they lie in a prefix's Start menu.
namespace ShellLink {

// The Windows path of the program the shortcut at `path` points to ("C:\…\x.exe"), found by a
// tolerant scan rather than a full parse: after the 76-byte header, the first 8-bit drive-letter
// path (letter, ":" and "\", up to the next zero byte) that ends in ".exe" in any letter case and is
// shorter than 400 characters. Paths stored only as UTF-16 text are not seen. Nothing for a file
// that cannot be read, is 81 bytes or shorter, lacks the header size 76 at its start, or holds no
// such path.
// A path's bytes are read as UTF-8 when they are valid UTF-8, else in the ANSI code page that the
// prefix holding the shortcut records in its registry (Windows-1252 when there is none, as for
// German, English and the other Western European locales). When the path is the local base path
// of the link information and the link also carries it as UTF-16 text, that text is the answer.
std::optional<QString> target(const QString& path);

// Reads the shortcuts of one walk over a Start menu, with the same answers as target(). A prefix's
// code page is read from its system.reg the first time one of its shortcuts needs it and then kept,
// so the walk reads each prefix's registry (megabytes) at most once, not once per shortcut. One
// reader serves one thread.
class Reader
{
public:
    std::optional<QString> target(const QString& path);

private:
    QHash<QString, int> m_codePages; // by the registry file they were read from
};

} // namespace ShellLink
