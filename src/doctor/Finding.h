#pragma once

#include "ui/illustrations/Illustration.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The records every part of the diagnosis shares: how bad a finding is, the finding itself and the
// repair that may come with it. The probes measure, the catalogue turns what they measured into
// findings with remedies, the diagnosis page shows them and the diagnosis engine runs the remedies.

// How bad a finding is. The raw value orders findings: a higher one is more severe, so the
// comparison operators of the enumeration compare severity.
enum class Severity { blocker = 3, problem = 2, hint = 1, fine = 0 };

namespace Severities {

// All four, in declaration order (most severe first).
QList<Severity> all();

int rawValue(Severity severity);

// 0 to 3 name a severity; any other number none.
std::optional<Severity> fromRawValue(int raw);

} // namespace Severities

// The repair attached to a finding; identified by `id`, usually the finding's own id.
struct Remedy {
    QString id;
    QString title; // German button label, also named in every result sentence
    QStringList changes; // German lines telling beforehand what the repair will change
    bool touchesGameFiles = false; // writes into a game's folder: the page then shows a warning

    // The repair itself: awaited on the main thread, may throw (as a rule a QuillfernError with a
    // German message). It holds everything it needs from the moment the remedy was built; only the
    // child processes it starts are awaited without blocking the main thread.
    std::function<QCoro::Task<>()> run;
};

// One result of a diagnosis; identified by `id` ("rosetta", "cache-orphan-<game>").
struct Finding {
    QString id;
    Severity severity = Severity::fine;
    QString title; // one German line
    QString evidence; // German line with what was measured (counts, sizes, names)
    QString explanation; // German paragraph; may mark words as strong with **double asterisks**
    std::optional<Remedy> remedy; // absent when there is no repair
    std::optional<Illustration> illustration; // the drawing shown with the finding
    std::optional<QString> guideID; // the help page "hilfe/<guideID>.html"
};
