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
class ContentView : public QWidget
{
    Q_OBJECT

public:
    enum class Stage { unsupported, onboarding, main };
    Q_ENUM(Stage)

    explicit ContentView(ScreenActions* screenActions = nullptr, QWidget* parent = nullptr);

    Stage stage() const { return m_stage; }
    // The stage's view: the main window, the onboarding (an empty slot while it does not exist)
    // or the unsupported-hardware page.
    QWidget* stageView() const { return m_view; }
    // The main window while it is the stage's view, else null.
    MainWindow* mainWindow() const;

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

protected:
    void showEvent(QShowEvent* event) override;

private:
    Stage currentRule() const;
    void enter(Stage stage);

    QPointer<ScreenActions> m_screenActions;
    Stage m_stage = Stage::onboarding;
    QWidget* m_view = nullptr;
};
