#pragma once

#include "platform/RawValue.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class FileIndexQuery;

// The kernel-mode anti-cheat systems a Windows game can ship. Their drivers cannot load under
// Wine, which has no Windows kernel. Raw values are stored in the game's fingerprint. The case
// order is the order of recognition.
enum class AntiCheat { vanguard, easyAntiCheat, battlEye, gameGuard, faceit };

template <> struct RawValues<AntiCheat> {
    static constexpr std::array cases = {
        std::pair {AntiCheat::vanguard, "vanguard"},
        std::pair {AntiCheat::easyAntiCheat, "easyAntiCheat"},
        std::pair {AntiCheat::battlEye, "battlEye"},
        std::pair {AntiCheat::gameGuard, "gameGuard"},
        std::pair {AntiCheat::faceit, "faceit"},
    };
};

// One other way of playing a game that the anti-cheat keeps from running here.
struct PlayRoute {
    enum class Feasibility {
        works, // possible on this machine now
        needsHardware,
        announced, // announced, not yet available
    };

    QString id;
    QString title;
    Feasibility feasibility = Feasibility::works;
    QString detail; // German, with inline Markdown
    std::optional<QUrl> url;

    bool operator==(const PlayRoute&) const = default;
};

// What the anti-cheat sheet is opened with: the system, what it was found in (a game's name or an
// installer's file name) and the file that shows it.
struct AntiCheatFinding {
    AntiCheat antiCheat = AntiCheat::vanguard;
    QString subject;
    std::optional<QString> evidence;

    // "<raw value>-<subject>".
    QString id() const;

    // A game whose fingerprint names the system; the evidence is the system's first marker file.
    static AntiCheatFinding forGame(AntiCheat antiCheat, const QString& gameName);
    // An installer recognised by its file name, which is subject and evidence.
    static AntiCheatFinding forInstaller(AntiCheat antiCheat, const QString& fileName);

    bool operator==(const AntiCheatFinding&) const = default;
};

QString displayName(AntiCheat antiCheat);
// German Markdown: why the system cannot run under Wine.
QString why(AntiCheat antiCheat);
// The other ways of playing, made fresh on each call.
QList<PlayRoute> routes(AntiCheat antiCheat);
// Lower-case file names of the system's files.
QStringList markerFiles(AntiCheat antiCheat);
// Names of the folders it places directly in the game's folder.
QStringList markerDirectories(AntiCheat antiCheat);
// Lower-case words in the file name of its installers.
QStringList installerHints(AntiCheat antiCheat);
// Vanguard and FACEIT refuse to run at all, so neither a game nor an installer is started; the
// others only guard the official multiplayer servers and the game starts.
bool stopsLaunch(AntiCheat antiCheat);

// Recognition from a game's files: for each system in case order, its marker files anywhere in
// the tree, then its marker folders directly inside the game's folder.
std::optional<AntiCheat> detectAntiCheat(const FileIndexQuery& index);
// Recognition from an installer's file name, by the words it contains.
std::optional<AntiCheat> detectAntiCheat(const QString& fileName);
// A stored raw value, or a written name such as "Riot Vanguard" or "EASYANTICHEAT": compared
// without letter case and spaces.
std::optional<AntiCheat> resolveAntiCheat(const QString& text);
