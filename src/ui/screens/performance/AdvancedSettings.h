#pragma once

#include "planning/GPUIdentity.h"
#include "planning/GraphicsBackend.h"
#include "planning/PowerTuning.h"
#include "ui/screens/performance/PerformanceState.h"

#include <QList>
#include <QWidget>

#include <functional>

class AdvancedSection;
class CheckToggle;
class GraphicsTranslationSection;
class SegmentedChoice;
class TextLabel;

// The last card of the performance page: five collapsible sections for what a user rarely changes,
// each with a one-line summary while it is closed, so that the closed card reads as a status
// overview. The power mode with the tuning it resolves to now, the graphics translation, the GPU
// identity games are shown, three single switches (MetalFX upscaling, the Metal 4 backend, yielding
// background processes) and the size of the shader cache.
//
// Each choice and switch is stored under its "perf.*" key when the user changes it and takes effect
// at the next game start; expanding a section stores only that it is open. The card works on the
// page's state and tells the page through `changed` when the user changed part of it.
//
// The shader cache's size comes from the meter's kept measurement: the card never walks a folder.
class AdvancedSettings : public QWidget
{
    Q_OBJECT

public:
    AdvancedSettings(PerformanceState& state, std::function<void()> importGPTK, QWidget* parent = nullptr);

    // "Ausgewogen · bis 60 Bilder/s"; "Automatisch · gerade ohne Deckel (Netzteil)".
    static QString powerModeSummary(PowerMode mode, const PowerTuning& tuning, const PowerState& power);
    static QString backendSummary(GraphicsBackend backend);
    static QString identitySummary(GPUIdentity identity);
    // The switches that are on and count on this system, or "alle aus".
    static QString switchSummary(const PerformanceState& state, int osMajorVersion);
    // "150 MB übersetzt".
    static QString shaderCacheSummary(qint64 bytes);

    // Shows the page's state, the tuning it resolves to, the power state and the cache size again.
    void follow();

    QList<AdvancedSection*> sections() const { return m_sections; }
    SegmentedChoice* powerChoice() const { return m_powerChoice; }
    TextLabel* activeTuningLabel() const { return m_activeTuning; }
    TextLabel* powerSummaryLabel() const { return m_powerSummary; }
    GraphicsTranslationSection* translation() const { return m_translation; }
    SegmentedChoice* identityChoice() const { return m_identityChoice; }
    CheckToggle* metalFXSwitch() const { return m_metalFX; }
    CheckToggle* metal4Switch() const { return m_metal4; }
    CheckToggle* yieldSwitch() const { return m_yield; }

signals:
    void changed();

private:
    PerformanceState& m_state;
    QList<AdvancedSection*> m_sections;
    SegmentedChoice* m_powerChoice;
    TextLabel* m_activeTuning;
    TextLabel* m_powerSummary;
    GraphicsTranslationSection* m_translation;
    SegmentedChoice* m_identityChoice;
    CheckToggle* m_metalFX;
    CheckToggle* m_metal4;
    CheckToggle* m_yield;
};
