#pragma once

#include "app/ContentView.h"

#include <QMainWindow>
#include <QPointer>

class QDialog;
class ScreenActions;

// The application's one window: the root view with the menu bar. Its menus open the legal sheet
// and the update sheet, show a page (Ctrl+1 to Ctrl+5), open the project's help and support pages
// and compose a problem report. Closing it, or the menu's quit item, asks the application to quit.
// A window that opens with its picture first gets its menus with its pages.
class AppWindow : public QMainWindow
{
    Q_OBJECT

public:
    // The size a new window opens at.
    static constexpr QSize defaultSize {940, 880};

    // `opening`: how the content view opens its first main stage (see ContentView).
    explicit AppWindow(QWidget* parent = nullptr, ContentView::Opening opening = ContentView::Opening::complete);
    ~AppWindow() override;

    ContentView* contentView() const { return m_content; }
    ScreenActions* screenActions() const { return m_screenActions; }

    // Presents the legal texts with the consent switches; the sheet closes itself.
    bool showingLegal() const { return m_showingLegal; }
    void setShowingLegal(bool showing);
    // Presents the update sheet; the sheet closes itself.
    bool showingUpdate() const { return m_showingUpdate; }
    void setShowingUpdate(bool showing);

signals:
    void quitRequested();
    void showingLegalChanged();
    void showingUpdateChanged();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();

    ScreenActions* m_screenActions;
    ContentView* m_content;
    bool m_showingLegal = false;
    bool m_showingUpdate = false;
    QPointer<QDialog> m_legalSheet;
    QPointer<QDialog> m_updateSheet;
};
