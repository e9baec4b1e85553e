#pragma once

#include "app/Screen.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>

class AnimatedValue;
class QAbstractButton;
class ScreenActions;
class SidebarStatus;

// The left column of the main window: the brand, one row per page the user may open, and the
// "Zustand" footer that tells whether the Windows environment is ready, which graphics backend is
// in use and whether the Steam client is installed.
//
// The rows are the window's page actions (ScreenActions): a row shows while its action is visible
// (its page is available), is enabled while the action is, and triggers the action when clicked,
// so each page's Ctrl+digit shortcut exists once in the window and keeps its digit when pages are
// hidden. The selected page (Navigation) carries a pill that glides from row to row with a spring
// (it jumps with reduce motion on); the row under the pointer is lit. The sidebar reads no model
// itself: the window hands it the footer's inputs.
class Sidebar : public QWidget
{
    Q_OBJECT

public:
    struct Inputs {
        bool engineReady = false;
        QString backendName;
        bool backendOK = false;
        // Absent hides the Steam line (the Steam client feature is off).
        std::optional<bool> steamInstalled;

        bool operator==(const Inputs&) const = default;
    };

    Sidebar(ScreenActions* actions, const Inputs& inputs, QWidget* parent = nullptr);

    const Inputs& inputs() const { return m_inputs; }
    void setInputs(const Inputs& inputs);

    QAbstractButton* row(Screen screen) const;
    // The pill in the rows' coordinates now; absent while the current page has no row.
    std::optional<QRectF> pillRect() const;
    // Where the pill is heading: the selected row's rectangle.
    std::optional<QRectF> pillTarget() const;
    bool isPillMoving() const;
    std::optional<Screen> hovered() const { return m_hovered; }
    // The footer lines shown, top to bottom.
    QList<SidebarStatus*> statusLines() const;

    // 220 wide; the window keeps it between 208 and 260.
    QSize sizeHint() const override;

    // The row's tooltip: "Leistung (Strg+3)".
    static QString tooltip(Screen screen);

    // Rows report the pointer here.
    void rowEntered(Screen screen);
    void rowLeft(Screen screen);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateRows();
    void selectionChanged();
    // Moves the pill to the selected row: gliding when `animated`, else at once.
    void placePill(bool animated);
    void paintPill(QPainter& painter) const;

    QPointer<ScreenActions> m_actions;
    Inputs m_inputs;
    QWidget* m_rows;
    QList<QAbstractButton*> m_rowButtons;
    std::optional<Screen> m_hovered;
    std::optional<Screen> m_selected;
    AnimatedValue* m_pillY = nullptr;
    bool m_pillShown = false;
    SidebarStatus* m_engine;
    SidebarStatus* m_backend;
    SidebarStatus* m_steam;

    friend class SidebarRowsPainter;
};
