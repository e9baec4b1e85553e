/*
 * Records how fast a game ran in each play session and ranks its launch configurations by those
 * figures. beginSession notes the plan and the expected log folder; finishSession takes that note,
 * has the log read through FileWorkPool and, if enough was measured, appends to m_measurements,
 * prunes, saves, signals and calls self-tuning, in that order. results and regression are worked
 * out anew from the list in memory on each call, so no derived figure has to be kept in step with
 * it.
 */
#include "planning/BenchmarkStore.h"

#include "engine/EngineManager.h"
#include "planning/FrameLog.h"
#include "planning/SelfTuning.h"
#include "planning/TranslationPlan.h"
#include "platform/FileWorkPool.h"
#include "platform/JsonCoding.h"
#include "platform/JsonStoreFile.h"
#include "platform/NativePath.h"
#include "platform/WineProfile.h"
#include "prefix/SteamGame.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <utility>

namespace {

// Compared with the whole session, the skipped first minute included, so a session that just
// passes leaves about one minute of log to measure.
constexpr double kShortestSessionMinutes = 2;
// The first minute of a session is loading and shader compiling, not play.
constexpr qint64 kSkippedSeconds = 60;
// Counts frame rates, not log lines. Each rate comes from two neighbouring samples, so 20 rates
// need at least 21 samples.
constexpr int kFewestRates = 20;
constexpr qsizetype kKeptPerConfiguration = 12;
// With a current median of 52 the limit is 59.8, so a best median of 60 is a regression; with 53
// it is 60.95 and 60 is not.
constexpr double kRegressionFactor = 1.15;

// The file among the folder's "*.log" files that was changed last (the first listed of equal
// ones; a file whose date cannot be read counts as older than any other); absent when there is
// none or the folder cannot be listed.
std::optional<QString> newestLog(const QString& folder)
{
    const QFileInfoList entries
        = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    std::optional<QFileInfo> newest;
    for (const QFileInfo& entry : entries) {
        // The suffix is the part after the last dot and is compared with its case: "Game.log"
        // counts, "Game.log.txt" and "Game.LOG" do not.
        if (entry.suffix() != QLatin1String("log"))
            continue;
        if (!newest)
            newest = entry;
        else if (entry.lastModified().isValid()
            && (!newest->lastModified().isValid() || entry.lastModified() > newest->lastModified()))
            newest = entry;
    }
    if (!newest)
        return std::nullopt;
    return newest->filePath();
}

// Every exception ends here as an absent reading, so the future awaited in finishSession does not
// carry one into the coroutine.
std::optional<FrameLog::Reading> measureNewestLog(const QString& folder, const QDateTime& since)
{
    try {
        const std::optional<QString> log = newestLog(folder);
        if (!log)
            return std::nullopt;
        return FrameLog::reading(*log, since);
    } catch (...) {
        return std::nullopt; // out of memory on a monstrous log: no measurement
    }
}

bool newerFirst(const PlayMeasurement& a, const PlayMeasurement& b)
{
    return a.date > b.date;
}

// Sorts its own copy and takes the upper of the two middle values when the count is even: 40, 50,
// 60, 70 gives index 2, so 60. The list must not be empty; results passes one value per member of
// a group that has at least one.
double middle(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

BenchmarkStore::BenchmarkStore()
{
    load();
}

BenchmarkStore& BenchmarkStore::shared()
{
    static BenchmarkStore instance;
    return instance;
}

std::optional<QString> BenchmarkStore::filePath()
{
    const auto root = EngineManager::quillfernDirectory();
    if (!root)
        return std::nullopt;
    return *root + QStringLiteral("/measurements.json");
}

QDateTime BenchmarkStore::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

void BenchmarkStore::setClockForTesting(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
}

void BenchmarkStore::reloadForTesting()
{
    m_session.reset();
    load();
    emit measurementsChanged();
}

void BenchmarkStore::load()
{
    m_measurements.clear();
    // Cleared before the early return, so a reload without a data root does not carry over the
    // finding of an earlier file.
    m_keepUnreadable = false;
    const auto file = filePath();
    if (!file)
        return;
    const JsonStoreFile::Read stored = JsonStoreFile::read(*file, QJsonValue::Array);
    m_keepUnreadable = stored.unusable;
    if (!stored.document)
        return;
    for (const QJsonValue& item : stored.document->array()) {
        if (const auto measurement = PlayMeasurement::fromJson(item))
            m_measurements.append(*measurement);
        else
            m_keepUnreadable = true;
    }
}

void BenchmarkStore::save()
{
    const auto file = filePath();
    if (!file)
        return;
    QJsonArray array;
    for (const PlayMeasurement& measurement : std::as_const(m_measurements))
        array.append(measurement.toJson());
    // A failed write keeps the measurements in memory; the next kept session writes them all.
    JsonStoreFile::write(*file, QJsonDocument(array).toJson(QJsonDocument::Compact), m_keepUnreadable);
}

// Sorts newest first so that counting from the front keeps the latest sessions, then restores the
// order of oldest first. Both sorts are stable, so measurements with equal dates keep their
// relative order.
void BenchmarkStore::prune()
{
    std::stable_sort(m_measurements.begin(), m_measurements.end(), newerFirst);
    QHash<QString, qsizetype> kept;
    QList<PlayMeasurement> remaining;
    for (const PlayMeasurement& measurement : std::as_const(m_measurements)) {
        // A key seen for the first time starts at 0. Counts 0 to 11 pass the test below, so the
        // thirteenth newest measurement of a configuration is the first to be dropped.
        qsizetype& count = kept[measurement.appID + QLatin1Char('|') + measurement.configuration];
        if (count++ < kKeptPerConfiguration)
            remaining.append(measurement);
    }
    std::stable_sort(remaining.begin(), remaining.end(),
        [](const PlayMeasurement& a, const PlayMeasurement& b) { return a.date < b.date; });
    m_measurements = remaining;
}

void BenchmarkStore::beginSession(
    const SteamGame& game, const TranslationPlan& plan, const GameFingerprint& fingerprint, const QString& playPrefix)
{
    // Dropped before the checks, so that a game that cannot be measured does not leave the
    // previous game's session open to be closed in its place.
    m_session.reset();
    // The project name becomes one folder name in the prefix's profile; anything else would lead the
    // store to read elsewhere.
    if (!FrameLog::canMeasure(fingerprint) || !NativePath::isPlainName(*fingerprint.unrealProject))
        return;
    const QString logDirectory
        = QDir(playPrefix)
              .filePath(QStringLiteral("drive_c/users/") + WineProfile::userName() + QStringLiteral("/AppData/Local/")
                  + *fingerprint.unrealProject + QStringLiteral("/Saved/Logs"));
    // The signature and label are stored at the start, so the measurement is filed under the plan
    // the game was started with, whatever is planned while it runs.
    m_session = Session {game.appID, plan.signature(), plan.signatureLabel(), logDirectory, now(), fingerprint};
}

QCoro::Task<> BenchmarkStore::finishSession()
{
    if (!m_session)
        co_return;
    // Emptied before the first suspension. A session begun during the wait goes into the free
    // member, and everything below uses the local copy.
    const Session session = *std::exchange(m_session, std::nullopt);
    const double minutes = double(session.startedAt.msecsTo(now())) / 60000.0;
    if (minutes < kShortestSessionMinutes)
        co_return;

    const QString folder = session.logDirectory;
    const QDateTime since = session.startedAt.addSecs(kSkippedSeconds);
    // The lambda holds its own copies of the folder and the time, so the worker does not reach
    // into the store or the coroutine.
    QFuture<std::optional<FrameLog::Reading>> measuring
        = FileWorkPool::run([folder, since] { return measureNewestLog(folder, since); });
    const std::optional<FrameLog::Reading> reading = co_await measuring;
    if (!reading || reading->sampleCount < kFewestRates)
        co_return;

    // The date is the moment the reading arrived, not the start of the session, while the minutes
    // were taken before the wait and do not include the time spent reading the log.
    m_measurements.append(PlayMeasurement {QUuid::createUuid(), session.appID, now(), session.configuration,
        session.label, reading->median, reading->percentile20, reading->sampleCount, minutes});
    // Pruning comes first so that the file holds what memory holds. Self-tuning comes last because
    // the new measurement must already be in the list when it judges.
    prune();
    save();
    emit measurementsChanged();
    SelfTuning::evaluate(session.appID, session.fingerprint);
}

void BenchmarkStore::discardSession()
{
    m_session.reset();
}

QList<ConfigurationResult> BenchmarkStore::results(const QString& appID) const
{
    // The hash has no order of its own; this list remembers which configuration was met first,
    // which decides between equal medians in the stable sort below.
    QList<QString> order;
    // The pointers lead into m_measurements and stay valid because the list is not changed before
    // this method returns.
    QHash<QString, QList<const PlayMeasurement*>> groups;
    for (const PlayMeasurement& measurement : m_measurements) {
        if (measurement.appID != appID)
            continue;
        if (!groups.contains(measurement.configuration))
            order.append(measurement.configuration);
        groups[measurement.configuration].append(&measurement);
    }
    QList<ConfigurationResult> results;
    for (const QString& configuration : std::as_const(order)) {
        const QList<const PlayMeasurement*>& members = groups[configuration];
        QList<double> medians;
        QList<double> percentiles;
        QDateTime lastPlayed = members.first()->date;
        for (const PlayMeasurement* member : members) {
            medians.append(member->median);
            percentiles.append(member->percentile20);
            lastPlayed = std::max(lastPlayed, member->date);
        }
        results.append(ConfigurationResult {configuration, members.first()->configurationLabel, middle(medians),
            middle(percentiles), int(members.size()), lastPlayed});
    }
    std::stable_sort(results.begin(), results.end(),
        [](const ConfigurationResult& a, const ConfigurationResult& b) { return a.median > b.median; });
    return results;
}

std::optional<BenchmarkStore::Regression> BenchmarkStore::regression(const QString& appID) const
{
    const QList<ConfigurationResult> all = results(appID);
    if (all.size() < 2)
        return std::nullopt;
    // Starts at the fastest and moves on only for a strictly later date, so of two configurations
    // last played at the same moment the faster one counts as current.
    const ConfigurationResult* current = &all.first();
    for (const ConfigurationResult& result : all) {
        if (result.lastPlayed > current->lastPlayed)
            current = &result;
    }
    if (current->sessions < 2)
        return std::nullopt;
    const ConfigurationResult& best = all.first();
    if (best.configuration == current->configuration || best.sessions < 2
        || !(best.median > current->median * kRegressionFactor))
        return std::nullopt;
    return Regression {*current, best};
}
