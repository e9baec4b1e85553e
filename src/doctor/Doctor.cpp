/*
 * Examines the installation, keeps the findings and runs the remedies attached to them. Control
 * goes from run() or a repair through examination(), which allows one examination at a time, to
 * diagnose() and examine(). The latter gathers paths and main-thread data, leaves the probing to
 * the background and has the findings assembled, which diagnose() then stores. apply() judges a
 * repair by looking for its remedy in the findings of a new examination.
 */
#include "doctor/Doctor.h"

#include "engine/EngineManager.h"
#include "engine/QuillfernError.h"
#include "planning/CrashSentry.h"
#include "prefix/BottleManager.h"
#include "steam/GameLibrary.h"

#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <exception>

namespace {

// The user-facing text of a failed remedy.
QString describe(std::exception_ptr failure)
{
    return QuillfernError::from(failure).message;
}

QString quoted(const QString& title)
{
    return QStringLiteral("„") + title + QStringLiteral("“");
}

// Position in the complete repair: what everything else depends on comes first.
int repairRank(const QString& findingID)
{
    // The position is the rank, 0 to 3; an ID not listed gets 4 and comes after these. The strings
    // must match the findings' IDs exactly.
    static const QStringList first {QStringLiteral("rosetta"), QStringLiteral("engine-broken"),
        QStringLiteral("quarantine"), QStringLiteral("prefix-missing")};
    const qsizetype rank = first.indexOf(findingID);
    return rank < 0 ? int(first.size()) : int(rank);
}

} // namespace

Doctor::Doctor() = default;

Doctor& Doctor::shared()
{
    static Doctor instance;
    return instance;
}

QList<Finding> Doctor::actionable() const
{
    QList<Finding> withRemedy;
    for (const Finding& finding : m_findings) {
        if (finding.remedy)
            withRemedy.append(finding);
    }
    return withRemedy;
}

// Gives fine when there are no findings, also before the first examination. The comparison relies
// on the enumerators rising from fine to blocker.
Severity Doctor::worstSeverity() const
{
    Severity worst = Severity::fine;
    for (const Finding& finding : m_findings)
        worst = std::max(worst, finding.severity);
    return worst;
}

// Returns at once when an examination is under way, without waiting for its result; examination()
// is the call that waits.
QCoro::Task<> Doctor::run(QList<SteamGame> games)
{
    if (m_examination.isRunning())
        co_return;
    auto examining = examination(games);
    co_await examining;
}

// Joins the running examination or starts one, and waits for its end either way. The games matter
// only to a call that starts one.
QCoro::Task<> Doctor::examination(QList<SteamGame> games)
{
    // Must be read before run(), after which the examination is running for joining callers too.
    // Only the starter announces, so several waiting callers still cause a single pair of signals.
    const bool starts = !m_examination.isRunning();
    auto flight = m_examination.run([this, games] { return diagnose(games); });
    // An examination that ended before it ever waited was never seen running.
    const bool announced = starts && m_examination.isRunning();
    if (announced)
        emit isRunningChanged();
    co_await flight;
    if (announced)
        emit isRunningChanged();
}

// Without a value or after an exception, the earlier findings and the time of the last run stay.
// An empty list is a valid result and replaces them.
QCoro::Task<> Doctor::diagnose(QList<SteamGame> games)
{
    std::optional<QList<Finding>> found;
    try {
        auto examining = examine(games);
        found = co_await examining;
    } catch (...) {
        // The probes deliver a value whatever they cannot read; nothing else is expected here, and
        // a diagnosis must not leave the page waiting.
    }
    if (found) {
        setFindings(*found);
        setLastRun(QDateTime::currentDateTimeUtc());
    }
}

// An examination under way may have looked at the installation before the repair changed it, so
// its findings cannot judge the repair. It is waited for, then a later one is awaited.
QCoro::Task<> Doctor::diagnoseAfterRepair(QList<SteamGame> games)
{
    if (m_examination.isRunning()) {
        auto running = examination(games);
        co_await running;
    }
    // Joins an examination that began after the one above ended, or starts one.
    auto fresh = examination(games);
    co_await fresh;
}

// Gives no value when the folders cannot be determined, which diagnose() takes as no result.
QCoro::Task<std::optional<QList<Finding>>> Doctor::examine(QList<SteamGame> games)
{
    if (m_examineForTesting) {
        auto examining = m_examineForTesting(games);
        co_return co_await examining;
    }

    QString prefix;
    QString cxResources;
    QString externalDir;
    QString quillfernDir;
    try {
        prefix = BottleManager::bottlesDir() + QStringLiteral("/SteamGames");
        cxResources = EngineManager::wineCXWineDirectory();
        externalDir = EngineManager::wineCXExternalDirectory();
        quillfernDir = EngineManager::requireQuillfernDirectory();
    } catch (const QuillfernError&) {
        co_return std::nullopt;
    }
    const QString logsDir = EngineManager::logsDirectory().value_or(quillfernDir + QStringLiteral("/Logs"));

    // Maps app IDs to bare file names: "/games/foo/foo.exe" becomes "foo.exe". Games without a
    // known executable get no entry. The fingerprints are read before the wait below, during which
    // the library may change.
    QMap<QString, QString> executableNames;
    const GameLibrary::Fingerprints& fingerprints = GameLibrary::shared().fingerprints();
    for (const SteamGame& game : std::as_const(games)) {
        const auto fingerprint = fingerprints.constFind(game.appID);
        if (fingerprint != fingerprints.cend() && fingerprint->executablePath)
            executableNames.insert(game.appID, QFileInfo(*fingerprint->executablePath).fileName());
    }
    // Read here: the crash guard lives on the main thread.
    const QList<Probe::CrashBlock> crashBlocks = CrashSentry::allBlocks(games);

    auto probing
        = Probe::collectInBackground(prefix, cxResources, externalDir, quillfernDir, logsDir, games, executableNames);
    Probe::Result result = co_await probing;
    result.crashBlocks = crashBlocks;
    co_return assemble(result, games, prefix);
}

QCoro::Task<> Doctor::apply(Remedy remedy, QList<SteamGame> games)
{
    setRunningRemedy(remedy.id);
    // Read before the repair, because the examination after it replaces m_findings.
    const std::optional<Severity> before = severityOfRemedy(m_findings, remedy.id);

    std::exception_ptr failure;
    try {
        if (remedy.run) {
            auto repair = remedy.run();
            co_await repair;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        setLastFixResult(quoted(remedy.title) + QStringLiteral(" ist fehlgeschlagen: ") + describe(failure), true);
        setRunningRemedy(std::nullopt);
        co_return;
    }

    auto examination = diagnoseAfterRepair(games);
    co_await examination;

    // No value means the finding is gone. A problem that became a hint counts as improved, one
    // that is still a problem as unchanged. Without an earlier severity blocker is assumed, so
    // anything milder counts as improved.
    const std::optional<Severity> after = severityOfRemedy(m_findings, remedy.id);
    QString sentence;
    if (!after)
        sentence = quoted(remedy.title) + QStringLiteral(" hat gewirkt — die Prüfung ist jetzt sauber.");
    else if (*after < before.value_or(Severity::blocker))
        sentence = quoted(remedy.title) + QStringLiteral(" hat es verbessert, aber nicht ganz behoben.");
    else
        sentence = quoted(remedy.title)
            + QStringLiteral(" hat nichts verändert. Die Änderungen stehen im Protokoll und lassen sich zurücknehmen.");
    setLastFixResult(sentence);
    setRunningRemedy(std::nullopt);
}

// Runs one remedy at a time and examines again after each, until none is left untried or the limit
// is reached. A second call meanwhile returns at once.
QCoro::Task<> Doctor::applyAll(QList<SteamGame> games)
{
    if (m_isFixingAll)
        co_return;
    setFixingAll(true);

    if (!m_lastRun) {
        // Nothing has been repaired yet, so an examination already under way is current enough.
        if (m_examination.isRunning()) {
            // run() would return here without waiting, so the examination is joined instead.
            auto running = examination(games);
            co_await running;
        } else {
            auto first = run(games);
            co_await first;
        }
    }

    // Remembered by ID, so a failed or ineffective remedy is not repeated and one shared by
    // several findings runs once.
    QSet<QString> tried;
    QStringList done;
    QStringList failures;
    for (;;) {
        QList<Finding> ordered = m_findings;
        std::stable_sort(ordered.begin(), ordered.end(), &Doctor::repairOrder);
        std::optional<Remedy> next;
        for (const Finding& finding : std::as_const(ordered)) {
            if (finding.remedy && !tried.contains(finding.remedy->id)) {
                next = finding.remedy;
                break;
            }
        }
        // The limit ends the loop even if each examination brings up remedies with new IDs.
        if (!next || tried.size() >= repairAllLimit)
            break;

        tried.insert(next->id);
        setRunningRemedy(next->id);
        try {
            if (next->run) {
                auto repair = next->run();
                co_await repair;
            }
            done.append(next->title);
        } catch (...) {
            failures.append(quoted(next->title) + QStringLiteral(": ") + describe(std::current_exception()));
        }
        // Needed after a failure too, since a remedy may change something before it throws. It
        // stands after the handler because C++ allows no co_await inside one.
        auto examination = diagnoseAfterRepair(games);
        co_await examination;
    }

    const auto remaining = std::count_if(m_findings.cbegin(), m_findings.cend(),
        [](const Finding& finding) { return finding.severity >= Severity::problem; });
    QString summary;
    // Success of A and failure of B give "Erledigt: A. Nicht gelungen: „B“: " and the error text.
    // Remaining findings are mentioned only when nothing failed.
    if (!failures.isEmpty()) {
        if (!done.isEmpty())
            summary = QStringLiteral("Erledigt: ") + done.join(QStringLiteral(", ")) + QStringLiteral(". ");
        summary += QStringLiteral("Nicht gelungen: ") + failures.join(QStringLiteral("; "));
    } else if (!done.isEmpty()) {
        summary = QStringLiteral("Erledigt: ") + done.join(QStringLiteral(", ")) + QLatin1Char('.');
        if (remaining == 1)
            summary += QStringLiteral(" 1 Befund ohne automatische Reparatur bleibt — siehe unten.");
        else if (remaining > 1)
            summary += QStringLiteral(" %1 Befunde ohne automatische Reparatur bleiben — siehe unten.").arg(remaining);
    } else {
        summary = QStringLiteral("Es gab nichts zu reparieren.");
    }
    setLastFixResult(summary, !failures.isEmpty());
    setFixingAll(false);
    setRunningRemedy(std::nullopt);
}

void Doctor::clearLastFixResult()
{
    setLastFixResult(std::nullopt);
}

// The function replaces the probing in examine(); an empty one brings the real probes back.
void Doctor::setExamineForTesting(Examination examine)
{
    m_examineForTesting = std::move(examine);
}

// Resets m_lastRun directly, because its setter takes a moment and cannot express none. The
// examination set for testing stays.
void Doctor::resetForTesting()
{
    setFindings({});
    m_lastRun.reset();
    emit lastRunChanged();
    setLastFixResult(std::nullopt);
    setRunningRemedy(std::nullopt);
}

// A listed ID wins whatever its severity: "prefix-missing" as a problem (rank 3) precedes an
// unlisted blocker (rank 4). Within a rank the more severe goes first, and the stable sort keeps
// ties in their order.
bool Doctor::repairOrder(const Finding& a, const Finding& b)
{
    const int rankA = repairRank(a.id);
    const int rankB = repairRank(b.id);
    if (rankA != rankB)
        return rankA < rankB;
    return a.severity > b.severity;
}

// When several findings share the remedy, the first one counts.
std::optional<Severity> Doctor::severityOfRemedy(const QList<Finding>& findings, const QString& remedyID)
{
    for (const Finding& finding : findings) {
        if (finding.remedy && finding.remedy->id == remedyID)
            return finding.severity;
    }
    return std::nullopt;
}

void Doctor::setFindings(const QList<Finding>& findings)
{
    // Replaced whole on every examination; findings carry actions, which cannot be compared.
    m_findings = findings;
    emit findingsChanged();
}

void Doctor::setLastRun(const QDateTime& moment)
{
    m_lastRun = moment;
    emit lastRunChanged();
}

void Doctor::setRunningRemedy(const std::optional<QString>& id)
{
    if (m_runningRemedy == id)
        return;
    m_runningRemedy = id;
    emit runningRemedyChanged();
}

void Doctor::setLastFixResult(const std::optional<QString>& sentence, bool failed)
{
    // Without a sentence there is no failure to show, so clearing the result clears the flag too.
    failed = failed && sentence;
    if (m_lastFixResult == sentence && m_lastFixFailed == failed)
        return;
    m_lastFixResult = sentence;
    m_lastFixFailed = failed;
    emit lastFixResultChanged();
}

void Doctor::setFixingAll(bool fixing)
{
    if (m_isFixingAll == fixing)
        return;
    m_isFixingAll = fixing;
    emit isFixingAllChanged();
}
