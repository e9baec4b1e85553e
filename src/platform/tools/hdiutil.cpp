// hdiutil for this platform: "attach" unpacks a disk image with 7-Zip into a fresh folder that
// stands in for the mounted volume and reports it as hdiutil does; "detach" removes that folder
// again.
//
//   hdiutil attach [-nobrowse] [-plist] IMAGE
//   hdiutil detach [-force] MOUNT-POINT
//
// Volumes live below a private folder of the user, as they do under /Volumes elsewhere:
// "$XDG_RUNTIME_DIR/quillfern/Volumes", or "<temp>/quillfern-<uid>/Volumes" without a runtime
// folder. Each attach gets its own uniquely named holder folder there, and the volume folder inside
// it carries the volume's name, so the mount point's last component is always exactly that name.
// Detach removes only such holder folders.
//
// The volume's name is the image's own label where its format carries one (the ISO 9660 volume
// identifier, the volume folder 7-Zip unpacks an HFS+ or APFS volume into); an ISO label cut at its
// 32 characters gives way to the file name that continues it. Otherwise it is the image's file name
// without its extension.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextStream>
#include <QXmlStreamWriter>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The 7-Zip child of a running attach, and the signal that asked this tool to stop. A stop kills
// the child at once; the attach then removes what it had unpacked.
std::atomic<pid_t> g_child {0};
volatile std::sig_atomic_t g_stopSignal = 0;

extern "C" void onStopSignal(int signal)
{
    g_stopSignal = signal;
    const pid_t child = g_child.load();
    if (child > 0)
        ::kill(child, SIGKILL);
}

void printError(const QString& text)
{
    QTextStream(stderr) << text << Qt::endl;
}

int fail(const QString& verb, const QString& reason)
{
    printError(QStringLiteral("hdiutil: %1 failed - %2").arg(verb, reason));
    return 1;
}

int usage()
{
    printError(QStringLiteral("Usage: hdiutil attach [-nobrowse] [-plist] IMAGE\n"
                              "       hdiutil detach [-force] MOUNT-POINT"));
    return 1;
}

fs::path nativePath(const QString& path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

// A folder that only this user may enter: created with mode 0700 when missing; an existing one
// must be a real folder (not a link) of this user, and loses any access of others.
bool ensurePrivateFolder(const QString& path, QString* why)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        *why = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat st {
    };
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        *why = QStringLiteral("%1 is not a private folder of this user").arg(path);
        return false;
    }
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) {
        *why = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

// The folder the volumes are placed in, made private on the way; absent with the reason when that
// is not possible.
std::optional<QString> volumesFolder(QString* why)
{
    QString base;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        base = QDir::cleanPath(runtime) + QStringLiteral("/quillfern");
    else
        base = QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/quillfern-") + QString::number(::getuid());
    const QString volumes = base + QStringLiteral("/Volumes");
    if (!ensurePrivateFolder(base, why) || !ensurePrivateFolder(volumes, why))
        return std::nullopt;
    return QFileInfo(volumes).canonicalFilePath();
}

// Removes a folder tree; folders unpacked without write access are opened up first so that their
// entries can go. Links are removed, never followed.
bool removeTree(const QString& path)
{
    const fs::path root = nativePath(path);
    std::error_code ec;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow, ec);
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::error_code ignored;
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(
                it->path(), fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow, ignored);
    }
    ec.clear();
    fs::remove_all(root, ec);
    return !ec;
}

// The ISO 9660 primary volume descriptor's volume identifier: 32 characters padded with spaces.
struct Label {
    QString text;
    bool fillsField = false; // all 32 characters are used, so the real name may have been longer
};

std::optional<Label> isoLabel(const QString& image)
{
    QFile file(image);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    constexpr qint64 kSector = 2048;
    // Volume descriptors start at sector 16 and end with a terminator (type 255).
    for (qint64 sector = 16; sector < 16 + 64; ++sector) {
        if (!file.seek(sector * kSector))
            return std::nullopt;
        const QByteArray descriptor = file.read(kSector);
        if (descriptor.size() < 72 || descriptor.mid(1, 5) != "CD001")
            return std::nullopt;
        const auto type = static_cast<unsigned char>(descriptor.at(0));
        if (type == 255)
            return std::nullopt;
        if (type != 1)
            continue;
        const QByteArray field = descriptor.mid(40, 32);
        Label label;
        label.text = QString::fromLatin1(field).trimmed();
        label.fillsField = label.text.size() == 32;
        return label;
    }
    return std::nullopt;
}

// A volume name that is safe as one folder name: "/" shows as ":" (as mounted volumes show it),
// control characters go, at most 255 bytes. Empty, "." and ".." are no names.
std::optional<QString> folderName(QString name)
{
    name.replace(QLatin1Char('/'), QLatin1Char(':'));
    name.remove(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")));
    name = name.trimmed();
    while (name.toUtf8().size() > 255)
        name.chop(1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return std::nullopt;
    return name;
}

QString volumeName(const std::optional<Label>& label, const QString& image)
{
    const QString stem = QFileInfo(image).completeBaseName();
    std::optional<QString> name;
    if (label && !label->text.isEmpty()) {
        const bool cut = label->fillsField && stem.size() > label->text.size() && stem.startsWith(label->text);
        name = folderName(cut ? stem : label->text);
    }
    if (!name)
        name = folderName(stem);
    return name.value_or(QStringLiteral("Untitled"));
}

QString toolOutput(QProcess& process)
{
    return QString::fromLocal8Bit(process.readAll()).trimmed();
}

void printAttached(const QString& hint, const QString& mountPoint, bool plist)
{
    QTextStream out(stdout);
    if (!plist) {
        out << hint << '\t' << mountPoint << Qt::endl;
        return;
    }
    QString xml;
    QXmlStreamWriter writer(&xml);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(-1); // tabs
    writer.writeStartDocument();
    writer.writeDTD(QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                   "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    writer.writeStartElement(QStringLiteral("plist"));
    writer.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    writer.writeStartElement(QStringLiteral("dict"));
    writer.writeTextElement(QStringLiteral("key"), QStringLiteral("system-entities"));
    writer.writeStartElement(QStringLiteral("array"));
    writer.writeStartElement(QStringLiteral("dict"));
    writer.writeTextElement(QStringLiteral("key"), QStringLiteral("content-hint"));
    writer.writeTextElement(QStringLiteral("string"), hint);
    writer.writeTextElement(QStringLiteral("key"), QStringLiteral("mount-point"));
    writer.writeTextElement(QStringLiteral("string"), mountPoint);
    writer.writeEndElement(); // dict
    writer.writeEndElement(); // array
    writer.writeEndElement(); // dict
    writer.writeEndElement(); // plist
    writer.writeEndDocument();
    out << xml;
    out.flush();
}

int attach(const QString& image, bool plist)
{
    const QFileInfo info(image);
    if (!info.exists())
        return fail(QStringLiteral("attach"), QStringLiteral("No such file or directory"));
    if (!info.isFile() || !info.isReadable())
        return fail(QStringLiteral("attach"), QStringLiteral("not recognized"));
    const QString imagePath = info.absoluteFilePath();

    QString sevenZip = QStandardPaths::findExecutable(QStringLiteral("7zz"));
    if (sevenZip.isEmpty())
        sevenZip = QStandardPaths::findExecutable(QStringLiteral("7z"));
    if (sevenZip.isEmpty())
        return fail(QStringLiteral("attach"), QStringLiteral("7-Zip (7zz) is not installed"));

    QString why;
    const auto volumes = volumesFolder(&why);
    if (!volumes)
        return fail(QStringLiteral("attach"), why);

    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction action {
        };
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }

    QByteArray holderTemplate = QFile::encodeName(*volumes + QStringLiteral("/XXXXXXXX"));
    if (!::mkdtemp(holderTemplate.data()))
        return fail(QStringLiteral("attach"), QString::fromLocal8Bit(std::strerror(errno)));
    const QString holder = QFile::decodeName(holderTemplate);
    const QString unpacked = holder + QStringLiteral("/.unpacking");
    const auto abandon = [&holder](int status) {
        removeTree(holder);
        return status;
    };
    if (!QDir().mkdir(unpacked))
        return abandon(fail(QStringLiteral("attach"), QStringLiteral("cannot create %1").arg(unpacked)));

    // Names reach 7-Zip only as arguments: "--" ends its switches, -spd keeps "*" and "?" in the
    // image's name literal.
    QProcess sevenZipRun;
    sevenZipRun.setProgram(sevenZip);
    sevenZipRun.setArguments({QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-bd"), QStringLiteral("-spd"),
        QStringLiteral("-o") + unpacked, QStringLiteral("--"), imagePath});
    sevenZipRun.setProcessChannelMode(QProcess::MergedChannels);
    sevenZipRun.setStandardInputFile(QProcess::nullDevice()); // an encrypted image fails instead of asking
    sevenZipRun.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    sevenZipRun.start();
    if (!sevenZipRun.waitForStarted(-1))
        return abandon(fail(QStringLiteral("attach"), sevenZipRun.errorString()));
    g_child.store(static_cast<pid_t>(sevenZipRun.processId()));
    if (g_stopSignal)
        ::kill(g_child.load(), SIGKILL);
    sevenZipRun.waitForFinished(-1);
    g_child.store(0);
    const QString report = toolOutput(sevenZipRun);
    if (g_stopSignal)
        return abandon(128 + g_stopSignal);
    // 7-Zip: 0 done, 1 done with warnings (such as an image that opened as another format than its
    // extension says), 2 and above failed.
    if (sevenZipRun.exitStatus() != QProcess::NormalExit || sevenZipRun.exitCode() >= 2) {
        printError(report);
        return abandon(fail(QStringLiteral("attach"), QStringLiteral("image not recognized")));
    }

    QStringList types;
    static const QRegularExpression typeLine(QStringLiteral("^Type = (.+)$"), QRegularExpression::MultilineOption);
    for (auto it = typeLine.globalMatch(report); it.hasNext();)
        types << it.next().captured(1).trimmed();
    const QString hint = types.isEmpty() ? QStringLiteral("unknown") : types.last();

    // 7-Zip unpacks an HFS+ or APFS volume into a folder named after the volume, beside entries of
    // its own in brackets ("[HFS+ Private Data]"); that folder is the volume.
    QString content = unpacked;
    std::optional<Label> label;
    const bool macVolume = std::any_of(types.cbegin(), types.cend(), [](const QString& type) {
        return type.compare(QLatin1String("HFS"), Qt::CaseInsensitive) == 0
            || type.compare(QLatin1String("HFSX"), Qt::CaseInsensitive) == 0
            || type.compare(QLatin1String("APFS"), Qt::CaseInsensitive) == 0;
    });
    if (macVolume) {
        QFileInfoList top;
        const auto entries
            = QDir(unpacked).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& entry : entries) {
            const QString name = entry.fileName();
            if (!(name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']'))))
                top << entry;
        }
        if (top.size() == 1 && top.first().isDir() && !top.first().isSymLink()) {
            content = top.first().absoluteFilePath();
            label = Label {top.first().fileName(), false};
        }
    } else {
        label = isoLabel(imagePath);
    }

    const QString mountPoint = holder + QLatin1Char('/') + volumeName(label, imagePath);
    std::error_code ec;
    fs::rename(nativePath(content), nativePath(mountPoint), ec);
    if (ec)
        return abandon(fail(QStringLiteral("attach"), QString::fromStdString(ec.message())));
    fs::permissions(nativePath(mountPoint), fs::perms::owner_all, fs::perm_options::add, ec);
    if (content != unpacked)
        removeTree(unpacked);
    if (g_stopSignal)
        return abandon(128 + g_stopSignal);

    printAttached(hint, mountPoint, plist);
    return 0;
}

int detach(const QString& mountPoint)
{
    const QFileInfo info(mountPoint);
    if (!info.exists() && !info.isSymLink())
        return fail(QStringLiteral("detach"), QStringLiteral("No such file or directory"));
    QString why;
    const auto volumes = volumesFolder(&why);
    // Only a volume folder this tool made is removed: a real folder (not a link) inside a holder
    // folder directly below the volumes folder. Anything else is refused and left alone.
    const QString canonical = info.canonicalFilePath();
    const QString holder = QFileInfo(canonical).path();
    if (!volumes || info.isSymLink() || !info.isDir() || canonical.isEmpty() || holder == *volumes
        || QFileInfo(holder).path() != *volumes)
        return fail(QStringLiteral("detach"), QStringLiteral("%1 is not a mounted volume").arg(mountPoint));
    if (!removeTree(holder))
        return fail(QStringLiteral("detach"), QStringLiteral("%1 could not be removed").arg(mountPoint));
    QTextStream(stdout) << '"' << info.fileName() << "\" ejected." << Qt::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty())
        return usage();
    const QString verb = arguments.takeFirst();

    QStringList operands;
    bool plist = false;
    for (const QString& argument : arguments) {
        if (verb == QLatin1String("attach") && argument == QLatin1String("-nobrowse"))
            continue; // nothing shows volumes here
        if (verb == QLatin1String("attach") && argument == QLatin1String("-plist"))
            plist = true;
        else if (verb == QLatin1String("detach") && argument == QLatin1String("-force"))
            continue; // nothing keeps a volume folder busy, so plain and forced detach are one
        else if (argument.startsWith(QLatin1Char('-')))
            return usage();
        else
            operands << argument;
    }
    if (operands.size() != 1)
        return usage();
    if (verb == QLatin1String("attach"))
        return attach(operands.first(), plist);
    if (verb == QLatin1String("detach"))
        return detach(operands.first());
    return usage();
}
