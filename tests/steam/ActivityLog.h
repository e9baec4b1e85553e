#pragma once

#include "steam/SteamApp.h"

#include <QObject>
#include <QStringList>

// Collects every text the Steam client's `activity` takes, the cleared state as "".
struct ActivityLog {
    explicit ActivityLog(SteamApp& app)
    {
        QObject::connect(&app, &SteamApp::activityChanged, &context, [this, &app] { texts.append(app.activity()); });
    }
    QObject context;
    QStringList texts;
};
