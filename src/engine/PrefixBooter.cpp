#include "engine/PrefixBooter.h"

#include "engine/QuillfernError.h"
#include "platform/ExactEnvironment.h"
#include "platform/JsonCoding.h"
#include "platform/PlatformError.h"
#include "platform/SignalAwaiter.h"
#include "platform/Timing.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

namespace PrefixBooter {

namespace {

constexpr double kBootLimitSeconds = 180.0;
constexpr int kRegistryChecks = 20;
// How long the server may take to end after the interrupt before it is killed: about as long as
// `wineserver -k` itself gives it.
constexpr double kServerShutdownLimitSeconds = 10.0;
// Sending a signal takes no time; the limit only guards against a wineserver that hangs.
constexpr double kSignalLimitSeconds = 5.0;

struct Attempt {
    bool succeeded = false;
    bool stalled = false;
};

std::filesystem::path fileSystemPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// The system's reason for a failed file operation, as it tells it.
QString systemReason(const std::error_code& error)
{
    return QString::fromLocal8Bit(error.message());
}

void makeParentFolder(const QString& prefix)
{
    const QString parent = QFileInfo(prefix).absolutePath();
    std::error_code error;
    std::filesystem::create_directories(fileSystemPath(parent), error);
    if (error)
        throw PlatformError(
            QStringLiteral("%1: Der Ordner kann nicht angelegt werden (%2).").arg(parent, systemReason(error)));
}

// Runs `wineserver` with one argument; its exit status and any error (a launch failure, the time
// limit) are passed over. Returns whether it ended by itself within the limit.
QCoro::Task<bool> runWineserver(QString wineserver, QString argument, ProcessRunner::Environment environment,
                                double limit)
{
    try {
        const QStringList arguments{argument};
        // Made outside the co_await expression: GCC 12 can destroy temporaries with destructors
        // inside one twice.
        auto run = ProcessRunner::run(wineserver, arguments, environment, std::nullopt, std::nullopt, limit);
        co_await run;
        co_return true;
    } catch (...) {
        co_return false;
    }
}

// Shuts the prefix's Wine server down and returns once it has gone: Wine writes the registry
// files as its server ends. `wineserver -k` would do both, but it looks for the server's end only
// at growing intervals (50 ms, then 100 ms, 150 ms … apart) and so returns up to a quarter of a
// second after it. The interrupt alone (`-k2`, the signal `-k` sends) returns at once, and `-w`
// wakes the moment the server lets go of its lock. A server that outlasts the limit is killed, as
// `-k` would kill it.
QCoro::Task<> shutDownServer(QString wineserver, ProcessRunner::Environment environment)
{
    auto interrupt = runWineserver(wineserver, QStringLiteral("-k2"), environment, kSignalLimitSeconds);
    co_await interrupt;
    auto wait = runWineserver(wineserver, QStringLiteral("-w"), environment, kServerShutdownLimitSeconds);
    const bool gone = co_await wait;
    if (!gone) {
        auto kill = runWineserver(wineserver, QStringLiteral("-k9"), environment, kSignalLimitSeconds);
        co_await kill;
    }
}

QCoro::Task<Attempt> attempt(const QString& wine, const QString& wineserver, const QString& prefix,
                             const ProcessRunner::Environment& environment, const WhileServerRuns& whileServerRuns)
{
    makeParentFolder(prefix);

    // Watched here rather than through the runner: its end is awaited against its deadline.
    auto* wineboot = new QProcess;
    wineboot->setProgram(wine);
    wineboot->setArguments({QStringLiteral("wineboot"), QStringLiteral("-u")});
    wineboot->setProcessEnvironment(exactEnvironment(environment));
    wineboot->setStandardOutputFile(QProcess::nullDevice());
    wineboot->setStandardErrorFile(QProcess::nullDevice());
    wineboot->setInputChannelMode(QProcess::ForwardedInputChannel);
    // The object goes away once the child has ended, whoever is still waiting for it.
    auto ended = std::make_shared<std::optional<int>>();
    QObject::connect(wineboot, &QProcess::finished, wineboot,
                     [wineboot, ended](int exitCode, QProcess::ExitStatus status) {
                         *ended = status == QProcess::NormalExit ? exitCode : -1;
                         wineboot->deleteLater();
                     });
    QPointer<QProcess> process = wineboot;

    wineboot->start(QIODevice::ReadOnly);
    // Wait for the start to be confirmed or refused, without blocking the event loop.
    while (process && process->state() == QProcess::Starting) {
        SignalAwaiter changed(wineboot, &QProcess::stateChanged);
        co_await changed;
    }
    // Straight from "starting" to "not running" without an end: the launch was refused. (A child
    // that has already ended has taken its process object with it.)
    if (process && process->state() == QProcess::NotRunning && !ended->has_value()) {
        const QString reason = wineboot->error() == QProcess::FailedToStart
            ? wineboot->errorString()
            : QStringLiteral("%1 kann nicht gestartet werden.").arg(wine);
        wineboot->deleteLater();
        throw PlatformError(reason);
    }
    const auto deadline = std::chrono::steady_clock::now() + Timing::scaled(kBootLimitSeconds);

    const auto running = [&process] { return process && process->state() != QProcess::NotRunning; };
    // Resumed by the child's end itself (or by the deadline): a boot that ends after 5.1 s goes on
    // at 5.1 s, not at the next whole second of a polling loop.
    while (running()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds(0))
            break;
        SignalAwaiter finished(process.data(), &QProcess::finished, left);
        co_await finished;
    }

    Attempt result;
    result.stalled = running();
    const int exitStatus = ended->value_or(-1);

    const QString registry = prefix + QStringLiteral("/system.reg");

    // The caller's work goes in while the boot's server still runs: a Wine run after the shutdown
    // would start the prefix's services all over again.
    if (whileServerRuns && !result.stalled && exitStatus == 0) {
        try {
            co_await whileServerRuns();
        } catch (...) {
            // The caller's own business; the boot is judged on its own.
        }
    }

    // Wine writes the registry files when the prefix's server ends: shutting it down now, rather
    // than waiting for the file while the server idles towards its own exit, is what writes it.
    // The server may already be gone or hang; either way the attempt decides on the registry.
    auto shutdown = shutDownServer(wineserver, environment);
    co_await shutdown;

    // A registry written late (by a server that outlived the shutdown request) still counts.
    if (!result.stalled) {
        for (int check = 0; check < kRegistryChecks && !QFileInfo::exists(registry); ++check)
            co_await Timing::sleep(1.0);
    }

    if (result.stalled && process) {
        process->terminate();
        // A stalled wineboot must not go on writing into a folder the retry is about to move
        // aside: force it if the terminate request is not enough.
        QPointer<QProcess> stuck = process;
        QTimer::singleShot(Timing::scaled(2.0), Qt::PreciseTimer, stuck, [stuck] {
            if (stuck && stuck->state() != QProcess::NotRunning)
                stuck->kill();
        });
    }

    // The shutdown returns once the server has gone (and written the registry): no pause is
    // needed before the registry file is judged or the prefix used again.
    result.succeeded = !result.stalled && exitStatus == 0 && QFileInfo::exists(registry);
    co_return result;
}

} // namespace

ProcessRunner::Environment bootEnvironment(const ProcessRunner::Environment& environment, const QString& prefix)
{
    ProcessRunner::Environment env = environment;
    env.insert(QStringLiteral("WINEPREFIX"), prefix);
    const QString suffix = QStringLiteral("mscoree,mshtml=");
    const auto existing = env.constFind(QStringLiteral("WINEDLLOVERRIDES"));
    env.insert(QStringLiteral("WINEDLLOVERRIDES"),
               existing != env.cend() ? *existing + QLatin1Char(';') + suffix : suffix);
    return env;
}

QCoro::Task<> boot(QString wine, QString wineserver, QString prefix, ProcessRunner::Environment environment,
                   QString what, WhileServerRuns whileServerRuns)
{
    prefix = QDir::cleanPath(prefix);
    const ProcessRunner::Environment env = bootEnvironment(environment, prefix);

    Attempt first = co_await attempt(wine, wineserver, prefix, env, whileServerRuns);
    if (first.succeeded)
        co_return;

    const QFileInfo folder(prefix);
    if (folder.exists() || folder.isSymLink()) {
        const QString aside = prefix + QStringLiteral("-boot-failed-") + JsonCoding::uuidText(QUuid::createUuid());
        std::error_code error;
        std::filesystem::rename(fileSystemPath(prefix), fileSystemPath(aside), error);
        if (error)
            throw PlatformError(QStringLiteral("%1 kann nicht nach %2 verschoben werden (%3).")
                                    .arg(prefix, aside, systemReason(error)));
    }

    Attempt second = co_await attempt(wine, wineserver, prefix, env, whileServerRuns);
    if (second.succeeded)
        co_return;

    throw QuillfernError(
        what + QStringLiteral(" konnte nicht angelegt werden — Wine ist beim Einrichten stehen geblieben."),
        second.stalled ? QStringLiteral("wineboot nach 3 Minuten ohne Ergebnis abgebrochen")
                       : QStringLiteral("wineboot beendet, aber keine Registry geschrieben"),
        std::nullopt, QStringLiteral("umgebung-kaputt"));
}

} // namespace PrefixBooter
