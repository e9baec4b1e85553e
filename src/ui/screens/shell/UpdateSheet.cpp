/*
 * Draws the application's own update as a dialog that is built anew from the updater's state on
 * each stateChanged signal. The constructor creates only the lasting background and layout;
 * rebuild() replaces the body inside them and ends by fitting the dialog to the new content.
 * Button clicks act on the updater or the workspace, and a click that changes the state comes back
 * through the signal as a rebuild, so widgets are never edited in place. Escape and the window
 * frame pass through reject(), which refuses while a check or a download runs.
 */
#include "ui/screens/shell/UpdateSheet.h"

#include "platform/Workspace.h"
#include "remote/AppInfo.h"
#include "remote/Updater.h"
#include "ui/design/AuroraBackground.h"
#include "ui/design/DesignButton.h"
#include "ui/design/IndeterminateBar.h"
#include "ui/design/Palette.h"
#include "ui/design/PlainScrollArea.h"
#include "ui/design/ProgressLine.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace {

using Kind = Updater::State::Kind;

constexpr int kWidth = 480;
constexpr int kMargin = 26;

// The head of every state: the symbol in a 40-wide frame, the bold title and the text.
QWidget* headRow(const QString& icon, DesignColor tint, const QString& title, const QString& text, QWidget* parent)
{
    auto* head = new QWidget(parent);
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    auto* symbol = new SymbolView(icon, 32, tint, head);
    symbol->setObjectName(QStringLiteral("updateSymbol"));
    // With the spacing of 14, the texts start 40 + 14 = 54 from the left edge whatever the
    // symbol's own width, so they do not shift from one state to the next.
    symbol->setFixedWidth(40);
    row->addWidget(symbol, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    QFont titleFont = Typography::font(TextStyle::title3);
    titleFont.setWeight(QFont::Bold);
    auto* titleLabel = new TextLabel(title, titleFont, Foreground::primary, TextLabel::Lines::wrap, head);
    titleLabel->setObjectName(QStringLiteral("updateTitle"));
    column->addWidget(titleLabel);
    auto* textLabel
        = new TextLabel(text, Typography::font(TextStyle::body), Foreground::secondary, TextLabel::Lines::wrap, head);
    textLabel->setObjectName(QStringLiteral("updateText"));
    column->addWidget(textLabel);
    row->addLayout(column, 1);
    return head;
}

} // namespace

// The background and m_layout live as long as the sheet; only m_body inside them is exchanged. The
// first rebuild() is called directly, because the signal reports later changes only, and it finds
// m_body still null.
UpdateSheet::UpdateSheet(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("updateSheet"));
    setWindowTitle(QStringLiteral("Aktualisierung"));
    auto* background = AppBackground::fill(this);
    m_layout = new QVBoxLayout(background);
    m_layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    m_layout->setSpacing(0);
    connect(&Updater::shared(), &Updater::stateChanged, this, &UpdateSheet::rebuild);
    rebuild();
}

QString UpdateSheet::shownTitle() const
{
    return m_title;
}

// Hides QWidget::close() for calls made inside this class. The state is set before accept() hides
// the sheet. As reject() ends here too, the dialog's result is Accepted even after Escape and does
// not tell how the user left.
void UpdateSheet::close(bool toIdle)
{
    if (toIdle)
        Updater::shared().setState(Updater::State::idle());
    accept();
}

void UpdateSheet::reject()
{
    // Escape and the window's close box: nothing while work runs, else the way out of the state.
    const Kind kind = Updater::shared().state().kind;
    // QDialog ignores a close event if the dialog is still visible after reject(), so returning
    // here keeps the sheet open for the window's close box as well.
    if (kind == Kind::checking || kind == Kind::downloading)
        return;
    close(true);
}

void UpdateSheet::keyPressEvent(QKeyEvent* event)
{
    // Return ends here even when the body has no default button, as during a check, so QDialog's
    // own handling of the key never runs. Escape goes on to QDialog, which calls reject().
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        DesignButton::pressDefault(this);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Replaces the body with one for the current state. Each branch has to call head(), which also
// sets m_title: a Kind without a branch would leave an empty body under the previous state's
// title.
void UpdateSheet::rebuild()
{
    if (m_body) {
        m_layout->removeWidget(m_body);
        // A click on a button in the old body can be what changed the state, so that button may
        // still be running its handler. Deferred deletion keeps it alive until control is back in
        // the event loop; hiding takes the old body off the screen meanwhile.
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = new QWidget(m_layout->parentWidget());
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(18);
    m_layout->addWidget(m_body);

    auto button = [this](const QString& text, DesignButton::Style style) {
        return new DesignButton(text, style, DesignButton::ControlSize::regular, m_body);
    };
    auto closeButton = [&] {
        DesignButton* close = button(QStringLiteral("Schließen"), DesignButton::Style::borderedProminent);
        close->setDefaultAction(true);
        // The local variable covers the member function of the same name, hence this->close(). The
        // handler captures only the sheet, since the locals of rebuild() are gone when the click
        // comes.
        connect(close, &QAbstractButton::clicked, this, [this] { this->close(true); });
        return close;
    };
    auto buttonRow = [&](QList<QWidget*> leading, bool withClose) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        for (QWidget* widget : leading)
            row->addWidget(widget, 0, Qt::AlignVCenter);
        row->addStretch(1);
        if (withClose)
            row->addWidget(closeButton(), 0, Qt::AlignVCenter);
        body->addLayout(row);
    };
    auto head = [&](const QString& icon, DesignColor tint, const QString& title, const QString& text) {
        m_title = title;
        body->addWidget(headRow(icon, tint, title, text, m_body));
    };

    const Updater::State state = Updater::shared().state();
    switch (state.kind) {
    case Kind::checking: {
        head(QStringLiteral("arrow.triangle.2.circlepath"), Foreground::secondary,
            QStringLiteral("Suche nach Aktualisierungen…"), QStringLiteral("Einen Moment."));
        body->addWidget(new IndeterminateBar(m_body));
        break;
    }
    case Kind::idle:
        head(QStringLiteral("sparkles"), Palette::accent, QStringLiteral("Quillfern"), AppInfo::versionLine());
        buttonRow({}, true);
        break;
    case Kind::upToDate:
        head(QStringLiteral("checkmark.circle.fill"), Palette::ok, QStringLiteral("Quillfern ist aktuell"),
            QStringLiteral("Du nutzt ") + AppInfo::versionLine() + QLatin1Char('.'));
        buttonRow({}, true);
        break;
    case Kind::available: {
        // A state that carries no release yields a default-constructed one, so this branch needs
        // no further check. The click handlers below capture this copy by value because they run
        // after rebuild() has returned.
        const Release release = state.release.value_or(Release {});
        head(QStringLiteral("sparkles"), Palette::accent,
            QStringLiteral("Version ") + release.version + QStringLiteral(" ist da"),
            QStringLiteral("Du nutzt ") + AppInfo::version() + QStringLiteral(". Neu in dieser Fassung:"));

        auto* notesContent = new QWidget;
        auto* notesLayout = new QVBoxLayout(notesContent);
        notesLayout->setContentsMargins(0, 0, 0, 0);
        auto* notes = new TextLabel(release.notes.value_or(QStringLiteral("Fehlerkorrekturen und Verbesserungen.")),
            Typography::font(TextStyle::callout), Foreground::primary, TextLabel::Lines::wrap, notesContent);
        notes->setObjectName(QStringLiteral("updateNotes"));
        notes->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        notesLayout->addWidget(notes);
        notesLayout->addStretch(1);
        auto* scroll = new PlainScrollArea(notesContent, m_body);
        scroll->setObjectName(QStringLiteral("updateNotesScroll"));
        const int contentWidth = kWidth - 2 * kMargin;
        // The content is 480 - 2 * 26 = 428 wide, and the notes are measured at 428 - 14 = 414.
        // Notes that need 95 get a height of 95; notes that need 600 get 180 and are scrolled.
        scroll->setFixedHeight(std::min(180, notes->heightForWidth(contentWidth - 14)));
        body->addWidget(scroll);

        if (release.minimumSystemVersion) {
            // A note only: the download is offered whatever system runs.
            auto* note = new QWidget(m_body);
            note->setObjectName(QStringLiteral("systemNote"));
            auto* noteRow = new QHBoxLayout(note);
            noteRow->setContentsMargins(0, 0, 0, 0);
            noteRow->setSpacing(5);
            noteRow->addWidget(new SymbolView(
                QStringLiteral("info.circle"), Typography::face(TextStyle::caption).size, Foreground::secondary, note));
            noteRow->addWidget(
                new TextLabel(
                    QStringLiteral("Benötigt macOS ") + *release.minimumSystemVersion + QStringLiteral(" oder neuer"),
                    Typography::font(TextStyle::caption), Foreground::secondary, TextLabel::Lines::wrap, note),
                1);
            body->addWidget(note);
        }

        DesignButton* skip = button(QStringLiteral("Diese Version überspringen"), DesignButton::Style::link);
        skip->setFont(Typography::font(TextStyle::caption));
        connect(skip, &QAbstractButton::clicked, this, [this, release] {
            Updater::shared().skip(release);
            accept();
        });
        DesignButton* later = button(QStringLiteral("Später"), DesignButton::Style::bordered);
        connect(later, &QAbstractButton::clicked, this, [this] { close(true); });
        DesignButton* download = button(QStringLiteral("Laden & installieren"), DesignButton::Style::borderedProminent);
        download->setDefaultAction(true);
        // The sheet stays and follows the download.
        connect(download, &QAbstractButton::clicked, this, [release] { Updater::shared().download(release); });
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(skip, 0, Qt::AlignVCenter);
        row->addStretch(1);
        row->addWidget(later, 0, Qt::AlignVCenter);
        row->addWidget(download, 0, Qt::AlignVCenter);
        body->addLayout(row);
        break;
    }
    case Kind::downloading:
        head(QStringLiteral("arrow.down.circle"), Palette::accent, QStringLiteral("Wird geladen…"),
            QStringLiteral("Die Prüfsumme wird nach dem Download überprüft."));
        // A fraction of 0 shows the indeterminate bar, 0.25 a line set to a quarter. The line gets
        // its value only here; it advances because the next state change builds a new one.
        if (state.fraction > 0) {
            auto* bar = new ProgressLine(m_body);
            bar->setFraction(state.fraction);
            body->addWidget(bar);
        } else {
            body->addWidget(new IndeterminateBar(m_body));
        }
        break;
    case Kind::ready: {
        head(QStringLiteral("checkmark.seal.fill"), Palette::ok, QStringLiteral("Bereit zur Installation"),
            QStringLiteral("Die Prüfsumme stimmt. Das Image wurde geöffnet — zieh Quillfern auf „Programme“ und "
                           "starte es neu."));
        DesignButton* reveal = button(QStringLiteral("Im Finder zeigen"), DesignButton::Style::bordered);
        const QString file = state.file;
        connect(reveal, &QAbstractButton::clicked, this, [file] { Workspace::shared().revealFile(file); });
        buttonRow({reveal}, true);
        break;
    }
    case Kind::failed: {
        head(QStringLiteral("exclamationmark.triangle.fill"), Palette::warn, QStringLiteral("Das hat nicht geklappt"),
            state.message);
        DesignButton* website = button(QStringLiteral("Auf der Website nachsehen"), DesignButton::Style::bordered);
        connect(website, &QAbstractButton::clicked, this, [] { Workspace::shared().openUrl(AppInfo::serverRoot()); });
        buttonRow({website}, true);
        break;
    }
    }
    setAccessibleName(m_title);
    // This has to come before the measuring below: a child created under a visible parent starts
    // hidden, and a layout counts a hidden widget as empty, so the height would come out without
    // the body.
    m_body->show(); // the sheet may be on screen already

    // The sheet is 480 wide and as high as the state needs.
    const int height = m_layout->parentWidget()->layout()->totalHeightForWidth(kWidth);
    // The measured height includes the margins of m_layout. A state that needs 90 in all gives 480
    // x 120, one that needs 310 gives 480 x 310; setting the size again on each rebuild lets the
    // sheet grow and shrink.
    setFixedSize(kWidth, std::max(height, 120));
}
