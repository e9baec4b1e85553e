#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

// Runs one child process to its end and hands the caller its exit status. The caller is resumed
// exactly once: with the status, the launch error, the error of its log file, or a time-out.
// Runs are started and resumed on the calling thread's event loop (the main thread in the app);
// called on a thread that runs no event loop (a thread-pool worker), the program stops with a
// clear message instead of never resuming (requireEventLoop).
namespace ProcessRunner {

using Environment = QMap<QString, QString>;

// The time limit passed while the child still ran. The child gets a terminate request at once and
// SIGKILL two seconds later if it is still running then.
struct Timeout : std::exception {
    QString executable; // file name of the program, e.g. "wineserver"
    double seconds = 0; // the limit exactly as the caller gave it

    Timeout(QString executable, double seconds);
    // "<program> hat nach <n> Sekunden nicht geantwortet." with n cut to whole seconds.
    QString description() const;
    const char* what() const noexcept override;

private:
    QByteArray m_what;
};

// Runs `executable` with `arguments`.
// - environment: when given, the child's whole environment (nothing of the app's is merged in);
//   otherwise the app's environment is inherited.
// - logPath: emptied (created) before launch, then receives standard output and error
//   interleaved; a file error is thrown as PlatformError and nothing starts. Without it both go to
//   the null device. Standard input is inherited.
// - workingDirectory: the child's current folder, else the app's.
// - timeout: seconds (at least 0.01; scaled by Timing); without it the wait is unlimited.
// Returns the termination status (for a child ended by a signal, the signal's number). A launch
// failure is thrown as PlatformError with the platform's text.
QCoro::Task<int> run(QString executable, QStringList arguments,
                     std::optional<Environment> environment = std::nullopt,
                     std::optional<QString> logPath = std::nullopt,
                     std::optional<QString> workingDirectory = std::nullopt,
                     std::optional<double> timeout = std::nullopt);

// Number of SIGKILLs the runner has sent since the process started (tests check that a child that
// ends on the terminate request is not killed).
int killsSentForTesting();

} // namespace ProcessRunner
