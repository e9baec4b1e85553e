#pragma once

#include "ui/screens/performance/PerformanceState.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class AdvancedSettings;
class CheckToggle;
class EnduranceCard;
class FrameRateSlider;
class MetricTile;
class NoteRow;
class QTimer;
class QVBoxLayout;
class Section2;
class SegmentedChoice;
class StatementCard;
class TextLabel;

// The page "Leistung": the one place for the global performance settings every game's launch
// plan uses (the tuning profile, the power mode, the user's own frame cap, what is shown over a
// running game, the advanced graphics switches) and, while a game is measured, its live load with
// a battery projection per frame rate.
//
// One column: the profile card; the live section while the play-session monitor watches a game;
// the frame-rate section; the overlay section; the advanced settings. The page reads the stored
// settings once when it is built (the window builds it anew for every visit) and writes each one
// back when the user changes its control, never by merely being shown; the launch reads them when
// the next game starts. Only the overlay choice acts at once: it opens or closes the overlay panel.
//
// While the page is on screen it reads the power state again every 5 seconds, so that the power
// mode's tuning and every text built from it follow the power source, the battery and the heat,
// and it asks for a fresh measurement of the shader cache. It follows the monitor's samples (once
// a second during play). It starts no work of its own: importing the toolkit is the window's
// action, handed in. Main thread only.
class PerformanceScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr double powerRefreshSeconds = 5;

    explicit PerformanceScreen(std::function<void()> importGPTK, QWidget* parent = nullptr);
    ~PerformanceScreen() override;

    const PerformanceState& state() const { return m_state; }

    // Reads the power state again and shows what follows from it; the 5-second refresh.
    void refreshPower();

    StatementCard* profileCard() const { return m_profileCard; }
    SegmentedChoice* profileChoice() const { return m_profileChoice; }
    // Present only while a game is measured.
    Section2* liveSection() const { return m_live; }
    QList<MetricTile*> tiles() const { return m_tiles; }
    TextLabel* adviceLabel() const { return m_advice; }
    // The hint on the GPU load's tendency; hidden while there is none.
    NoteRow* tendencyRow() const { return m_tendency; }
    // Shown while it has rows.
    EnduranceCard* enduranceCard() const { return m_endurance; }
    Section2* frameRateSection() const { return m_frameRate; }
    CheckToggle* capSwitch() const { return m_capSwitch; }
    TextLabel* automaticCapLabel() const { return m_automaticCap; }
    // Shown while the user's own cap is on.
    FrameRateSlider* slider() const { return m_slider; }
    SegmentedChoice* overlayChoice() const { return m_overlayChoice; }
    AdvancedSettings* advanced() const { return m_advanced; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makeProfileCard();
    Section2* makeLiveSection();
    Section2* makeFrameRateSection();
    Section2* makeOverlaySection();

    void chooseProfile(const QString& raw);
    void setCapEnabled(bool on);
    void setCap(int cap);
    void chooseOverlay(const QString& raw);

    // Shows the state, the tuning and the monitor again.
    void follow();
    void followLive();

    PerformanceState m_state;
    QTimer* m_powerTimer;
    QVBoxLayout* m_column;

    QWidget* m_profileSlot;
    StatementCard* m_profileCard = nullptr;
    SegmentedChoice* m_profileChoice = nullptr;

    Section2* m_live;
    QList<MetricTile*> m_tiles;
    QWidget* m_adviceCard;
    QWidget* m_adviceLine;
    TextLabel* m_advice;
    QWidget* m_tendencyRule;
    QWidget* m_tendencyRow;
    NoteRow* m_tendency;
    EnduranceCard* m_endurance;

    Section2* m_frameRate;
    CheckToggle* m_capSwitch;
    TextLabel* m_automaticCap;
    FrameRateSlider* m_slider;

    SegmentedChoice* m_overlayChoice;
    AdvancedSettings* m_advanced;
};
