#pragma once

#include "app/Screen.h"

#include <QPointer>
#include <QWidget>

class DesignButton;
class ActivityBanner;
class LegalFooter;
class MainWindow;
class PageHeader;
class QScrollArea;
class QVBoxLayout;
class RemoteNoticeBanner;

// The main window's detail column: a toolbar with "Aktualisieren" over one scrolling column that
// shows, top to bottom, the page header, the activity banner while something runs, the remote
// notice, the update banner, the current page and the legal footer. The column is at most 880
// pixels wide (its 26-pixel padding included) and stands centred in a wider window.
//
// The column is where the pages get their actions: every page is built with the main window,
// whose actions it calls; pages never start work themselves. Switching pages discards the page
// left and builds the new one afresh, fading it in (at once with reduce motion on).
class MainColumn : public QWidget
{
    Q_OBJECT

public:
    static constexpr int maximumWidth = 880;
    static constexpr int padding = 26;
    static constexpr int spacing = 24;

    explicit MainColumn(MainWindow& window, QWidget* parent = nullptr);

    QScrollArea* scrollArea() const { return m_scroll; }
    // The padded column inside the scroll area.
    QWidget* column() const { return m_column; }
    PageHeader* header() const { return m_header; }
    ActivityBanner* activityBanner() const { return m_activity; }
    RemoteNoticeBanner* noticeBanner() const { return m_notice; }
    // The update banner; null while no view for it exists.
    QWidget* updateBanner() const { return m_update; }
    // The current page; null for a page whose view does not exist yet.
    QWidget* page() const { return m_page; }
    Screen pageScreen() const { return m_pageScreen; }
    LegalFooter* legalFooter() const { return m_footer; }
    DesignButton* refreshButton() const { return m_refresh; }

private:
    void showPage();
    void updateActivity();

    QPointer<MainWindow> m_window;
    QScrollArea* m_scroll;
    QWidget* m_column;
    QVBoxLayout* m_columnLayout;
    PageHeader* m_header;
    ActivityBanner* m_activity;
    RemoteNoticeBanner* m_notice;
    QWidget* m_update = nullptr;
    QWidget* m_pageSlot;
    QWidget* m_page = nullptr;
    Screen m_pageScreen = Screen::library;
    LegalFooter* m_footer;
    DesignButton* m_refresh;
};
