#pragma once

#include "prefix/SteamGame.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// The window's wiring to the models: every model operation the shell calls goes through one
// replaceable entry, filled in ModelWiring.cpp with the real model. An empty entry leaves its
// start-up step or action out (the action does nothing and reports itself unavailable).
//
// Tests put their own entries in to drive the shell's side of those steps and actions without the
// heavy real work (the Steam client's installation downloads and runs Valve's installer).
struct ModelWiring {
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

    static ModelWiring& shared();
    // Tests: back to the entries of the build.
    static void resetForTesting();
};
