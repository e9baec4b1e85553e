#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>

class MainWindow;
#include "app/ScreenActions.h"

// The root view: the whole content of the window. It shows the onboarding until the current legal
// texts are accepted, both engines are installed and the first-run set-up is complete, and the
// main window once all three hold; when one stops holding (the consents are revoked, an engine
// goes missing) the onboarding returns at once and the main window goes with all its state. Every
// change of stage cross-fades (at once with reduce motion on). Each time the view is shown it asks
// the engine manager to read again which engines are installed.
//
// The application's own window opens with its picture first: when its first stage is the main
// one, it shows the window in its own colour at once, and right after that first picture has been
// painted starts reading the game list from the disk and builds the main window's pages
// meanwhile. Building them takes several times as long as showing an empty window; this way the
// window is there as soon as it is asked for, and the pages follow in the next picture.
class ContentView : public QWidget
{
    Q_OBJECT

public:
    enum class Stage { unsupported, onboarding, main };
    Q_ENUM(Stage)

    // How the view's first stage opens when it is the main one: complete at once, or with the
    // window's picture first. A window that is not painted (covered, on another desktop) gets its
    // pages after `openingPatience` milliseconds all the same.
    enum class Opening { complete, pictureFirst };
    static constexpr int openingPatience = 250;

    explicit ContentView(
        ScreenActions* screenActions = nullptr, QWidget* parent = nullptr, Opening opening = Opening::complete);

    Stage stage() const { return m_stage; }
    // The stage's view: the main window, the onboarding (an empty slot while it does not exist)
    // or the unsupported-hardware page.
    QWidget* stageView() const { return m_view; }
    // The main window while it is the stage's view, else null (also while it waits for the first
    // picture).
    MainWindow* mainWindow() const;
    // Whether the main stage waits for the window's first picture before it builds its pages.
    bool isOpening() const;

    // First match: legal version 3 or less, onboarding; engines not ready, onboarding (the set-up
    // is then not asked); set-up complete, main; else onboarding. Never unsupported in this build.
    static Stage stageFor(int acceptedLegalVersion, bool engineReady, const std::function<bool()>& setupComplete);
    // The size below which the stage's content cannot shrink, and so the window neither.
    static QSize minimumFrame(Stage stage);

    // Evaluates the stage from the models again and switches when it changed. The models' changes
    // call it; whatever else decides the set-up's completeness calls it after a change.
    void updateStage();

signals:
    void stageChanged();
    // The opening's wait for the first picture is over: the main window has been built, or a
    // change of stage took its place.
    void openingFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    Stage currentRule() const;
    void enter(Stage stage);
    // Builds the main window in place of the opening's empty slot, once.
    void finishOpening();

    QPointer<ScreenActions> m_screenActions;
    Opening m_opening = Opening::complete;
    // The empty slot the main stage shows until its pages are built.
    QPointer<QWidget> m_openingSlot;
    // The opening started reading the game list; the main window does not start it again.
    bool m_gamesBeingRead = false;
    Stage m_stage = Stage::onboarding;
    QWidget* m_view = nullptr;
};
