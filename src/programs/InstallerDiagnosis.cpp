/*
 * Turns the traces of one run into a single verdict. examine() splits the Wine log into lines,
 * loads the fresh setup logs once and then walks a chain of rules; the first rule that fits
 * returns, so their order decides when a log shows several causes. Setup logs pass through
 * recentSetupLogs(), which filters by name, age and size, readSmallFile(), which enforces the size
 * again, and decode(), which settles the encoding. The rules search with firstLines() for evidence
 * and with firstMatch() for values to quote. Nothing is kept between calls, and an unreadable log
 * is left out instead of failing the diagnosis.
 */
#include "programs/InstallerDiagnosis.h"

#include "platform/OutsideFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <functional>

namespace {

// The limit is exclusive: a log of exactly 8388608 bytes is already refused, both by its listed
// size and after reading.
constexpr qint64 setupLogLimit = 8 * 1024 * 1024;

// Each verdict of examine() carries one of these three values; a new one must also be added to the
// list at guideID in the header.
const QString dotNetGuide = QStringLiteral("windows-dotnet");
const QString driverGuide = QStringLiteral("windows-treiber");
const QString installerGuide = QStringLiteral("installer-fehler");

// The first `count` lines that `keep` accepts, in order.
QStringList firstLines(const QStringList& lines, qsizetype count, const std::function<bool(const QString&)>& keep)
{
    QStringList taken;
    for (const QString& line : lines) {
        // Tested before the line is looked at, so a count of 0 gives an empty list and the scan
        // stops as soon as enough lines are taken.
        if (taken.size() >= count)
            break;
        if (keep(line))
            taken.append(line);
    }
    return taken;
}

// Case-sensitive, so the search texts in examine() must be spelled exactly as the log writes them.
bool contains(const QString& line, QLatin1StringView text)
{
    return line.contains(text);
}

// UTF-16LE with every surrogate paired; a leading byte-order mark is dropped.
std::optional<QString> strictUtf16LittleEndian(const QByteArray& data)
{
    // Half a code unit at the end means the bytes are not whole UTF-16, and decode() then falls
    // back to UTF-8.
    if (data.size() % 2 != 0)
        return std::nullopt;
    QString text;
    text.reserve(data.size() / 2);
    for (qsizetype i = 0; i < data.size(); i += 2) {
        // The low byte comes first: 41 00 gives 0x0041, "A". The casts to quint8 matter where char
        // is signed: E4 00 would otherwise be extended to 0xFFE4 instead of 0x00E4.
        const auto unit = char16_t(quint8(data[i]) | (quint8(data[i + 1]) << 8));
        text.append(QChar(unit));
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
                return std::nullopt;
            // Steps over the low half of the pair just checked; the next round would otherwise
            // take it for an unpaired surrogate and reject valid text.
            ++i;
        } else if (c.isLowSurrogate()) {
            return std::nullopt;
        }
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// The file's whole content when it is smaller than the limit; nothing when it cannot be read or
// is not. The limit also holds for a log that grew after it was listed.
std::optional<QByteArray> readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reads at most the limit, so memory stays bounded even if the file is still growing. A result
    // shorter than the limit is the whole file; one that fills it may have been cut and is refused
    // below. The error check is needed as well, because a failed read can also return few or no
    // bytes.
    const QByteArray data = file.read(setupLogLimit);
    if (file.error() != QFileDevice::NoError || data.size() >= setupLogLimit)
        return std::nullopt;
    return data;
}

} // namespace

QString InstallerDiagnosis::meaning(qint32 status)
{
    // The phrases have no capital at the start and no full stop, because examine() sets them
    // between a dash and a full stop. 1618 has no case here: examine() answers it earlier with a
    // remedy, and a direct call gets the default phrase.
    switch (status) {
    case 1:
        return QStringLiteral("das Setup meldet einen allgemeinen Fehler oder wurde abgebrochen");
    case 2:
        return QStringLiteral("das Setup wurde vorzeitig beendet");
    case 5:
        return QStringLiteral("der Zugriff wurde verweigert");
    case 67:
        return QStringLiteral("eine Voraussetzung des Setups fehlt (InstallShield bricht so ab, wenn eine "
                              "mitgelieferte Laufzeit nicht installiert werden konnte)");
    case 112:
        return QStringLiteral("auf dem Laufwerk ist nicht genug Platz");
    case 193:
        return QStringLiteral("die Datei ist kein gültiges Windows-Programm");
    case 216:
        return QStringLiteral("die Datei ist für eine andere Prozessorarchitektur gebaut");
    case 1603:
        return QStringLiteral("der Windows Installer hat einen schweren Fehler gemeldet");
    case 1619:
        return QStringLiteral("das Paket ließ sich nicht öffnen — vermutlich ist der Download unvollständig");
    case 1620:
        return QStringLiteral("das Paket ist beschädigt");
    case 1633:
        return QStringLiteral("das Paket ist für eine andere Plattform gebaut");
    case 1638:
        return QStringLiteral("eine andere Fassung des Programms ist bereits installiert");
    case 1639:
        return QStringLiteral("das Setup hat die Befehlszeile nicht verstanden");
    // NT status codes have the top bit set and so arrive negative in a signed status: 0xC0000005
    // is 3221225477, less 4294967296 gives -1073741819.
    case -1073741819: // 0xC0000005
        return QStringLiteral("das Setup ist wegen eines Speicherzugriffsfehlers abgestürzt");
    case -1073741515: // 0xC0000135
        return QStringLiteral("eine Windows-Bibliothek wurde nicht gefunden");
    case -1073740791: // 0xC0000409
        return QStringLiteral("das Setup hat sich aus Sicherheitsgründen selbst beendet");
    default:
        return QStringLiteral("dafür gibt es keine bekannte Bedeutung, die Belege stehen darunter");
    }
}

QString InstallerDiagnosis::decode(const QByteArray& data)
{
    // The size test comes first and guards the two index accesses. The bytes 41 00 42 00 43 00
    // count as UTF-16 through the zero second byte and give "ABC"; with one more byte the strict
    // decoder refuses them and they are read as UTF-8.
    const bool looksUtf16
        = data.size() >= 5 && (data[1] == '\0' || (quint8(data[0]) == 0xFF && quint8(data[1]) == 0xFE));
    if (looksUtf16) {
        if (auto text = strictUtf16LittleEndian(data))
            return *text;
    }
    return QString::fromUtf8(data);
}

QList<InstallerDiagnosis::SetupLog> InstallerDiagnosis::recentSetupLogs(const QString& folder, const QDateTime& since)
{
    // Needs at least one character between the brackets and also matches across line breaks, so a
    // tag spread over two lines joins them. Plain text between a "<" and a later ">" is removed
    // too.
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    static const QStringList extensions
        = {QStringLiteral("log"), QStringLiteral("txt"), QStringLiteral("html"), QStringLiteral("htm")};

    QList<SetupLog> logs;
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        // suffix() is what follows the last dot, so "setup.log.txt" is judged as "txt".
        if (!extensions.contains(entry.suffix().toLower()))
            continue;
        // Regular files only: a pipe or device under a log's name would block the reading.
        if (!entry.isFile())
            continue;
        const QDateTime modified = entry.lastModified();
        // A log modified exactly at `since` still counts. The size test here spares opening a
        // large file.
        if (!modified.isValid() || modified < since || entry.size() >= setupLogLimit)
            continue;
        const std::optional<QByteArray> data = readSmallFile(entry.filePath());
        if (!data)
            continue;
        QString text = decode(*data);
        // A space instead of nothing keeps neighbouring words apart: "error<br>1603" becomes
        // "error 1603", which the search for "error " in examine() still finds.
        text.replace(tag, QStringLiteral(" "));
        logs.append({entry.fileName(), text});
    }
    return logs;
}

std::optional<QStringList> InstallerDiagnosis::firstMatch(const QString& pattern, const QStringList& lines)
{
    const QRegularExpression expression(pattern);
    if (!expression.isValid())
        return std::nullopt;
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = expression.match(line);
        if (!match.hasMatch())
            continue;
        QStringList captures;
        for (int group = 1; group <= expression.captureCount(); ++group) {
            // A group that took no part has the start -1. Leaving it out moves later captures
            // forward, so a caller that reads by position needs a pattern whose groups all take
            // part in every match.
            if (match.capturedStart(group) >= 0)
                captures.append(match.captured(group));
        }
        // A pattern without groups gives an empty list here, which differs from the nothing
        // returned when no line matches.
        return captures;
    }
    return std::nullopt;
}

InstallerDiagnosis InstallerDiagnosis::examine(qint32 status, const QString& wineLog, const QString& tempDir,
    const QDateTime& since, const InstallerProbe& probe, bool hasDotNet)
{
    const QStringList lines = OutsideFile::splitLines(wineLog);
    const QList<SetupLog> setupLogs = recentSetupLogs(tempDir, since);
    QStringList setupTexts;
    for (const SetupLog& log : setupLogs)
        setupTexts.append(log.text);
    // The line break keeps the last line of one log from running into the first line of the next.
    // Only the rule for a failed Windows Installer action reads this text.
    const QString setupText = setupTexts.join(QLatin1Char('\n'));

    // Missing .NET Framework. A setup that tried to install .NET itself leaves a log named after
    // it; that road does not work under Wine.
    if (!hasDotNet) {
        const auto isDotNetLine = [](const QString& line) {
            return (contains(line, QLatin1StringView("mscoree")) && contains(line, QLatin1StringView("not found")))
                || contains(line, QLatin1StringView("Wine Mono is not installed"))
                || contains(line, QLatin1StringView("CLRRuntimeInfo"));
        };
        const QStringList dotNetLines = firstLines(lines, lines.size(), isDotNetLine);
        const bool setupTriedDotNet = std::any_of(setupLogs.cbegin(), setupLogs.cend(),
            [](const SetupLog& log) { return log.name.contains(QLatin1StringView(".NET Framework")); });
        // Any one of the three signs is enough. When only the probe speaks for .NET, the verdict
        // has no evidence lines.
        if (setupTriedDotNet || !dotNetLines.isEmpty() || probe.needsDotNetFramework) {
            QStringList evidence = dotNetLines.mid(0, 4);
            if (setupTriedDotNet)
                evidence.append(QStringLiteral("Das Setup hat versucht, .NET Framework selbst zu installieren "
                                               "(Protokoll in %TEMP%) — dieser Weg funktioniert unter Wine nicht."));
            return {QStringLiteral("Das Programm braucht Microsoft .NET Framework, und das fehlte noch."), evidence,
                Remedy::installDotNet, dotNetGuide};
        }
    }

    // ERROR_INSTALL_ALREADY_RUNNING.
    if (status == 1618)
        return {QStringLiteral("Eine andere Installation lief noch und hat den Windows Installer blockiert."), {},
            Remedy::waitForOtherInstall, installerGuide};

    // Wine writes the needing module's path with doubled backslashes: split pieces may be empty.
    if (const auto library
        = firstMatch(QStringLiteral(R"re(Library (\S+?\.dll) \(which is needed by L"([^"]+)"\) not found)re"), lines)) {
        // Both groups of the pattern are mandatory, so a match has exactly these two captures.
        // Only the first missing library in the log is named in the message.
        const QString& dll = library->at(0);
        const QString& module = library->at(1);
        const QStringList pieces = module.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
        // "C:\\\\app\\\\setup.exe" gives the pieces "C:", "app" and "setup.exe", and the last is
        // shown. A path of backslashes alone leaves no pieces; last() must not be called on an
        // empty list, so the raw text is used.
        const QString program = pieces.isEmpty() ? module : pieces.last();
        return {program + QStringLiteral(" braucht die Windows-Bibliothek ") + dll
                + QStringLiteral(", die in der Windows-Umgebung fehlt."),
            firstLines(lines, 6, [](const QString& line) { return contains(line, QLatin1StringView("import_dll")); }),
            std::nullopt, installerGuide};
    }

    // Wine's own bus drivers load at every start; only a setup's driver means something.
    const QStringList driverLines = firstLines(lines, 4, [](const QString& line) {
        return contains(line, QLatin1StringView("ZwLoadDriver")) && !contains(line, QLatin1StringView("winebth"))
            && !contains(line, QLatin1StringView("winebus"));
    });
    // Stands before the rule for a failed action, so a log that shows both is reported as a driver
    // problem.
    if (!driverLines.isEmpty())
        return {QStringLiteral("Das Setup will einen Windows-Kerneltreiber einrichten. Treiber laufen auf dem Mac "
                               "nicht — auch nicht mit Wine."),
            driverLines, std::nullopt, driverGuide};

    // The action is named in the Wine log; the lines that explain it are in the setup logs.
    if (const auto halted
        = firstMatch(QStringLiteral(R"re(Execution halted, action L"([^"]+)" returned (\d+))re"), lines)) {
        // "Return value 3" is how a Windows Installer log marks a failed action. The blank in
        // "error " lets "Error 1603" through but not "errors:". Without setup logs the evidence
        // stays empty and the verdict still stands.
        const QStringList evidence = firstLines(OutsideFile::splitLines(setupText), 6, [](const QString& line) {
            return line.contains(QLatin1StringView("Return value 3"))
                || line.contains(QLatin1StringView("error "), Qt::CaseInsensitive);
        });
        // For action L"InstallFiles" returned 1603 the message names the step InstallFiles and the
        // code 1603.
        return {QStringLiteral("Der Installationsschritt „") + halted->at(0)
                + QStringLiteral("“ ist gescheitert (Windows Installer, Code ") + halted->at(1) + QStringLiteral(")."),
            evidence, std::nullopt, installerGuide};
    }

    const QStringList crash = firstLines(lines, 1, [](const QString& line) {
        return contains(line, QLatin1StringView("Unhandled exception"))
            || contains(line, QLatin1StringView("Unhandled page fault"));
    });
    if (!crash.isEmpty()) {
        const QStringList seh
            = firstLines(lines, 3, [](const QString& line) { return contains(line, QLatin1StringView("err:seh")); });
        return {QStringLiteral("Das Installationsprogramm ist abgestürzt."), crash + seh, std::nullopt, installerGuide};
    }

    QStringList errors;
    for (const QString& line : lines) {
        if (contains(line, QLatin1StringView("err:")))
            errors.append(line);
    }
    // Keeps the last eight, those nearest the end of the run: of 20 lines, sliced(12) leaves the
    // 13th to the 20th.
    if (errors.size() > 8)
        errors = errors.sliced(errors.size() - 8);
    // Status 5 gives "Das Installationsprogramm wurde mit Fehlercode 5 beendet — der Zugriff wurde
    // verweigert." Callers recognise this case by its opening words, so rewording them breaks that
    // test.
    return {QStringLiteral("Das Installationsprogramm wurde mit Fehlercode ") + QString::number(status)
            + QStringLiteral(" beendet — ") + meaning(status) + QStringLiteral("."),
        errors, std::nullopt, installerGuide};
}
