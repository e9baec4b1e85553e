#include "engine/EngineManager.h"

#include "engine/EngineCompletion.h"
#include "engine/ProcessRunner.h"
#include "engine/QuillfernError.h"
#include "platform/Paths.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>

namespace {

// Presence of an engine file: false without a data root, and a link counts only when its target
// exists.
bool present(QString (*path)())
{
    try {
        return QFileInfo::exists(path());
    } catch (const QuillfernError&) {
        return false;
    }
}

} // namespace

EngineManager::EngineManager()
{
    m_engineWorker.setMaxThreadCount(1);
    refreshStatus();
}

EngineManager::~EngineManager()
{
    m_engineWorker.waitForDone();
}

EngineManager& EngineManager::shared()
{
    static EngineManager instance;
    return instance;
}

// Published state

void EngineManager::setWorking(bool working)
{
    if (m_isWorking == working)
        return;
    m_isWorking = working;
    emit isWorkingChanged();
}

void EngineManager::setProgress(double fraction)
{
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (m_progress == fraction)
        return;
    m_progress = fraction;
    emit progressChanged();
}

void EngineManager::setStatusMessage(const QString& message)
{
    if (m_statusMessage == message)
        return;
    m_statusMessage = message;
    emit statusMessageChanged();
}

void EngineManager::setLastError(std::optional<QuillfernError> error)
{
    if (!m_lastError && !error)
        return;
    m_lastError = std::move(error);
    emit lastErrorChanged();
}

void EngineManager::setEngineReady(bool ready)
{
    if (m_isEngineReady == ready)
        return;
    m_isEngineReady = ready;
    emit isEngineReadyChanged();
}

// Readiness

void EngineManager::refreshStatus()
{
    queueCompletion();
    setEngineReady(present(&EngineManager::stagingWine) && isWineCXReady());
}

bool EngineManager::isWineCXReady()
{
    return present(&EngineManager::wineCXWine);
}

QCoro::Task<bool> EngineManager::runs(QString wine)
{
    const QFileInfo info(wine);
    if (!info.isFile() || !info.isExecutable())
        co_return false;
    const QStringList arguments {QStringLiteral("--version")};
    try {
        // Made outside the co_await expression: GCC 12 can destroy temporaries with destructors
        // inside one twice.
        auto run = ProcessRunner::run(wine, arguments, std::nullopt, std::nullopt, std::nullopt, 15.0);
        const int status = co_await run;
        co_return status == 0;
    } catch (...) {
        // A launch failure or a time-out (the runner has terminated the child) both mean "does not work".
        co_return false;
    }
}

bool EngineManager::isD3DMetalAvailable()
{
    try {
        return QFileInfo::exists(wineCXExternalDirectory() + QStringLiteral("/libd3dshared.dylib"));
    } catch (const QuillfernError&) {
        return false;
    }
}

// Completion and transplant

QCoro::Task<> EngineManager::prepareWineCX()
{
    if (!quillfernDirectory())
        co_return; // no data root, so no game engine to complete
    const auto layout = EngineCompletion::Layout::current();
    // Queued outside the co_await expression: GCC 12 can destroy temporaries with destructors
    // inside one twice.
    const auto job = engineFileWork([layout] { EngineCompletion::complete(layout); });
    if (const std::exception_ptr failure = co_await job)
        std::rethrow_exception(failure);
}

QCoro::Task<> EngineManager::transplantD3DMetal()
{
    const auto layout = EngineCompletion::Layout::current();
    const auto job = engineFileWork([layout] { EngineCompletion::transplant(layout); });
    if (const std::exception_ptr failure = co_await job)
        std::rethrow_exception(failure);
}

QFuture<std::exception_ptr> EngineManager::engineFileWork(std::function<void()> work)
{
    return QtConcurrent::run(&m_engineWorker, [work = std::move(work)]() -> std::exception_ptr {
        try {
            work();
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    });
}

void EngineManager::queueCompletion()
{
    if (m_queuedCompletions.load() > 0 || !quillfernDirectory())
        return;
    const auto layout = EngineCompletion::Layout::current();
    ++m_queuedCompletions;
    m_engineWorker.start([this, layout] {
        --m_queuedCompletions;
        try {
            EngineCompletion::complete(layout);
        } catch (...) {
            // A refresh only tries; a missing D3DMetal source is retried at the next refresh.
        }
    });
}

// Paths

QString EngineManager::stagingBundle()
{
    return requireQuillfernDirectory() + QStringLiteral("/Wine Staging.app");
}

QString EngineManager::stagingWineDirectory()
{
    return stagingBundle() + QStringLiteral("/Contents/Resources/wine");
}

QString EngineManager::stagingWine()
{
    return stagingWineDirectory() + QStringLiteral("/bin/wine");
}

QString EngineManager::stagingLibDirectory()
{
    return stagingWineDirectory() + QStringLiteral("/lib");
}

QString EngineManager::wineCXFolder()
{
    return requireQuillfernDirectory() + QStringLiteral("/WineCX");
}

QString EngineManager::wineCXBundle()
{
    // The version in the name is fixed; no other version is looked for.
    return wineCXFolder() + QStringLiteral("/Wine Crossover 26.1.0.app");
}

QString EngineManager::wineCXInfoPlist()
{
    return wineCXBundle() + QStringLiteral("/Contents/Info.plist");
}

QString EngineManager::wineCXWineDirectory()
{
    return wineCXBundle() + QStringLiteral("/Contents/Resources/wine");
}

QString EngineManager::wineCXWine()
{
    return wineCXWineDirectory() + QStringLiteral("/bin/wine");
}

QString EngineManager::wineCXWineserver()
{
    return wineCXWineDirectory() + QStringLiteral("/bin/wineserver");
}

QString EngineManager::wineCXLibDirectory()
{
    return wineCXWineDirectory() + QStringLiteral("/lib");
}

QString EngineManager::wineCXExternalDirectory()
{
    return wineCXLibDirectory() + QStringLiteral("/external");
}

QString EngineManager::wineCXWindowsDirectory()
{
    return wineCXLibDirectory() + QStringLiteral("/wine/x86_64-windows");
}

QString EngineManager::wineCXUnixDirectory()
{
    return wineCXLibDirectory() + QStringLiteral("/wine/x86_64-unix");
}

QString EngineManager::d3dMetalStashDirectory()
{
    return requireQuillfernDirectory() + QStringLiteral("/D3DMetal-4.0");
}

QString EngineManager::toolkitEngineFolder()
{
    return requireQuillfernDirectory() + QStringLiteral("/GPTK-Wine");
}

QString EngineManager::toolkitWineDirectory()
{
    return toolkitEngineFolder() + QStringLiteral("/Game Porting Toolkit.app/Contents/Resources/wine");
}

// Data root

std::optional<QString> EngineManager::quillfernDirectory()
{
    return Paths::dataRoot();
}

QString EngineManager::requireQuillfernDirectory()
{
    if (auto root = quillfernDirectory())
        return *root;
    throw QuillfernError(QStringLiteral("Der Datenordner von Quillfern ist nicht erreichbar."),
        QStringLiteral("Der Ordner für Programmdaten des Benutzers konnte nicht bestimmt werden."));
}

std::optional<QString> EngineManager::logsDirectory()
{
    const auto root = quillfernDirectory();
    if (!root)
        return std::nullopt;
    const QString logs = *root + QStringLiteral("/Logs");
    QDir().mkpath(logs);
    return logs;
}

QString EngineManager::logFile(const QString& name)
{
    const auto logs = logsDirectory();
    if (!logs)
        requireQuillfernDirectory(); // throws
    return *logs + QLatin1Char('/') + name + QStringLiteral(".log");
}
