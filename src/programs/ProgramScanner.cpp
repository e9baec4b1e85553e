/*
 * Builds the program list from two sources and turns stored Windows paths into host paths. scan()
 * takes the Start-menu shortcuts first, adds the Program Files finds whose path is still unknown,
 * collapses copies of one program and sorts the rest by name. Both sources filter through
 * isExcluded(), which compares whole names, and isHelperName(), which looks for fragments.
 * fileURL() works separately: it normalises the path as text first, then looks for the host's
 * spelling on disk.
 */
#include "programs/ProgramScanner.h"

#include "engine/ShellLink.h"

#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QHash>
#include <QLocale>

#include <algorithm>

namespace {

// Parts of the names of uninstallers, set-ups, updaters, crash reporters and the like, tested in
// this order.
constexpr const char16_t* kHelperFragments[] = {
    u"unins",
    u"setup",
    u"install",
    u"redist",
    u"vcredist",
    u"dxsetup",
    u"crash",
    u"report",
    u"updater",
    u"update",
    u"helper",
    u"service",
    u"daemon",
    u"launcher_installer",
    u"dotnet",
    u"directx",
    u"prereq",
    u"config.exe",
    u"readme",
    u"eula",
    u"register",
};

// Hidden and system entries are asked for because QDir leaves them out by default. Without
// NoDotAndDotDot, bestExecutable() would descend into the folder itself and its parent.
constexpr QDir::Filters kEverything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

// Where the Start menus keep their shortcuts, below a user's folder and below drive_c.
const QString kUserStartMenu = QStringLiteral("AppData/Roaming/Microsoft/Windows/Start Menu/Programs");
const QString kCommonStartMenu = QStringLiteral("ProgramData/Microsoft/Windows/Start Menu/Programs");

QString driveC(const QString& prefix)
{
    return prefix + QStringLiteral("/drive_c");
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

// The rest of a drive path as Windows reads it: empty pieces and "." dropped, ".." taking back
// one piece but never leaving the drive's root.
QString withinDrive(const QString& rest)
{
    // For example "Games/./Foo/../../../Bar.exe" gives "Bar.exe": two of the ".." take back Foo
    // and Games, the third finds nothing left and is ignored.
    QStringList kept;
    for (const QString& piece : rest.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece == QLatin1String("."))
            continue;
        if (piece == QLatin1String("..")) {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(piece);
    }
    return kept.join(QLatin1Char('/'));
}

QString joined(const QString& base, const QString& rest)
{
    // An empty rest, as from "C:\", yields the base without a trailing slash.
    return rest.isEmpty() ? base : base + QLatin1Char('/') + rest;
}

// Wine finds a file whatever the letter case of the path that names it; the host's file system
// does not. Each piece of `rest` that does not exist as written is matched without case among
// its folder's entries (the first by name when several match); from the first piece that matches
// nothing on, the rest is kept as written.
QString withWineCase(const QString& base, const QString& rest)
{
    const QString written = joined(base, rest);
    // A path that exists as written is returned without listing a single folder.
    if (rest.isEmpty() || QFileInfo::exists(written))
        return written;
    QString path = base;
    const QStringList pieces = rest.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString exact = path + QLatin1Char('/') + pieces[i];
        if (QFileInfo::exists(exact)) {
            path = exact;
            continue;
        }
        // Sorted by name, so that of "Foo" and "foo" the same one is picked on every call.
        const QStringList entries = QDir(path).entryList(kEverything, QDir::Name);
        const auto match = std::find_if(entries.cbegin(), entries.cend(),
            [&](const QString& entry) { return entry.compare(pieces[i], Qt::CaseInsensitive) == 0; });
        // With "Program Files" on disk but no Foo in it, "program files/Foo/a.exe" becomes
        // "Program Files/Foo/a.exe": the pieces matched so far keep the host's spelling.
        if (match == entries.cend())
            return joined(path, pieces.mid(i).join(QLatin1Char('/')));
        path += QLatin1Char('/') + *match;
    }
    return path;
}

// The path with every symbolic link along its existing part resolved; the part that does not
// exist is kept as written.
QString resolvingLinks(const QString& path)
{
    QString existing = QDir::cleanPath(path);
    QStringList missing;
    // canonicalFilePath() is empty for a path that does not exist, so each pass moves the last
    // piece to `missing` and tries the parent. The pieces are collected deepest first, hence the
    // reversal before they are joined.
    while (!existing.isEmpty()) {
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        if (!canonical.isEmpty()) {
            std::reverse(missing.begin(), missing.end());
            return QDir::cleanPath(joined(canonical, missing.join(QLatin1Char('/'))));
        }
        const QFileInfo info(existing);
        // The root has no file name, so there is nothing left to climb.
        if (info.fileName().isEmpty())
            break;
        missing.append(info.fileName());
        existing = info.path();
    }
    return path;
}

// The name is part of the key, so two programs that both start a "launcher.exe" stay apart as long
// as their names differ.
QString collapseKey(const WindowsProgram& program)
{
    return program.name.toLower() + QLatin1Char('|') + program.executableName().toLower();
}

bool isInX86(const WindowsProgram& program)
{
    return program.windowsPath.toLower().contains(QLatin1String("(x86)"));
}

} // namespace

namespace ProgramScanner {

const QSet<QString>& skipDirs()
{
    // Built once on the first call, which C++ guards against threads arriving together. Entries
    // must be lower-case, since isExcluded() lower-cases only the name it looks up.
    static const QSet<QString> names {
        QStringLiteral("windows"),
        QStringLiteral("common files"),
        QStringLiteral("microsoft"),
        QStringLiteral("reference assemblies"),
        QStringLiteral("msbuild"),
        QStringLiteral("temp"),
        QStringLiteral("windowsapps"),
        QStringLiteral("windows kits"),
        QStringLiteral("windows defender"),
    };
    return names;
}

const QSet<QString>& wineBuiltins()
{
    static const QSet<QString> names {
        QStringLiteral("windows media player"),
        QStringLiteral("internet explorer"),
        QStringLiteral("windows nt"),
        QStringLiteral("windows photo viewer"),
        QStringLiteral("windows mail"),
        QStringLiteral("windows sidebar"),
        QStringLiteral("windows portable devices"),
        QStringLiteral("uninstall information"),
        QStringLiteral("microsoft.net"),
        QStringLiteral("msxml"),
        QStringLiteral("wine"),
        QStringLiteral("gecko"),
        QStringLiteral("mono"),
    };
    return names;
}

const QSet<QString>& handledElsewhere()
{
    static const QSet<QString> names {QStringLiteral("steam"), QStringLiteral("steamsetup")};
    return names;
}

bool isExcluded(const QString& name)
{
    const QString key = name.toLower();
    return skipDirs().contains(key) || wineBuiltins().contains(key) || handledElsewhere().contains(key);
}

// A fragment counts anywhere in the text, so a short new entry in the table can hide ordinary
// programs: "report" already matches "Reporter".
bool isHelperName(const QString& text)
{
    const QString lower = text.toLower();
    for (const char16_t* fragment : kHelperFragments) {
        if (lower.contains(QStringView(fragment)))
            return true;
    }
    return false;
}

QList<WindowsProgram> fromStartMenu(const QString& prefix)
{
    // The common menu comes first and the users' menus after it. Because scan() lets the last
    // shortcut to a path win, a user's shortcut names the program over the common one.
    QStringList roots {driveC(prefix) + QLatin1Char('/') + kCommonStartMenu};
    const QString users = driveC(prefix) + QStringLiteral("/users");
    for (const QString& user : QDir(users).entryList(kEverything, QDir::NoSort))
        roots.append(users + QLatin1Char('/') + user + QLatin1Char('/') + kUserStartMenu);

    QList<WindowsProgram> found;
    ShellLink::Reader shortcuts;
    for (const QString& root : std::as_const(roots)) {
        // Linked folders are not followed: a link back up the tree would never end.
        QDirIterator walk(
            root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            const QFileInfo shortcut = walk.nextFileInfo();
            if (shortcut.suffix().toLower() != QLatin1String("lnk"))
                continue;
            // Only the last suffix is cut, so "Foo 1.2.lnk" is named "Foo 1.2".
            const QString name = shortcut.completeBaseName();
            // Tested before the target is asked for, so a rejected shortcut is never resolved.
            if (isHelperName(name) || isExcluded(name))
                continue;
            const std::optional<QString> target = shortcuts.target(shortcut.filePath());
            // The whole target path is tested, folders included: a program below "C:\Setup" is
            // left out whatever its own name.
            if (!target || !target->toLower().endsWith(QLatin1String(".exe")) || isHelperName(*target))
                continue;
            found.append(WindowsProgram::make(name, *target, true));
        }
    }
    return found;
}

QList<WindowsProgram> fromProgramFiles(const QString& prefix)
{
    QList<WindowsProgram> found;
    for (const QString& folderName : {QStringLiteral("Program Files"), QStringLiteral("Program Files (x86)")}) {
        const QString folder = driveC(prefix) + QLatin1Char('/') + folderName;
        for (const QFileInfo& entry : QDir(folder).entryInfoList(kEverything, QDir::NoSort)) {
            if (!entry.isDir() || isExcluded(entry.fileName()))
                continue;
            // Depth 2 finds "Foo/bin/foo.exe" but not "Foo/bin/x64/foo.exe".
            const std::optional<QFileInfo> program = bestExecutable(entry.filePath(), 2);
            if (!program)
                continue;
            found.append(
                WindowsProgram::make(entry.fileName(), WindowsProgram::windowsForm(prefix, program->filePath()), true));
        }
    }
    return found;
}

std::optional<QFileInfo> bestExecutable(const QString& folder, int depth)
{
    // Ends the recursion; the fixed depth also bounds it when a linked folder points back up the
    // tree.
    if (depth < 1)
        return std::nullopt;
    // The listing reads each entry's type and size together with its name.
    const QFileInfoList entries = QDir(folder).entryInfoList(kEverything, QDir::NoSort);
    const QString folderKey = QFileInfo(folder).fileName().toLower();

    std::optional<QFileInfo> nameMatch;
    std::optional<QFileInfo> largest;
    qint64 largestSize = 0;
    for (const QFileInfo& entry : entries) {
        // A folder that merely ends in ".exe" is no program.
        if (entry.suffix().toLower() != QLatin1String("exe") || !entry.isFile())
            continue;
        const QString base = entry.completeBaseName();
        if (isHelperName(base) || isExcluded(base))
            continue;
        if (base.toLower() == folderKey)
            nameMatch = entry;
        // Strictly larger than a start of 0, so an empty file never becomes the largest, and of
        // equal sizes the first listed stays.
        if (entry.size() > largestSize) {
            largest = entry;
            largestSize = entry.size();
        }
    }
    // The name decides before the size: in a folder "Foo", a Foo.exe of 2 MB beats an Engine.exe
    // of 50 MB.
    if (nameMatch)
        return nameMatch;
    if (largest)
        return largest;

    // Reached only when this folder has no candidate of its own. The first subfolder with a find
    // wins; finds of different subfolders are not compared.
    for (const QFileInfo& entry : entries) {
        if (!entry.isDir() || isExcluded(entry.fileName()))
            continue;
        if (std::optional<QFileInfo> found = bestExecutable(entry.filePath(), depth - 1))
            return found;
    }
    return std::nullopt;
}

QList<WindowsProgram> collapseDuplicates(const QList<WindowsProgram>& programs)
{
    QList<WindowsProgram> kept;
    QHash<QString, qsizetype> positions;
    for (const WindowsProgram& program : programs) {
        const QString key = collapseKey(program);
        const auto slot = positions.constFind(key);
        if (slot == positions.cend()) {
            positions.insert(key, kept.size());
            kept.append(program);
        } else if (isInX86(kept[*slot]) && !isInX86(program)) {
            // Replaced in place, so the record keeps its position and the stored index stays
            // valid.
            kept[*slot] = program;
        }
    }
    return kept;
}

QList<WindowsProgram> scan(const QString& prefix)
{
    // Keyed by the path without case, in first-seen order.
    QList<WindowsProgram> byPath;
    // Paths are merged before collapseDuplicates() because its key contains the name: a shortcut
    // "Foo Editor" and a folder "Foo" leading to the same file would both survive it.
    QHash<QString, qsizetype> positions;
    // Of several shortcuts to one program the last one found names it.
    for (const WindowsProgram& program : fromStartMenu(prefix)) {
        const QString key = program.windowsPath.toLower();
        const auto slot = positions.constFind(key);
        if (slot == positions.cend()) {
            positions.insert(key, byPath.size());
            byPath.append(program);
        } else {
            byPath[*slot] = program;
        }
    }
    // A shortcut's record wins over the folder find of the same file.
    for (const WindowsProgram& program : fromProgramFiles(prefix)) {
        const QString key = program.windowsPath.toLower();
        if (positions.contains(key))
            continue;
        positions.insert(key, byPath.size());
        byPath.append(program);
    }

    QList<WindowsProgram> programs = collapseDuplicates(byPath);
    QCollator collator {QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Stable, so programs whose names compare equal keep the first-seen order, shortcuts before
    // folder finds.
    std::stable_sort(programs.begin(), programs.end(),
        [&collator](const WindowsProgram& a, const WindowsProgram& b) { return collator.compare(a.name, b.name) < 0; });
    return programs;
}

QString fileURL(const QString& path, const QString& prefix)
{
    QString slashed = path;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The size test comes first and guards the three index accesses. "C:foo", without a slash
    // after the colon, is no drive path.
    const bool isDrivePath = slashed.size() >= 3 && isAsciiLetter(slashed[0]) && slashed[1] == QLatin1Char(':')
        && slashed[2] == QLatin1Char('/');
    if (!isDrivePath)
        return path;

    const QChar drive = slashed[0].toLower();
    const QString rest = withinDrive(slashed.mid(3));
    // Links are not resolved here, so the result stays spelled below the prefix's drive_c: with
    // prefix "/p", "C:\Games\..\Foo\a.exe" gives "/p/drive_c/Foo/a.exe" if nothing on disk differs
    // in case.
    if (drive == QLatin1Char('c'))
        return withWineCase(QDir::cleanPath(driveC(prefix)), rest);

    const QString link = QDir::cleanPath(prefix + QStringLiteral("/dosdevices/") + drive + QLatin1Char(':'));
    // exists() follows the link, so a dangling one counts as missing. Case is matched before links
    // are resolved, because canonical paths are found only for the host's own spelling.
    if (QFileInfo::exists(link))
        return resolvingLinks(withWineCase(link, rest));
    // Without a link the rest is taken as written, with no case matching: "Z:\opt\a.exe" gives
    // "/opt/a.exe".
    if (drive == QLatin1Char('z'))
        return QLatin1Char('/') + rest;
    return joined(link, rest);
}

} // namespace ProgramScanner
