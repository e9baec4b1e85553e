#pragma once

#include "planning/OverlayPanel.h"
#include "prefix/BottleManager.h"

#include <QObject>
#include <QStringList>

// Recorders the launch tests share.

// The panel the window would install, recording what it is asked to do.
class RecordingPanel final : public OverlayPanel
{
public:
    void show() override
    {
        calls << QStringLiteral("show");
        shown = true;
    }
    void hide() override
    {
        calls << QStringLiteral("hide");
        shown = false;
    }
    bool isShown() const override { return shown; }

    QStringList calls;
    bool shown = false;
};

// Every status line the prefix manager shows, in order (null: cleared).
struct StatusLines {
    StatusLines()
    {
        QObject::connect(&BottleManager::shared(), &BottleManager::activityChanged, &receiver,
            [this] { texts << BottleManager::shared().activity(); });
    }
    QObject receiver;
    QStringList texts;
};
