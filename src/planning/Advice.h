#pragma once

#include <QString>

#include <functional>

// One suggestion for a game: what to change, the evidence for it, how much it matters and, where
// Quillfern can make the change itself, the operation that makes it. Identified by `id` (the rule
// and its target: "cap.raise.40", "render.75").
struct Advice {
    // The order of the list: big before medium before small.
    enum class Weight { big, medium, small };

    QString id;
    QString title; // German headline
    QString evidence; // what was measured or observed
    QString change; // mostly "old → new"
    Weight weight = Weight::small;
    std::function<void()> apply; // empty: the user acts outside Quillfern
};
