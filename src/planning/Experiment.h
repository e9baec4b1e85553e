#pragma once

#include <QString>

#include <functional>

// One step of a game's self-tuning ladder: a change of the game's per-game settings that the next
// plan carries. Two experiments are the same when their ids are.
struct Experiment {
    QString id; // stable; stored as the running experiment and among the finished ones
    QString label; // German short name, shown and used in the notes
    QString rationale; // German reason for trying it
    std::function<void(const QString& appID)> apply; // changes the game's per-game settings

    bool operator==(const Experiment& other) const { return id == other.id; }
};
