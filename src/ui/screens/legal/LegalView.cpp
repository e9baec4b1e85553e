/*
 * Shows the legal texts in a fixed-size dialog together with the user's privacy settings and the
 * way to withdraw consent. Choosing a row runs setSelection, which records the document, renders
 * its Markdown and puts it into the read-only text area. The settings live in the shared Consent
 * object: a click on a toggle writes there, and its change signals lead back to syncToggles, which
 * sets all the toggles from the stored values. Withdrawing goes through a second dialog, which
 * closes itself, revokes the consents and then closes the sheet.
 */
#include "ui/screens/legal/LegalView.h"

#include "app/ModelWiring.h"
#include "platform/Workspace.h"
#include "remote/Analytics.h"
#include "remote/AppInfo.h"
#include "remote/Consent.h"
#include "steam/ArtworkStore.h"
#include "ui/design/AuroraBackground.h"
#include "ui/design/CheckToggle.h"
#include "ui/design/DesignButton.h"
#include "ui/design/Hairline.h"
#include "ui/design/Palette.h"
#include "ui/design/Shapes.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"
#include "ui/screens/legal/LegalMarkdown.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QDialog>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// One document in the sheet's list: its symbol and title, highlighted while selected.
class DocumentListRow : public QAbstractButton
{
public:
    // Checkable so that the button group can keep the selection in the rows' checked state. That
    // state, not a separate flag, decides the highlight in paintEvent.
    DocumentListRow(LegalDocument document, QWidget* parent)
        : QAbstractButton(parent)
        , m_document(document)
    {
        setCheckable(true);
        setText(LegalDocuments::title(document));
        setObjectName(QStringLiteral("legalListRow"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // paintEvent draws the title with the widget's font, which a new QPainter takes over, so
        // this line decides how the title looks.
        setFont(Typography::font(TextStyle::body));
        setFixedHeight(28);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Selection wins over hover: a selected row keeps its accent fill while the pointer is on
        // it.
        if (isChecked())
            Shapes::fillRounded(painter, QRectF(rect()), 6, Palette::accent.opacity(0.2).in(this));
        else if (underMouse())
            Shapes::fillRounded(painter, QRectF(rect()), 6, Palette::surfaceStrong.in(this));
        // Centred vertically: in a row 28 high the 18-pixel box starts at (28 - 18) / 2 = 5.
        // Dividing by 2.0 keeps the half pixel if the height is ever odd.
        const QRectF symbolBox(8, (height() - 18) / 2.0, 18, 18);
        Symbols::draw(painter, symbolBox, LegalDocuments::symbol(m_document), 14,
            (isChecked() ? Palette::accent : Foreground::secondary).in(this));
        painter.setPen(Foreground::primary.in(this));
        // The text starts 8 pixels after the symbol box (8 + 18 + 8 = 34) and ends 6 before the
        // right edge. In a row 190 wide it gets 190 - 40 = 150 pixels, from 34 to 184.
        painter.drawText(QRectF(34, 0, width() - 40, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
        if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            painter.setPen(QPen(Palette::accent.opacity(0.55).in(this), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(Shapes::insideBorder(QRectF(rect()), 6, 2));
        }
    }

private:
    LegalDocument m_document;
};

// The preview of the usage ping: monospaced, selectable, on a faint rounded field.
class PayloadPreview : public QWidget
{
public:
    // The payload is asked for once, when the widget is built. A preview already on screen does
    // not follow later changes to it.
    explicit PayloadPreview(QWidget* parent)
        : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(8, 8, 8, 8);
        auto* text = new TextLabel(Analytics::previewPayload(),
            Typography::monospaced(Typography::face(TextStyle::caption2).size), Foreground::secondary,
            TextLabel::Lines::wrap, this);
        text->setObjectName(QStringLiteral("analyticsPreview"));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        text->setCursor(Qt::IBeamCursor);
        layout->addWidget(text);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A parent is painted before its children, so this field lies behind the text label.
        Shapes::fillRounded(painter, QRectF(rect()), 7, Foreground::quaternary.opacity(0.4).in(this));
    }
};

} // namespace

// Everything setSelection and syncToggles touch must exist before they are called: the rows and
// the text area for the first, all four toggles for the second. Their places in this constructor
// follow from that.
LegalView::LegalView(LegalDocument initial, QWidget* parent)
    : QDialog(parent)
    , m_selection(initial)
{
    setObjectName(QStringLiteral("legalSheet"));
    setWindowTitle(QStringLiteral("Rechtliches & Datenschutz"));
    setFixedSize(860, 620);
    auto* background = AppBackground::fill(this);
    auto* layout = new QVBoxLayout(background);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Header.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 14, 20, 14);
    header->setSpacing(14);
    header->addWidget(new SymbolView(QStringLiteral("text.book.closed.fill"), 26, Palette::accent, background));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    QFont titleFont = Typography::font(TextStyle::title3);
    titleFont.setWeight(QFont::Bold);
    titles->addWidget(new TextLabel(QStringLiteral("Rechtliches & Datenschutz"), titleFont, Foreground::primary,
        TextLabel::Lines::one, background));
    titles->addWidget(new TextLabel(AppInfo::versionLine() + QStringLiteral(" · ") + AppInfo::copyright(),
        Typography::font(TextStyle::caption), Foreground::secondary, TextLabel::Lines::one, background));
    header->addLayout(titles, 1);
    auto* browser = new DesignButton(QStringLiteral("Im Browser öffnen"), DesignButton::Style::bordered,
        DesignButton::ControlSize::regular, background);
    browser->setSymbol(QStringLiteral("safari"));
    // The selection is read at the moment of the click, so the button opens the document now
    // shown, not the one the sheet was opened with.
    connect(browser, &QAbstractButton::clicked, this,
        [this] { Workspace::shared().openUrl(LegalDocuments::webURL(m_selection)); });
    header->addWidget(browser);
    layout->addLayout(header);
    layout->addWidget(new Hairline(Qt::Horizontal, Palette::lineStrong, background));

    // The list of documents and the selected one.
    auto* split = new QHBoxLayout;
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(0);
    auto* list = new QWidget(background);
    list->setFixedWidth(210);
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(10, 10, 10, 10);
    listColumn->setSpacing(2);
    auto* group = new QButtonGroup(this);
    // Exclusive, so checking one row unchecks the previous one. setSelection relies on this and
    // never unchecks a row itself.
    group->setExclusive(true);
    // The order of LegalDocuments::all() is the order of the list from top to bottom.
    for (LegalDocument document : LegalDocuments::all()) {
        auto* row = new DocumentListRow(document, list);
        group->addButton(row);
        m_rows.insert(document, row);
        // The click has already checked the row through the group, so setSelection's own check
        // changes nothing on this path. It matters for the first selection, which comes without a
        // click.
        connect(row, &QAbstractButton::clicked, this, [this, document] { setSelection(document); });
        listColumn->addWidget(row);
    }
    listColumn->addStretch(1);
    split->addWidget(list);
    split->addWidget(new Hairline(Qt::Vertical, Palette::lineStrong, background));
    m_document = new QTextEdit(background);
    m_document->setObjectName(QStringLiteral("legalText"));
    m_document->setReadOnly(true);
    m_document->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_document->setFrameShape(QFrame::NoFrame);
    m_document->setMinimumWidth(460);
    m_document->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Together with the style sheet below, this lets the sheet's background show through behind
    // the text.
    m_document->viewport()->setAutoFillBackground(false);
    m_document->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    m_document->document()->setDocumentMargin(24);
    split->addWidget(m_document, 1);
    layout->addLayout(split, 1);
    layout->addWidget(new Hairline(Qt::Horizontal, Palette::lineStrong, background));

    // Footer: the consents.
    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(20, 20, 20, 20);
    footer->setSpacing(12);
    footer->addWidget(new TextLabel(QStringLiteral("Deine Einstellungen"), Typography::font(TextStyle::headline),
        Foreground::primary, TextLabel::Lines::one, background));
    // The title is both the visible label and the key in m_toggles. syncToggles repeats the same
    // strings to find the toggles, so a title reworded here must be reworded there too. Two
    // toggles with the same title would share one entry, and the later one would replace the
    // earlier.
    auto makeToggle = [&](const QString& title, const QString& explanation) {
        auto* toggle = new CheckToggle(background);
        toggle->setText(title);
        toggle->setObjectName(QStringLiteral("consentToggle"));
        toggle->labelLayout()->addWidget(new TextLabel(
            title, Typography::font(TextStyle::body), Foreground::primary, TextLabel::Lines::wrap, toggle));
        toggle->labelLayout()->addWidget(new TextLabel(
            explanation, Typography::font(TextStyle::caption), Foreground::secondary, TextLabel::Lines::wrap, toggle));
        m_toggles.insert(title, toggle);
        footer->addWidget(toggle);
        return toggle;
    };
    Consent& consent = Consent::shared();
    CheckToggle* sponsors = makeToggle(QStringLiteral("Anzeigenkarte in der Bibliothek zeigen"),
        QStringLiteral("Quillfern ist kostenlos und finanziert sich darüber. Kein Werbenetzwerk, keine "
                       "Personalisierung, kein Tracking."));
    // Connected to clicked rather than toggled: setChecked emits toggled but not clicked. Only a
    // user's action therefore writes to the consent store, and syncToggles can set the boxes
    // without writing the values back.
    connect(sponsors, &QAbstractButton::clicked, this, [](bool on) { Consent::shared().setShowSponsors(on); });
    CheckToggle* updates = makeToggle(QStringLiteral("Täglich auf Aktualisierungen prüfen"),
        QStringLiteral("Ruft die Versionsdatei und die Konfiguration ab — ohne Kennung, ohne Cookie."));
    connect(updates, &QAbstractButton::clicked, this, [](bool on) { Consent::shared().setUpdateCheckEnabled(on); });
    CheckToggle* artwork = makeToggle(QStringLiteral("Titelbilder der Spiele laden"),
        QStringLiteral("Holt zu jedem installierten Spiel einmalig das Titelbild von Valves Bildserver und behält es "
                       "auf deinem Mac. Aus heißt: gezeichnete Kacheln statt Bilder."));
    // Switching the images off also clears those already stored. The setting is changed first, so
    // the cache is cleared when the store already says off; switching on leaves the cache alone.
    connect(artwork, &QAbstractButton::clicked, this, [](bool on) {
        Consent::shared().setGameArtworkEnabled(on);
        if (!on)
            ArtworkStore::shared().clearCache();
    });
    CheckToggle* analytics = makeToggle(QStringLiteral("Anonyme Nutzungsstatistik senden (freiwillig)"),
        QStringLiteral("Einmal täglich genau dieser Datensatz — mehr nicht:"));
    // The preview sits in the toggle's own label column, directly under the sentence that
    // announces it.
    analytics->labelLayout()->addWidget(new PayloadPreview(analytics));
    connect(analytics, &QAbstractButton::clicked, this, [](bool on) { Consent::shared().setAnalyticsEnabled(on); });
    // The signals share one type, which lets them stand in one list. Changes made elsewhere in the
    // program while the sheet is open reach the boxes this way, and with the view as receiver the
    // connections end when it is destroyed.
    for (auto signal : {&Consent::showSponsorsChanged, &Consent::updateCheckEnabledChanged,
             &Consent::gameArtworkEnabledChanged, &Consent::analyticsEnabledChanged}) {
        connect(&consent, signal, this, &LegalView::syncToggles);
    }
    // The toggles are created without a state; this first call gives them the stored one.
    syncToggles();

    auto* actions = new QHBoxLayout;
    actions->setSpacing(16);
    auto* revoke = new DesignButton(QStringLiteral("Zustimmung widerrufen…"), DesignButton::Style::link,
        DesignButton::ControlSize::regular, background);
    revoke->setDestructive(true);
    connect(revoke, &QAbstractButton::clicked, this, &LegalView::showRevokeConfirmation);
    actions->addWidget(revoke);
    auto* report = new DesignButton(
        QStringLiteral("Problem melden…"), DesignButton::Style::link, DesignButton::ControlSize::regular, background);
    // Whether reports can be composed is checked once for the button's state, when the sheet is
    // built. The click handler tests the callback again, since it may have been replaced or
    // emptied in the meantime.
    report->setEnabled(bool(ModelWiring::shared().composeReport));
    connect(report, &QAbstractButton::clicked, this, [] {
        if (const auto& compose = ModelWiring::shared().composeReport)
            compose(QStringLiteral("Problem"));
    });
    actions->addWidget(report);
    actions->addStretch(1);
    auto* done = new DesignButton(QStringLiteral("Fertig"), DesignButton::Style::borderedProminent,
        DesignButton::ControlSize::regular, background);
    // Marks the button that Return and Enter are meant for; keyPressEvent passes both keys to
    // DesignButton::pressDefault.
    done->setDefaultAction(true);
    connect(done, &QAbstractButton::clicked, this, &QDialog::accept);
    actions->addWidget(done);
    footer->addLayout(actions);
    layout->addLayout(footer);

    // Selecting through the same method as a click checks the row and loads the text in one go.
    setSelection(initial);
}

// A document without a row in the list is still shown; the null check merely leaves the rows as
// they were.
void LegalView::setSelection(LegalDocument document)
{
    m_selection = document;
    if (QAbstractButton* row = m_rows.value(document))
        row->setChecked(true);
    // Read afresh each time: the resource may have changed since the sheet opened.
    LegalMarkdown::fill(m_document->document(), LegalMarkdown::render(LegalDocuments::text(document)));
    // A new document is read from its beginning.
    m_document->moveCursor(QTextCursor::Start);
    // Moving the cursor need only bring its line into view, which can leave the document's top
    // margin scrolled off. Setting the bar to 0 shows the text from its upper edge.
    m_document->verticalScrollBar()->setValue(0);
}

QString LegalView::shownText() const
{
    // What comes back is the rendered text, without the Markdown signs the renderer consumed. Qt
    // turns the U+2028 breaks from two-space line ends into ordinary line feeds here.
    return m_document->toPlainText();
}

CheckToggle* LegalView::toggle(const QString& title) const
{
    // An unknown title yields a null pointer. The title has to match the German label exactly.
    return m_toggles.value(title);
}

// Sets every box on each change, whichever setting it was; setChecked does nothing where the state
// already fits. The lookups are used without a null check, so this must not run before all four
// toggles are in the map.
void LegalView::syncToggles()
{
    const Consent& consent = Consent::shared();
    m_toggles.value(QStringLiteral("Anzeigenkarte in der Bibliothek zeigen"))->setChecked(consent.showSponsors());
    m_toggles.value(QStringLiteral("Täglich auf Aktualisierungen prüfen"))->setChecked(consent.updateCheckEnabled());
    m_toggles.value(QStringLiteral("Titelbilder der Spiele laden"))->setChecked(consent.gameArtworkEnabled());
    m_toggles.value(QStringLiteral("Anonyme Nutzungsstatistik senden (freiwillig)"))
        ->setChecked(consent.analyticsEnabled());
}

void LegalView::showRevokeConfirmation()
{
    // One confirmation at a time: while one is up, another request changes nothing.
    if (m_confirm)
        return;
    // A sheet of the window's own look over the legal sheet: its title stands in the sheet, whole,
    // where a stock message box would cut it in its title bar.
    auto* box = new QDialog(this);
    m_confirm = box;
    box->setObjectName(QStringLiteral("revokeConfirmation"));
    box->setWindowTitle(QStringLiteral("Zustimmung widerrufen?"));
    // The box is opened without waiting for it, so no caller is left to delete it. Closing it by
    // any route, accept and reject included, frees it instead of leaving it with the sheet until
    // that goes.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setFixedWidth(420);
    auto* background = AppBackground::fill(box);
    auto* column = new QVBoxLayout(background);
    column->setContentsMargins(22, 22, 22, 18);
    column->setSpacing(10);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(10);
    heading->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle"),
                           Typography::face(TextStyle::title3).size, Palette::warn, background),
        0, Qt::AlignTop);
    auto* title = new TextLabel(QStringLiteral("Zustimmung widerrufen?"), Typography::font(TextStyle::headline),
        Foreground::primary, TextLabel::Lines::wrap, background);
    title->setObjectName(QStringLiteral("confirmTitle"));
    heading->addWidget(title, 1);
    column->addLayout(heading);
    // What happens is said as it happens: the legal texts come back at once, not at the next start.
    auto* message = new TextLabel(QStringLiteral("Die Statistik wird abgeschaltet und die Rechtstexte werden dir "
                                                 "sofort erneut vorgelegt. Deine Spiele und Einstellungen bleiben "
                                                 "unverändert."),
        Typography::font(TextStyle::callout), Foreground::secondary, TextLabel::Lines::wrap, background);
    message->setObjectName(QStringLiteral("confirmMessage"));
    column->addWidget(message);
    column->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    auto* cancel = new DesignButton(QStringLiteral("Abbrechen"), DesignButton::Style::bordered, background);
    cancel->setObjectName(QStringLiteral("cancelRevoke"));
    // Return cancels, so a careless key press does not withdraw the consent.
    cancel->setDefault(true);
    buttons->addWidget(cancel);
    auto* revoke = new DesignButton(QStringLiteral("Widerrufen"), DesignButton::Style::bordered, background);
    revoke->setObjectName(QStringLiteral("revoke"));
    revoke->setDestructive(true);
    // In a QDialog an auto-default button becomes the default while it has the focus. Turned off
    // here, so Return does not revoke even after tabbing to this button.
    revoke->setAutoDefault(false);
    buttons->addWidget(revoke);
    column->addLayout(buttons);
    // Escape and the window's close button cancel, as "Abbrechen" does.
    connect(cancel, &QAbstractButton::clicked, box, &QDialog::reject);
    // A guarded pointer turns null when the view is destroyed, which a captured this would not do.
    QPointer<LegalView> self(this);
    // The order matters: the box closes first, then the consents are revoked, and the sheet goes
    // last. Signals sent during revokeAll can reach code that closes or deletes windows, so the
    // view is tested only after that call. The box is the connection's context, so the handler
    // cannot outlive it.
    connect(revoke, &QAbstractButton::clicked, box, [box, self] {
        box->accept();
        Consent::shared().revokeAll();
        // The root view may already be replacing the window this sheet belongs to.
        if (self)
            self->accept();
    });
    // The width is fixed, so this fits the height to the wrapped texts before the box appears.
    box->adjustSize();
    // Returns at once instead of running an event loop of its own; the outcome arrives through the
    // two click connections above.
    box->open();
}

// Return and the keypad's Enter are taken before QDialog applies its own default-button handling,
// and accepting the event keeps it from travelling on to a parent. Other keys go to the base
// class, where Escape rejects the dialog. Keys that a focused child has already used do not arrive
// here.
void LegalView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        DesignButton::pressDefault(this);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
