#include "steam/GameLibrary.h"

#include "engine/EngineManager.h"
#include "platform/FileWorkPool.h"
#include "platform/JsonCoding.h"
#include "platform/JsonStoreFile.h"
#include "platform/Timing.h"
#include "steam/GameScanner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace {

// The pause after each scan of scanMissing, so that a library of many games does not keep the
// disk busy in one stretch.
constexpr double kPauseAfterScanSeconds = 0.15;

// While a long batch runs, games.json is written at most this often (wall clock, not scaled: it
// bounds what a quit half-way could lose, and the cost of the writes, not a wait of the system).
constexpr qint64 kBatchSaveIntervalMs = 5000;

// games.json as bytes: one map from app id to fingerprint, keys sorted by the encoder.
QByteArray encoded(const GameLibrary::Fingerprints& fingerprints)
{
    QJsonObject object;
    for (auto it = fingerprints.constBegin(); it != fingerprints.constEnd(); ++it)
        object.insert(it.key(), it->toJson());
    return JsonCoding::encodePretty(object);
}

} // namespace

GameLibrary::GameLibrary()
{
    m_writer.setMaxThreadCount(1);
    load();
    // What a batch has not written yet is written before the application goes.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &GameLibrary::flushNow);
}

GameLibrary::~GameLibrary()
{
    flushNow();
}

GameLibrary& GameLibrary::shared()
{
    static GameLibrary instance;
    return instance;
}

std::optional<QString> GameLibrary::file()
{
    const auto root = EngineManager::quillfernDirectory();
    if (!root)
        return std::nullopt;
    return *root + QStringLiteral("/games.json");
}

void GameLibrary::load()
{
    // A save still under way belongs to what is being forgotten here.
    m_writer.waitForDone();
    m_fingerprints.clear();
    m_unsaved = false;
    *m_keepUnreadable = false;
    const auto path = file();
    if (!path)
        return;
    const JsonStoreFile::Read stored = JsonStoreFile::read(*path, QJsonValue::Object);
    *m_keepUnreadable = stored.unusable;
    if (!stored.document)
        return;
    // The document is one map: a single record that does not decode makes all of it unreadable,
    // and the file as it was is kept beside before the next save replaces it.
    Fingerprints decoded;
    const QJsonObject object = stored.document->object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const std::optional<GameFingerprint> fingerprint
            = it->isObject() ? GameFingerprint::fromJson(it->toObject()) : std::nullopt;
        if (!fingerprint) {
            *m_keepUnreadable = true;
            return;
        }
        decoded.insert(it.key(), *fingerprint);
    }
    m_fingerprints = decoded;
}

QCoro::Task<> GameLibrary::save()
{
    m_unsaved = false;
    const auto path = file();
    if (!path)
        co_return;
    // A copy of the map as it stands (shared until the next change); encoding two thousand
    // fingerprints and writing them is no work for the main thread.
    const Fingerprints snapshot = m_fingerprints;
    const QString target = *path;
    const std::shared_ptr<bool> keepUnreadable = m_keepUnreadable;
    QFuture<void> writing = QtConcurrent::run(&m_writer, [snapshot, target, keepUnreadable] {
        // A failed write leaves the previous file; the next save writes again.
        JsonStoreFile::write(target, encoded(snapshot), *keepUnreadable);
    });
    co_await writing;
}

void GameLibrary::flushNow()
{
    m_writer.waitForDone();
    if (!m_unsaved)
        return;
    m_unsaved = false;
    if (const auto path = file())
        JsonStoreFile::write(*path, encoded(m_fingerprints), *m_keepUnreadable);
}

bool GameLibrary::isStale(const GameFingerprint& fingerprint)
{
    if (fingerprint.scanVersion != GameFingerprint::currentScanVersion || !fingerprint.executablePath)
        return true;
    const QFileInfo executable(*fingerprint.executablePath);
    if (!executable.exists() || executable.isDir())
        return true;
    return executable.size() != fingerprint.executableSize;
}

void GameLibrary::setScanning(const QString& appID, bool scanning)
{
    const bool changed = scanning ? !m_scanning.contains(appID) : m_scanning.contains(appID);
    if (!changed)
        return;
    if (scanning)
        m_scanning.insert(appID);
    else
        m_scanning.remove(appID);
    emit scanningChanged();
}

std::optional<GameFingerprint> GameLibrary::fingerprint(const SteamGame& game) const
{
    const auto it = m_fingerprints.constFind(game.appID);
    if (it == m_fingerprints.constEnd())
        return std::nullopt;
    return *it;
}

QCoro::Task<GameFingerprint> GameLibrary::fingerprint(SteamGame game, MainExecutableRule mainExecutable)
{
    const auto stored = m_fingerprints.constFind(game.appID);
    if (stored != m_fingerprints.constEnd() && !isStale(*stored))
        co_return *stored;
    const GameFingerprint result = co_await scanAndStore(game, std::move(mainExecutable));
    co_await save();
    co_return result;
}

QCoro::Task<GameFingerprint> GameLibrary::scanAndStore(SteamGame game, MainExecutableRule mainExecutable)
{
    setScanning(game.appID, true);
    // The rule may walk the whole game folder, so it runs beside the scan rather than here.
    const QString installDir = game.installDir;
    QFuture<GameFingerprint> scan = FileWorkPool::run([installDir, mainExecutable] {
        const std::optional<QString> executable = mainExecutable ? mainExecutable(installDir) : std::nullopt;
        return GameScanner::fingerprint(installDir, executable);
    });
    const GameFingerprint result = co_await scan;

    m_fingerprints.insert(game.appID, result);
    m_unsaved = true;
    emit fingerprintsChanged();
    setScanning(game.appID, false);
    co_return result;
}

QCoro::Task<> GameLibrary::scanMissing(QList<SteamGame> games, MainExecutableRule mainExecutable)
{
    QElapsedTimer sinceSave;
    sinceSave.start();
    for (const SteamGame& game : games) {
        if (m_fingerprints.contains(game.appID))
            continue;
        auto scan = scanAndStore(game, mainExecutable);
        co_await scan;
        if (sinceSave.elapsed() >= kBatchSaveIntervalMs) {
            co_await save();
            sinceSave.restart();
        }
        auto pause = Timing::sleep(kPauseAfterScanSeconds);
        co_await pause;
    }
    if (m_unsaved)
        co_await save();
}
