#pragma once

#include "programs/WindowsProgram.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class AnimatedValue;
class DesignButton;
class EmptyStateView;
class ProgramEditor;
class ProgramGlyph;
class ProgramRow;
class QHBoxLayout;
class QMenu;
class QVBoxLayout;
class Spinner;
class TextField;
class TextLabel;

// The page "Programme": the Windows programs of the program prefix that do not come from Steam, as
// the program library holds them. The user finds them (a search field from eight programs on),
// starts, edits and removes them, shows hidden ones again, searches the prefix anew, opens Wine's
// software manager and file manager, and registers a program file by hand.
//
// The page changes the list only through the program library (scan, unhideAll, remove, update)
// and follows its every change; it keeps two pieces of state of its own, the search text and the
// program whose editor is open, which start empty whenever the window builds the page anew.
// Everything that starts a Windows process or asks for a file is one of the window's actions,
// handed in; their failures are the window's to report. Main thread only.
class ProgramsScreen : public QWidget
{
    Q_OBJECT

public:
    // The window's actions the page calls.
    struct Actions {
        std::function<void()> runInstaller; // asks for an installer and runs it
        std::function<void()> addManually; // asks for an .exe and registers it
        std::function<void(const WindowsProgram&)> launch;
        std::function<void()> openUninstaller;
        std::function<void()> openExplorer;
    };

    ProgramsScreen(bool isBusy, Actions actions, QWidget* parent = nullptr);
    ~ProgramsScreen() override;

    // An action of the window runs: "Öffnen", the empty page's buttons and the tools are disabled;
    // editing, removing and the context menus stay usable.
    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);

    // The search text, taken as typed. It filters whenever it is not empty, also while the field
    // is hidden (fewer than eight programs).
    const QString& search() const { return m_search; }
    void setSearch(const QString& text);

    // The program whose editor sheet is open. Setting another program opens a new sheet; setting
    // none closes it. Closing the sheet sets none.
    const std::optional<WindowsProgram>& editing() const { return m_editing; }
    void setEditing(const std::optional<WindowsProgram>& program);
    ProgramEditor* editor() const;

    // The programs the list shows: the library's visible programs, in their order, whose name or
    // executable file name holds the search text (case-insensitive); all of them for no search.
    QList<WindowsProgram> filtered() const;
    static QList<WindowsProgram> filter(const QList<WindowsProgram>& visible, const QString& search);
    // The rows of the filtered programs, in their order (not those still shrinking away).
    QList<ProgramRow*> rows() const;

private:
    void refresh();
    void updateHeader();
    void updateBusy();
    void removeProgram(const WindowsProgram& program);
    void rescan();

    Actions m_actions;
    bool m_busy;
    QString m_search;
    std::optional<WindowsProgram> m_editing;
    QPointer<ProgramEditor> m_editor;

    DesignButton* m_unhide;
    Spinner* m_scanSpinner;
    DesignButton* m_rescan;
    EmptyStateView* m_empty;
    QList<DesignButton*> m_emptyButtons;
    QWidget* m_listColumn;
    TextField* m_searchField;
    QVBoxLayout* m_rows;
    QList<DesignButton*> m_tools;

    class Entry;
    // The entries of the shown programs by id, and every entry in display order, those that are
    // still shrinking away included.
    QHash<QUuid, Entry*> m_entries;
    QList<QPointer<Entry>> m_order;
};

// One program of the page's list: glyph, name, the executable's file name (with when it was last
// started), and the buttons to start, edit and remove it; edit and remove show while the pointer
// is over the row, and the context menu offers the same with "Pfad kopieren". The tooltip is the
// program's path.
class ProgramRow : public QWidget
{
    Q_OBJECT

public:
    ProgramRow(const WindowsProgram& program, bool disabled, QWidget* parent = nullptr);

    const WindowsProgram& program() const { return m_program; }
    void setProgram(const WindowsProgram& program);
    // Only "Öffnen" follows it.
    void setLaunchDisabled(bool disabled);
    bool isHovering() const { return m_hovering; }

    // The second line: the executable's file name, then " · zuletzt " and when it was last started
    // relative to `now` ("gestern", "vor 3 Tagen"), when it ever was.
    static QString subtitle(const WindowsProgram& program, const QDateTime& now = QDateTime::currentDateTime());

    // The row's context menu: "Öffnen", "Bearbeiten…", a separator, "Pfad kopieren", "Entfernen".
    // It deletes itself when it closes.
    QMenu* contextMenu();

signals:
    void launchRequested();
    void editRequested();
    void removeRequested();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovering(bool hovering);

    WindowsProgram m_program;
    bool m_hovering = false;
    ProgramGlyph* m_glyph;
    TextLabel* m_name;
    TextLabel* m_subtitle;
    DesignButton* m_edit;
    DesignButton* m_remove;
    DesignButton* m_open;
    AnimatedValue* m_highlight;
};
