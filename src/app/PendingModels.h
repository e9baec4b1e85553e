#pragma once

#include "prefix/SteamGame.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// Model operations the shell calls through a replaceable entry. An entry is empty while its model
// is still being built; the start-up step or action that needs it is left out meanwhile (an
// action does nothing and reports itself unavailable). A built model fills its entry in
// PendingModels.cpp, or its callers call the model directly and the entry goes.
//
// Tests put their own entries in to drive the shell's side of those steps and actions without the
// heavy real work (the Steam client's installation downloads and runs Valve's installer).
struct PendingModels {
    // BottleManager::launchGame: the complete launch of a game; throws on failure.
    std::function<QCoro::Task<>(SteamGame)> launchGame;

    // SteamApp: whether the Windows Steam client is installed in the play prefix, its installation,
    // start and reset (each throws on failure). (Steam client.)
    std::function<bool()> steamInstalled;
    std::function<QCoro::Task<>()> installSteam;
    std::function<QCoro::Task<>()> launchSteam;
    std::function<QCoro::Task<>()> resetSteam;

    // Feedback::compose: the problem report as a mail draft with this subject. (Problem report.)
    std::function<void(QString)> composeReport;
    // Troubleshooting::guide(id)->helpURL: the web page of the troubleshooting guide with this id;
    // absent when the guide table holds no such guide. (Troubleshooting guides.)
    std::function<std::optional<QUrl>(QString)> guideHelpURL;

    static PendingModels& shared();
    // Tests: back to the entries of the build.
    static void resetForTesting();
};
