#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// One run of an outside tool (`pgrep`, `lsof`, a `--version` probe) that blocks the calling thread
// until the tool has ended. A tool that stalls must not stall its caller with it, so every run has
// a cut-off after which the tool is killed and the run counts as having given no answer.
//
// Blocks: call it on a thread of the tool pool (ToolPool), never on the main thread. Keeps no
// state; several runs may go on at once on different threads.
namespace ToolRun {

// What a tool that ended within its cut-off left behind.
struct Ended {
    int exitCode = 0; // for a tool ended by a signal, what the platform reports
    bool crashed = false; // ended by a signal rather than by exiting
    QByteArray standardOutput; // everything it printed, undecoded; empty when discarded

    // Exited by itself with status 0.
    bool succeeded() const { return !crashed && exitCode == 0; }
};

enum class Output { collected, discarded };

// Runs `program` with `arguments` in the app's environment and folder. Standard input is closed,
// standard error goes to the null device, standard output is collected (while waiting, so a chatty
// tool never blocks on a full pipe) or discarded. Absent when the tool cannot be started or has not
// ended within `limit`; a tool cut off is killed and reaped before this returns.
std::optional<Ended> run(const QString& program, const QStringList& arguments, std::chrono::milliseconds limit,
    Output output = Output::collected);

} // namespace ToolRun
