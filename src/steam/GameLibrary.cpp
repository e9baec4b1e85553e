#include "steam/GameLibrary.h"

#include "engine/EngineManager.h"
#include "platform/JsonCoding.h"
#include "platform/JsonStoreFile.h"
#include "platform/Timing.h"
#include "steam/GameScanner.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace {

// The pause after each scan of scanMissing, so that a library of many games does not keep the
// disk busy in one stretch.
constexpr double kPauseAfterScanSeconds = 0.15;

} // namespace

GameLibrary::GameLibrary()
{
    // Scans are mostly waiting for the disk; two at a time is plenty, and the shared pool stays
    // free for the timers of a running launch.
    m_worker.setMaxThreadCount(2);
    load();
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
    m_fingerprints.clear();
    m_keepUnreadable = false;
    const auto path = file();
    if (!path)
        return;
    const JsonStoreFile::Read stored = JsonStoreFile::read(*path, QJsonValue::Object);
    m_keepUnreadable = stored.unusable;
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
            m_keepUnreadable = true;
            return;
        }
        decoded.insert(it.key(), *fingerprint);
    }
    m_fingerprints = decoded;
}

void GameLibrary::save()
{
    const auto path = file();
    if (!path)
        return;
    QJsonObject object;
    for (auto it = m_fingerprints.constBegin(); it != m_fingerprints.constEnd(); ++it)
        object.insert(it.key(), it->toJson());
    // A failed write leaves the previous file; the next completed scan writes again.
    JsonStoreFile::write(*path, JsonCoding::encodePretty(object), m_keepUnreadable);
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

    setScanning(game.appID, true);
    // The rule may walk the whole game folder, so it runs beside the scan rather than here.
    const QString installDir = game.installDir;
    QFuture<GameFingerprint> scan = QtConcurrent::run(&m_worker, [installDir, mainExecutable] {
        const std::optional<QString> executable = mainExecutable ? mainExecutable(installDir) : std::nullopt;
        return GameScanner::fingerprint(installDir, executable);
    });
    const GameFingerprint result = co_await scan;

    m_fingerprints.insert(game.appID, result);
    save();
    emit fingerprintsChanged();
    setScanning(game.appID, false);
    co_return result;
}

QCoro::Task<> GameLibrary::scanMissing(QList<SteamGame> games, MainExecutableRule mainExecutable)
{
    for (const SteamGame& game : games) {
        if (m_fingerprints.contains(game.appID))
            continue;
        auto scan = fingerprint(game, mainExecutable);
        co_await scan;
        auto pause = Timing::sleep(kPauseAfterScanSeconds);
        co_await pause;
    }
}
