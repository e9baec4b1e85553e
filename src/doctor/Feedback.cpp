#include "doctor/Feedback.h"

#include "doctor/DiagnosisReport.h"
#include "doctor/Doctor.h"
#include "engine/EngineManager.h"
#include "platform/LogLines.h"
#include "platform/Workspace.h"
#include "remote/AppInfo.h"

#include <QDateTime>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <QCoro/QCoroFuture>

#include <algorithm>

namespace {

constexpr int kLogFiles = 3;
constexpr int kLogLines = 30;

// The body of the mail draft: it asks for a description and for the report on the clipboard.
QString mailBody()
{
    return QStringList {
        QStringLiteral("Was ist passiert?"),
        QStringLiteral("(Bitte hier beschreiben — je genauer, desto eher lässt sich das nachstellen.)"),
        QString(),
        QString(),
        QStringLiteral("Was hast du davor getan?"),
        QString(),
        QString(),
        QStringLiteral("---"),
        QStringLiteral("Der technische Bericht liegt in deiner Zwischenablage."),
        QStringLiteral("Bitte hier einfügen (Strg+V) — er enthält keine persönlichen Daten,"),
        QStringLiteral("sondern Chip, macOS-Fassung, Zustand der Umgebung und die letzten"),
        QStringLiteral("Protokollzeilen."),
    }
        .join(QLatin1Char('\n'));
}

// A value of a query item: everything a query may not carry is encoded, and so are the characters
// that would split it into items ("&", "=", "+", "#").
QByteArray queryValue(const QString& text)
{
    return QUrl::toPercentEncoding(text, "!$'()*,-./:;?@_~");
}

QUrl mailDraft(const QString& subject)
{
    const QByteArray address = "mailto:" + QUrl::toPercentEncoding(AppInfo::supportMailAddress(), "@!$&'()*+,;=")
        + "?subject=" + queryValue(subject) + "&body=" + queryValue(mailBody());
    return QUrl::fromEncoded(address, QUrl::StrictMode);
}

// The last `lines` non-empty lines of each of the `files` most recently changed logs, newest
// first, each under "--- <file name> ---"; empty when the logs folder cannot be listed or none of
// those logs says anything. Logs beyond the newest `files` are never read, even when one of those
// yields nothing.
QString recentLogExcerpts(int files, int lines)
{
    const std::optional<QString> logs = EngineManager::logsDirectory();
    if (!logs)
        return {};
    const QDir folder(*logs);
    if (!folder.exists() || !folder.isReadable())
        return {};

    QFileInfoList candidates;
    for (const QFileInfo& entry :
        folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.suffix() == QLatin1String("log") && entry.fileName().size() > 4)
            candidates.append(entry);
    }
    // A date that cannot be read is invalid and sorts as the most distant past.
    std::stable_sort(candidates.begin(), candidates.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const QDateTime left = a.lastModified();
        const QDateTime right = b.lastModified();
        if (!right.isValid())
            return left.isValid();
        return left.isValid() && left > right;
    });

    QStringList excerpts;
    for (const QFileInfo& entry : candidates.mid(0, files)) {
        // Read from the end within a budget; a pipe, a link or a folder named like a log is skipped
        // without waiting, and a bad byte costs one character, not the log.
        const std::optional<QStringList> kept = LogLines::lastLines(entry.fileName().chopped(4), lines);
        if (!kept)
            continue;
        const QString tail = kept->join(QLatin1Char('\n')).trimmed();
        if (tail.isEmpty())
            continue;
        excerpts.append(QStringLiteral("--- ") + entry.fileName() + QStringLiteral(" ---\n") + tail);
    }
    return excerpts.join(QStringLiteral("\n\n"));
}

// The text with the user's home folder written as "~": logs and folder rows name it, and through
// it often the user's name. Wine writes the same folder in its Windows form ("Z:\home\ana\…",
// backslashes sometimes doubled), which is replaced as well, drive letter included. Only the whole
// folder counts: "/home/anabel", "/home/ana.alt" and "/mnt/home/ana" stay as they are for the home
// "/home/ana"; whatever else follows it (a full stop, "|", a bracket) does not keep it.
QString withoutHomeFolder(const QString& text)
{
    const QString home = QDir::cleanPath(QDir::homePath());
    const QStringList parts = home.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return text; // a home at the root would turn every path into nonsense
    QStringList escaped;
    for (const QString& part : parts)
        escaped.append(QRegularExpression::escape(part));
    const QString separator = QStringLiteral("[/\\\\]+");
    const QRegularExpression pattern(QStringLiteral("(?<![\\w.~-])(?:[A-Za-z]:)?") + separator
            + escaped.join(separator) + QStringLiteral("(?![\\w-]|\\.[\\w-])"),
        QRegularExpression::MultilineOption | QRegularExpression::UseUnicodePropertiesOption);
    QString result = text;
    result.replace(pattern, QStringLiteral("~"));
    return result;
}

// Wine keeps each user's Windows folders under "C:\users\<login>" (or "C:/users/<login>"), so a
// log line there names the user even without the home folder. The name is replaced; the folders
// Wine makes for no one in particular keep theirs.
QString withoutWineUserName(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("(?<![\\w])([A-Za-z]:[/\\\\]+users[/\\\\]+)([^/\\\\\\s\"'`<>|:*?()\\[\\]{},;]+)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QStringList everyone {QStringLiteral("public"), QStringLiteral("default"),
        QStringLiteral("crossover"), QStringLiteral("<benutzer>")};
    QString result;
    qsizetype done = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (everyone.contains(match.captured(2).toLower()))
            continue;
        result += QStringView(text).sliced(done, match.capturedStart(2) - done);
        result += QStringLiteral("<Benutzer>");
        done = match.capturedEnd(2);
    }
    result += QStringView(text).sliced(done);
    return result;
}

// The report on the clipboard and the mail draft opened.
void composeReport(const QString& subject, const QString& report)
{
    Workspace& workspace = Workspace::shared();
    workspace.copyToClipboard(report);
    const QString mailSubject = QStringLiteral("Quillfern ") + AppInfo::version() + QStringLiteral(" (")
        + AppInfo::build() + QStringLiteral(") – ") + subject;
    const QUrl draft = mailDraft(mailSubject);
    workspace.openUrl(draft.isValid() ? draft : AppInfo::supportMailURL());
}

// The report from its parts, with the home folder and the Wine login name hidden.
QString reportWith(
    const std::optional<QString>& extra, const DiagnosisReport::CacheSizes& sizes, const QString& excerpts)
{
    QStringList sections {
        QStringLiteral("Quillfern-Bericht\n") + QString(17, QLatin1Char('=')) + QStringLiteral("\nErstellt: ")
            + DiagnosisReport::dateAndTime(QDateTime::currentDateTime()),
        DiagnosisReport::report(DiagnosisReport::technicalRows(sizes), Doctor::shared().findings()),
    };
    if (extra && !extra->isEmpty())
        sections.append(
            QStringLiteral("Zusätzliche Angaben\n") + QString(19, QLatin1Char('-')) + QLatin1Char('\n') + *extra);
    if (!excerpts.isEmpty())
        sections.append(
            QStringLiteral("Letzte Protokolle\n") + QString(17, QLatin1Char('-')) + QLatin1Char('\n') + excerpts);
    return withoutWineUserName(withoutHomeFolder(sections.join(QStringLiteral("\n\n"))));
}

} // namespace

namespace Feedback {

void compose(const QString& subject, const std::optional<QString>& extra)
{
    composeReport(subject, fullReport(extra));
}

QCoro::Task<> composeMeasured(QString subject, std::optional<QString> extra)
{
    auto measuring = DiagnosisReport::measureCachesInBackground();
    const DiagnosisReport::CacheSizes sizes = co_await measuring;
    // The logs are read off the main thread too: even within their budget they are disk reads.
    QFuture<QString> reading = QtConcurrent::run([] { return recentLogExcerpts(kLogFiles, kLogLines); });
    const QString excerpts = co_await reading;
    composeReport(subject, reportWith(extra, sizes, excerpts));
}

QString fullReport(const std::optional<QString>& extra)
{
    return fullReport(extra, DiagnosisReport::measureCaches());
}

QString fullReport(const std::optional<QString>& extra, const DiagnosisReport::CacheSizes& sizes)
{
    return reportWith(extra, sizes, recentLogExcerpts(kLogFiles, kLogLines));
}

} // namespace Feedback
