#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <optional>

struct QuillfernError;

// The troubleshooting guides: a fixed table of German step-by-step help for the problems users
// meet most. A failed action's error names its guide (or the guide is found from its words); the
// error sheet shows it, the diagnosis page lists every guide, the install page looks guides up by
// id, and the main window performs the actions their steps offer. Every guide also has a web page.
//
// Main thread only. The table is built on first use and never changes afterwards; the steps' ids
// are new in every run of the application.
namespace Troubleshooting {

// What a step or an error offers to do for the user. Two actions are equal when they are the same
// kind with the same address or text.
struct Action {
    enum class Kind {
        openURL, // opens `url`
        copyText, // puts `text` on the clipboard
        openLogs, // shows the Logs folder in the file manager
        openSettings, // shows the performance page
        resetSteam, // resets the Steam client
        repairEngine, // sets the game engine up anew
        importGPTK, // lets the user pick the toolkit's disk image and imports it
        installRosetta, // installs Rosetta
        repairAll, // shows the diagnosis page and runs the complete repair
    };

    Kind kind = Kind::openLogs;
    QUrl url; // openURL only
    QString text; // copyText only

    static Action openURL(const QUrl& url) { return {Kind::openURL, url, {}}; }
    static Action copyText(const QString& text) { return {Kind::copyText, {}, text}; }
    // A kind that carries nothing.
    static Action of(Kind kind) { return {kind, {}, {}}; }

    bool operator==(const Action&) const = default;
};

// One step of a guide: a German instruction, and the action of the button beside it.
struct Step {
    QUuid id; // made when the table is built
    QString text;
    std::optional<Action> action;

    bool operator==(const Step&) const = default;
};

// One guide, identified by its id: two guides are equal when their ids are.
struct Guide {
    QString id; // plain lower-case ASCII; names the web page and is the errors' guideID
    QString symptom; // German: what the user sees
    QString cause; // German: why it happens
    QList<Step> steps; // what to do, in order
    bool isSolvable = true; // false when nothing on this machine can solve it
    QStringList tags; // German topic words for grouping

    // "<project web server>/hilfe/<id>.html".
    QUrl helpURL() const;

    bool operator==(const Guide& other) const { return id == other.id; }
};

// The fifteen guides, in the order the diagnosis page lists them.
const QList<Guide>& all();

// The guide with exactly this id (letter case counts); none when the table holds none.
std::optional<Guide> guide(const QString& id);

// The guide for a failed action: the one the error names when the table holds it; otherwise the
// first keyword of the keyword table (anti-cheat, Steam, download, disk space, toolkit, time-out
// words, in that order) that the lower-cased "<message> <details>" contains decides; none when no
// keyword is contained.
std::optional<Guide> guide(const QuillfernError& error);

} // namespace Troubleshooting
