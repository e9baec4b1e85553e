#pragma once

#include <QPointer>
#include <QWidget>

class DesignButton;
class MainWindow;
class TextLabel;

// The head of the main column: the current page's title and, on two pages, their main action:
// on the library "Steam öffnen" ("Steam installieren" while the client is missing), on the
// programs page "Installieren…". Both are disabled while any action of the window runs.
class PageHeader : public QWidget
{
    Q_OBJECT

public:
    explicit PageHeader(MainWindow& window, QWidget* parent = nullptr);

    TextLabel* title() const { return m_title; }
    // The button of the page shown; null on the pages without one.
    DesignButton* button() const;
    DesignButton* steamButton() const { return m_steam; }
    DesignButton* installButton() const { return m_install; }

private:
    void refresh();

    QPointer<MainWindow> m_window;
    TextLabel* m_title;
    DesignButton* m_steam;
    DesignButton* m_install;
};
