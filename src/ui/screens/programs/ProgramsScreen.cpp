/*
 * Shows the installed programs as a list that follows the program library, and passes the user's
 * actions on to the library or to the callbacks handed in. A change in the library or the search
 * text leads to refresh(), which matches the filtered programs with the widgets already there by
 * id, so that rows which stay keep their widget while others grow in or shrink away. Scanning and
 * the busy state are applied by two smaller updates, which refresh() also runs at its end. Rows
 * report presses by signals without arguments; the page then reads the row's current program.
 * Editing takes place in one sheet at a time, whose result goes to the library and not straight
 * into the row.
 */
#include "ui/screens/programs/ProgramsScreen.h"

#include "platform/Workspace.h"
#include "programs/ProgramLibrary.h"
#include "ui/design/AnimatedValue.h"
#include "ui/design/Card.h"
#include "ui/design/DesignButton.h"
#include "ui/design/EmptyStateView.h"
#include "ui/design/Motion.h"
#include "ui/design/Palette.h"
#include "ui/design/RelativeDate.h"
#include "ui/design/Section2.h"
#include "ui/design/Shapes.h"
#include "ui/design/Spinner.h"
#include "ui/design/TextField.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"
#include "ui/screens/programs/ProgramEditor.h"
#include "ui/screens/common/ProgramGlyph.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The divider between two rows starts where the rows' names start.
constexpr int kDividerIndent = 58;
// The search field appears from this many programs on.
constexpr int kSearchFrom = 8;

DesignButton* linkButton(const QString& title, QWidget* parent)
{
    auto* button = new DesignButton(title, DesignButton::Style::link, parent);
    button->setTextFont(Typography::font(TextStyle::caption));
    return button;
}

} // namespace

// One place in the list: the divider above the row (not for the first) and the row. An entry
// that arrives grows from nothing to its height, one that leaves shrinks to nothing and goes;
// both with the layout animation, at once under reduce motion.
class ProgramsScreen::Entry : public QWidget
{
public:
    // The entry takes over the row as its child, so the two are destroyed together. Presence
    // starts at 0, which gives the new entry no height until appear() is called.
    Entry(ProgramRow* row, QWidget* parent)
        : QWidget(parent)
        , m_row(row)
        , m_presence(new AnimatedValue(this, 0))
    {
        row->setParent(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Each step of the animation changes sizeHint(), and updateGeometry() makes the
        // surrounding layout ask for it again; that is what moves the rows below.
        connect(m_presence, &AnimatedValue::changed, this, [this](double value) {
            updateGeometry();
            if (m_leaving && value <= 0) {
                hide();
                // Dropping the parent takes effect at once, whereas the deletion waits for the
                // event loop. In between, refresh() recognises a finished entry by its missing
                // parent. The deletion has to wait because this code runs inside a signal of
                // m_presence, a child of this entry.
                setParent(nullptr);
                deleteLater();
            }
        });
    }

    ProgramRow* row() const { return m_row; }
    bool isLeaving() const { return m_leaving; }

    void appear() { m_presence->animateTo(1, Motion::smooth); }
    void leave()
    {
        // Set before the animation starts, since the handler in the constructor reads it when the
        // value arrives at 0. It is never taken back: a program that returns while its old entry
        // shrinks gets a new entry.
        m_leaving = true;
        // Keeps the row's buttons from being pressed while it shrinks away.
        m_row->setEnabled(false);
        m_presence->animateTo(0, Motion::smooth);
    }

    void setShowsDivider(bool shows)
    {
        if (shows == m_divider)
            return;
        // The line takes one pixel of its own above the row, so the row has to move and the
        // entry's height changes along with the painting.
        m_divider = shows;
        layoutRow();
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        const QSize row = m_row->sizeHint();
        const double full = row.height() + (m_divider ? 1 : 0);
        // The height is the full height times the presence: a 50 pixel row with its divider is 51,
        // and at 0.5 that gives 25.5, rounded to 26. The clamp keeps a value outside 0 to 1 from
        // producing a negative height or a gap below the row.
        return {row.width(), int(std::lround(full * std::clamp(m_presence->value(), 0.0, 1.0)))};
    }
    QSize minimumSizeHint() const override { return {m_row->minimumSizeHint().width(), sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent*) override { layoutRow(); }

    void paintEvent(QPaintEvent*) override
    {
        if (!m_divider)
            return;
        QPainter painter(this);
        painter.fillRect(QRectF(kDividerIndent, 0, width() - kDividerIndent, 1), Palette::line.in(this));
    }

private:
    // The row keeps its full height; a shrinking entry cuts it off at the bottom.
    void layoutRow() { m_row->setGeometry(0, m_divider ? 1 : 0, width(), m_row->sizeHint().height()); }

    ProgramRow* m_row;
    AnimatedValue* m_presence;
    bool m_divider = false;
    bool m_leaving = false;
};

ProgramsScreen::ProgramsScreen(bool isBusy, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_busy(isBusy)
{
    setObjectName(QStringLiteral("programsScreen"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(18);

    // Header controls of the section: show hidden programs again, search the prefix anew.
    auto* controls = new QWidget();
    auto* controlRow = new QHBoxLayout(controls);
    controlRow->setContentsMargins(0, 0, 0, 0);
    controlRow->setSpacing(12);
    m_unhide = linkButton(QString(), controls);
    m_unhide->setObjectName(QStringLiteral("unhide"));
    connect(m_unhide, &QAbstractButton::clicked, this, [] { ProgramLibrary::shared().unhideAll(); });
    controlRow->addWidget(m_unhide);
    auto* rescanBox = new QWidget(controls);
    auto* rescanRow = new QHBoxLayout(rescanBox);
    rescanRow->setContentsMargins(0, 0, 0, 0);
    rescanRow->setSpacing(6);
    m_scanSpinner = new Spinner(11, rescanBox);
    rescanRow->addWidget(m_scanSpinner);
    m_rescan = linkButton(QStringLiteral("Neu durchsuchen"), rescanBox);
    m_rescan->setObjectName(QStringLiteral("rescan"));
    connect(m_rescan, &QAbstractButton::clicked, this, &ProgramsScreen::rescan);
    rescanRow->addWidget(m_rescan);
    controlRow->addWidget(rescanBox);

    auto* section = new Section2(QStringLiteral("Installiert"), std::nullopt, controls, this);
    page->addWidget(section);

    // Nothing to list: say where programs come from and offer the two ways in.
    auto* emptyActions = new QWidget();
    auto* emptyRow = new QHBoxLayout(emptyActions);
    emptyRow->setContentsMargins(0, 0, 0, 0);
    emptyRow->setSpacing(10);
    auto* install = new DesignButton(QStringLiteral("Installieren…"), DesignButton::Style::borderedProminent);
    install->setObjectName(QStringLiteral("emptyInstall"));
    connect(install, &QAbstractButton::clicked, this, [this] {
        if (m_actions.runInstaller)
            m_actions.runInstaller();
    });
    auto* addFile = new DesignButton(QStringLiteral("Programmdatei eintragen…"), DesignButton::Style::bordered);
    addFile->setObjectName(QStringLiteral("emptyAdd"));
    connect(addFile, &QAbstractButton::clicked, this, [this] {
        if (m_actions.addManually)
            m_actions.addManually();
    });
    emptyRow->addWidget(install);
    emptyRow->addWidget(addFile);
    m_emptyButtons = {install, addFile};
    m_empty = new EmptyStateView(QStringLiteral("square.dashed"), QStringLiteral("Noch keine Programme"),
        QStringLiteral("Installiere ein Programm – es erscheint danach hier."), emptyActions);
    m_empty->setObjectName(QStringLiteral("emptyState"));
    section->addContent(m_empty);

    // The list: the search field from eight programs on, then the card of rows.
    m_listColumn = new QWidget();
    auto* listColumn = new QVBoxLayout(m_listColumn);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(10);
    m_searchField = new TextField(TextField::Look::rounded, m_listColumn);
    m_searchField->setObjectName(QStringLiteral("search"));
    m_searchField->setPlaceholderText(QStringLiteral("Suchen"));
    m_searchField->setMaximumWidth(260);
    // textEdited is raised by the user's typing and not by setText(), so setSearch() can fill the
    // field itself without being called a second time.
    connect(m_searchField, &QLineEdit::textEdited, this, &ProgramsScreen::setSearch);
    listColumn->addWidget(m_searchField);
    auto* card = new Card(4, 11, false, m_listColumn);
    card->setObjectName(QStringLiteral("programList"));
    m_rows = new QVBoxLayout();
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    card->contentLayout()->addLayout(m_rows);
    listColumn->addWidget(card);
    section->addContent(m_listColumn);

    // Tools of the program prefix.
    auto* tools = new QHBoxLayout();
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(18);
    struct Tool {
        const char* name;
        QString title;
        QString symbol;
        QString tooltip;
        // A pointer to a member of Actions: the table names which callback a tool uses without
        // copying the callback.
        std::function<void()> Actions::*call;
    };
    const Tool toolTable[] = {
        {"uninstaller", QStringLiteral("Software-Verwaltung"), QStringLiteral("trash"),
            QStringLiteral("Programme in Windows sauber deinstallieren"), &Actions::openUninstaller},
        {"explorer", QStringLiteral("Laufwerk C:"), QStringLiteral("folder"),
            QStringLiteral("Laufwerk C: im Windows-Explorer öffnen"), &Actions::openExplorer},
        {"addFile", QStringLiteral("Datei eintragen"), QStringLiteral("doc.badge.plus"),
            QStringLiteral("Eine .exe ohne Installation hinzufügen"), &Actions::addManually},
    };
    for (const Tool& tool : toolTable) {
        auto* button = new DesignButton(tool.title, DesignButton::Style::borderless, this);
        button->setObjectName(QString::fromLatin1(tool.name));
        button->setSymbol(tool.symbol);
        button->setTextFont(Typography::font(TextStyle::callout));
        button->setToolTip(tool.tooltip);
        // The member pointer is copied into the lambda because the table is gone once the
        // constructor returns. The callback is looked up in m_actions at the press, and an empty
        // one is passed over.
        connect(button, &QAbstractButton::clicked, this, [this, call = tool.call] {
            if (const std::function<void()>& action = m_actions.*call)
                action();
        });
        tools->addWidget(button);
        m_tools.append(button);
    }
    tools->addStretch();
    page->addLayout(tools);
    page->addStretch();

    ProgramLibrary& library = ProgramLibrary::shared();
    connect(&library, &ProgramLibrary::programsChanged, this, &ProgramsScreen::refresh);
    connect(&library, &ProgramLibrary::isScanningChanged, this, &ProgramsScreen::updateHeader);
    // Comes last because it touches the controls, the empty state, the list and the tools built
    // above. It also fills the page for the first time, as the signals report later changes only.
    refresh();
}

ProgramsScreen::~ProgramsScreen()
{
    // The sheet is a child of the page and goes with it without reporting itself closed.
    if (m_editor)
        m_editor->disconnect(this);
}

void ProgramsScreen::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    updateBusy();
}

void ProgramsScreen::setSearch(const QString& text)
{
    // The call can come from the field itself or from other code. In the second case the field is
    // brought into line first; in the first the texts already agree and the cursor is left alone.
    if (m_searchField->text() != text)
        m_searchField->setText(text);
    if (text == m_search)
        return;
    m_search = text;
    refresh();
}

// Keeps a program when the text occurs anywhere in its shown name or its executable's name,
// ignoring case, and leaves the order as it is. Searching "note" thus finds a program named
// "Editor" whose file is notepad.exe.
QList<WindowsProgram> ProgramsScreen::filter(const QList<WindowsProgram>& visible, const QString& search)
{
    if (search.isEmpty())
        return visible;
    QList<WindowsProgram> kept;
    for (const WindowsProgram& program : visible) {
        if (program.name.contains(search, Qt::CaseInsensitive)
            || program.executableName().contains(search, Qt::CaseInsensitive))
            kept.append(program);
    }
    return kept;
}

QList<WindowsProgram> ProgramsScreen::filtered() const
{
    return filter(ProgramLibrary::shared().visible(), m_search);
}

QList<ProgramRow*> ProgramsScreen::rows() const
{
    QList<ProgramRow*> shown;
    for (const QPointer<Entry>& entry : m_order) {
        // The order also holds entries that are shrinking away, and pointers that have become null
        // since the last refresh; neither counts as a shown row.
        if (entry && !entry->isLeaving())
            shown.append(entry->row());
    }
    return shown;
}

// Brings the widgets into line with the library and the search. It reuses or creates an entry per
// shown program, lets the leftovers leave, merges entries still shrinking into the new order, and
// fills the layout again in that order.
void ProgramsScreen::refresh()
{
    const QList<WindowsProgram> visible = ProgramLibrary::shared().visible();
    m_empty->setVisible(visible.isEmpty());
    m_listColumn->setVisible(!visible.isEmpty());
    // Counts the programs before the search is applied; otherwise the field would vanish under the
    // user's typing as soon as fewer than eight matched.
    m_searchField->setVisible(visible.size() >= kSearchFrom);

    const QList<WindowsProgram> shown = filter(visible, m_search);
    QList<Entry*> order;
    QList<Entry*> arriving;
    QHash<QUuid, Entry*> entries;
    for (const WindowsProgram& program : shown) {
        // Taking the entry out of the old map does two things: the widget is reused, and whatever
        // is left in the map after the loop is exactly what is no longer shown.
        Entry* entry = m_entries.take(program.id);
        if (entry) {
            entry->row()->setProgram(program);
        } else {
            auto* row = new ProgramRow(program, m_busy);
            // The row's program is read when it is pressed: an edit in between counts.
            connect(row, &ProgramRow::launchRequested, this, [this, row] {
                if (m_actions.launch)
                    m_actions.launch(row->program());
            });
            connect(row, &ProgramRow::editRequested, this, [this, row] { setEditing(row->program()); });
            connect(row, &ProgramRow::removeRequested, this, [this, row] { removeProgram(row->program()); });
            entry = new Entry(row, m_listColumn);
            arriving.append(entry);
        }
        entries.insert(program.id, entry);
        order.append(entry);
    }
    // What is no longer shown leaves; while it shrinks it keeps the place it stood at.
    for (Entry* stale : std::as_const(m_entries))
        stale->leave();
    // From here on the map holds the staying and arriving entries. Leaving ones live on in m_order
    // alone until they have shrunk.
    m_entries = entries;
    QList<QPointer<Entry>> placed(order.cbegin(), order.cend());
    for (qsizetype i = 0; i < m_order.size(); ++i) {
        Entry* old = m_order[i].data();
        // Puts a leaving entry back at its old index. If B goes from A, B, C, the new order A, C
        // gets B again at 1. The limit matters when the new list is shorter: with A already
        // deleted and B leaving from index 1, an empty list takes B at 0. Entries without a parent
        // have finished shrinking and are left out.
        if (old && old->isLeaving() && old->parent())
            placed.insert(std::min(i, placed.size()), old);
    }
    m_order = placed;

    while (m_rows->count() > 0)
        delete m_rows->takeAt(0);
    bool first = true;
    for (const QPointer<Entry>& entry : std::as_const(m_order)) {
        if (!entry->isLeaving()) {
            // Leaving entries are passed over in the count, so the first row that stays has no
            // line above it even while another one shrinks away over it.
            entry->setShowsDivider(!first);
            first = false;
        }
        m_rows->addWidget(entry);
        // A child created under a parent that is already visible stays hidden until it is shown,
        // and appear() below is meant for a visible entry.
        entry->show();
    }
    // Grows in only once it is on screen; off screen it takes its place at once.
    for (Entry* entry : std::as_const(arriving))
        entry->appear();
    updateHeader();
    updateBusy();
}

void ProgramsScreen::updateHeader()
{
    const ProgramLibrary& library = ProgramLibrary::shared();
    const int hidden = library.hiddenCount();
    // The count can change with the list, which is why refresh() calls this method as well as the
    // scanning signal.
    m_unhide->setVisible(hidden > 0);
    m_unhide->setText(QString::number(hidden) + QStringLiteral(" ausgeblendet einblenden"));
    m_unhide->updateGeometry();
    const bool scanning = library.isScanning();
    m_scanSpinner->setVisible(scanning);
    m_rescan->setText(scanning ? QStringLiteral("Suche…") : QStringLiteral("Neu durchsuchen"));
    m_rescan->setEnabled(!scanning);
    // The two titles differ in width, so the layout has to measure the button again.
    m_rescan->updateGeometry();
}

// Applies the busy state to the rows' open buttons, the two buttons of the empty state and the
// tools. Editing, removing, searching and rescanning are not switched here. New rows receive the
// state when they are created, and refresh() ends with this call so that reused ones agree.
void ProgramsScreen::updateBusy()
{
    for (Entry* entry : std::as_const(m_entries))
        entry->row()->setLaunchDisabled(m_busy);
    for (DesignButton* button : std::as_const(m_emptyButtons))
        button->setEnabled(!m_busy);
    for (DesignButton* button : std::as_const(m_tools))
        button->setEnabled(!m_busy);
}

void ProgramsScreen::removeProgram(const WindowsProgram& program)
{
    // No confirmation: a found program only hides (and comes back with "einblenden"), one picked
    // by hand is picked again as easily.
    ProgramLibrary::shared().remove(program);
}

void ProgramsScreen::rescan()
{
    if (ProgramLibrary::shared().isScanning())
        return;
    // Runs on after the page goes away; the library refuses a second scan meanwhile.
    ProgramLibrary::shared().scan();
}

ProgramEditor* ProgramsScreen::editor() const
{
    return m_editor.data();
}

// Opens the sheet for a program, replaces the sheet in progress, or closes it when given none. A
// replaced or closed sheet loses its draft, since nothing is stored on this way out.
void ProgramsScreen::setEditing(const std::optional<WindowsProgram>& program)
{
    // Asking again for the program already being edited keeps the open sheet and what was typed in
    // it. If the program is the same but its sheet no longer exists, the call goes on and opens a
    // new one.
    if (program == m_editing && (m_editor || !program))
        return;
    if (ProgramEditor* old = m_editor.data()) {
        // The old sheet is forgotten and disconnected before it is hidden, so its end cannot clear
        // the state of the sheet that follows. It is deleted later because the call may come from
        // within one of its own signals.
        m_editor = nullptr;
        old->disconnect(this);
        old->hide();
        old->deleteLater();
    }
    m_editing = program;
    if (!program)
        return;
    auto* sheet = new ProgramEditor(
        *program, [](const WindowsProgram& edited) { ProgramLibrary::shared().update(edited); }, this);
    m_editor = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // A sheet that has been replaced must not reset the page's state, which by then belongs to
        // its successor.
        if (m_editor.data() != sheet)
            return;
        m_editor = nullptr;
        m_editing = std::nullopt;
    });
    // Returns at once, unlike exec(), so the sheet has to live on the heap and reports its end
    // through finished().
    sheet->open();
}

// The row ------------------------------------------------------------------------------------------

ProgramRow::ProgramRow(const WindowsProgram& program, bool disabled, QWidget* parent)
    : QWidget(parent)
    , m_program(program)
    , m_highlight(new AnimatedValue(this, 0))
{
    setObjectName(QStringLiteral("programRow"));
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 9, 12, 9);
    row->setSpacing(13);

    m_glyph = new ProgramGlyph(program.name, 32, this);
    row->addWidget(m_glyph, 0, Qt::AlignVCenter);

    auto* text = new QVBoxLayout();
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(2);
    m_name = new TextLabel(
        program.name, Typography::system(13.5, QFont::Medium), Foreground::primary, TextLabel::Lines::one, this);
    m_name->setObjectName(QStringLiteral("name"));
    m_subtitle = new TextLabel(
        subtitle(program), Typography::font(TextStyle::caption), Foreground::secondary, TextLabel::Lines::one, this);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    text->addWidget(m_name);
    text->addWidget(m_subtitle);
    row->addLayout(text, 1);
    row->addSpacing(8);

    m_edit = linkButton(QStringLiteral("Bearbeiten"), this);
    m_edit->setObjectName(QStringLiteral("edit"));
    // Both links start hidden to match m_hovering; setHovering() shows and hides them together.
    m_edit->hide();
    connect(m_edit, &QAbstractButton::clicked, this, &ProgramRow::editRequested);
    row->addWidget(m_edit);
    m_remove = linkButton(QStringLiteral("Entfernen"), this);
    m_remove->setObjectName(QStringLiteral("remove"));
    m_remove->setTint(Palette::bad);
    m_remove->hide();
    connect(m_remove, &QAbstractButton::clicked, this, &ProgramRow::removeRequested);
    row->addWidget(m_remove);

    m_open = new DesignButton(QStringLiteral("Öffnen"), DesignButton::Style::bordered, this);
    m_open->setObjectName(QStringLiteral("open"));
    m_open->setControlSize(DesignButton::ControlSize::small);
    m_open->setEnabled(!disabled);
    connect(m_open, &QAbstractButton::clicked, this, &ProgramRow::launchRequested);
    row->addWidget(m_open);

    setToolTip(program.windowsPath);
}

void ProgramRow::setProgram(const WindowsProgram& program)
{
    // An unchanged program costs nothing, which matters because refresh() hands every reused row
    // its program again. A changed one is written into the existing labels, so the hover state is
    // kept.
    if (program == m_program)
        return;
    m_program = program;
    m_glyph->setName(program.name);
    m_name->setText(program.name);
    m_subtitle->setText(subtitle(program));
    setToolTip(program.windowsPath);
}

void ProgramRow::setLaunchDisabled(bool disabled)
{
    m_open->setEnabled(!disabled);
}

QString ProgramRow::subtitle(const WindowsProgram& program, const QDateTime& now)
{
    const QString file = program.executableName();
    // A program without a last use shows its file name alone, for example "notepad.exe"; otherwise
    // the separator and the time of last use, named relative to `now`, follow it.
    if (!program.lastUsedAt)
        return file;
    return file + QStringLiteral(" · zuletzt ") + RelativeDate::named(*program.lastUsedAt, now);
}

QMenu* ProgramRow::contextMenu()
{
    auto* menu = new QMenu(this);
    // The menu deletes itself when it closes, so a caller shows it and keeps no pointer beyond
    // that. As a child of the row it also goes if the row is deleted first.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(QStringLiteral("Öffnen")), &QAction::triggered, this, &ProgramRow::launchRequested);
    connect(menu->addAction(QStringLiteral("Bearbeiten…")), &QAction::triggered, this, &ProgramRow::editRequested);
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Pfad kopieren")), &QAction::triggered, this,
        [this] { Workspace::shared().copyToClipboard(m_program.windowsPath); });
    connect(menu->addAction(QStringLiteral("Entfernen")), &QAction::triggered, this, &ProgramRow::removeRequested);
    return menu;
}

void ProgramRow::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    m_edit->setVisible(hovering);
    m_remove->setVisible(hovering);
    m_highlight->animateTo(hovering ? 1 : 0, Motion::quick);
}

void ProgramRow::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QWidget::enterEvent(event);
}

void ProgramRow::leaveEvent(QEvent* event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

void ProgramRow::contextMenuEvent(QContextMenuEvent* event)
{
    // popup() returns while the menu is still open, which is why the menu is created on the heap
    // and not as a local here.
    contextMenu()->popup(event->globalPos());
}

void ProgramRow::paintEvent(QPaintEvent*)
{
    const double strength = m_highlight->value();
    if (strength <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Palette::surfaceStrong.in(this);
    // Scales the colour's own opacity by the animation: a fill of opacity 0.2 is painted at 0.1
    // when the highlight is halfway. At 0 the method has already returned without painting.
    fill.setAlphaF(float(fill.alphaF() * strength));
    Shapes::fillRounded(painter, QRectF(rect()), 8, fill);
}
