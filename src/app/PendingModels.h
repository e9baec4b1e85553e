#pragma once

#include "prefix/SteamGame.h"
#include "programs/WindowsProgram.h"
#include "steam/GameLibrary.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// The model operations the shell calls whose models are still being built. Each entry is empty
// until its model exists; the start-up step or action that needs it is left out meanwhile (an
// action does nothing and reports itself unavailable). When a model lands, its entry is filled in
// PendingModels.cpp, or its callers call the model directly and the entry goes.
//
// Tests fill entries to drive the shell's side of those steps and actions.
struct PendingModels {
    // BottleManager::refreshGames: re-reads the installed Steam games into BottleManager::games,
    // synchronously, never fails. (Steam library scan.)
    std::function<void()> refreshGames;
    // BottleManager::mainExecutable: the game's main executable, the rule handed to the game
    // library's fingerprint scans. (Main-executable choice.)
    GameLibrary::MainExecutableRule mainExecutable;
    // BottleManager::launchGame: the complete launch of a game; throws on failure. (Game launch.)
    std::function<QCoro::Task<>(SteamGame)> launchGame;

    // SteamApp: whether the Windows Steam client is installed in the play prefix, its installation,
    // start and reset (each throws on failure), and clearing its activity text. (Steam client.)
    std::function<bool()> steamInstalled;
    std::function<QCoro::Task<>()> installSteam;
    std::function<QCoro::Task<>()> launchSteam;
    std::function<QCoro::Task<>()> resetSteam;
    std::function<void()> clearSteamActivity;

    // BottleManager: an installer run in the program prefix (file path, arguments), the start of a
    // program with its confirmation, Wine's software manager and Wine's file manager; each throws
    // on failure. (Starting Windows programs and installers.)
    std::function<QCoro::Task<>(QString, QStringList)> runInstaller;
    std::function<QCoro::Task<>(WindowsProgram)> runWindowsProgram;
    std::function<QCoro::Task<>()> openUninstaller;
    std::function<QCoro::Task<>()> openWindowsExplorer;

    // Doctor::applyAll: every automatic repair for the given games; never fails, reports through
    // the diagnosis model. (Diagnosis engine.)
    std::function<QCoro::Task<>(QList<SteamGame>)> repairAll;
    // Feedback::compose: the problem report as a mail draft with this subject. (Problem report.)
    std::function<void(QString)> composeReport;
    // Troubleshooting::guide(id)->helpURL: the web page of the troubleshooting guide with this id;
    // absent when the guide table holds no such guide. (Troubleshooting guides.)
    std::function<std::optional<QUrl>(QString)> guideHelpURL;

    static PendingModels& shared();
    // Tests: back to the entries of the build.
    static void resetForTesting();
};
