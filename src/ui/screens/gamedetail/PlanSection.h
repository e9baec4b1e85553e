#pragma once

#include "planning/TranslationPlan.h"
#include "steam/GameFingerprint.h"

#include <QWidget>

class QVBoxLayout;

// How the next launch of a game is configured, row by row (engine, graphics API, translation,
// frame rate, reported card, extra engine arguments, tuning profile), then the planner's notes and,
// for games that can generate intermediate frames, the drawing of the upscaling bridge. It only
// shows the plan; the detail sheet's override controls change it.
class PlanSection : public QWidget
{
    Q_OBJECT

public:
    PlanSection(const TranslationPlan& plan, const GameFingerprint& fingerprint, QWidget* parent = nullptr);

    // Shows another plan in place.
    void setPlan(const TranslationPlan& plan, const GameFingerprint& fingerprint);

    // One row: its symbol, title and value, and whether it is drawn in the accent colour and the
    // value in monospaced type. The value wraps within its column instead of widening the row.
    static QWidget* planRow(const QString& title, const QString& value, const QString& symbol, bool accent,
        bool monospaced, QWidget* parent);

    // "DirectX 9" … "DirectX 12", "Vulkan", "OpenGL": the names the sheet gives the graphics APIs.
    static QString apiName(RenderAPI api);
    // "ohne Deckel", "60 Bilder/s" or "60 Bilder/s (gleichmäßig)".
    static QString frameRateText(const FrameTarget& target);

private:
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
};
