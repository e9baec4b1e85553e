/*
 * Builds the onboarding's legal page from a header, clickable document rows and an acceptance
 * checkbox, all inside a scroll area. User input leaves the page by two routes: a click on a row
 * calls the callback given to the constructor with that row's document, and the checkbox's state
 * goes out through acceptedChanged. The consent store is read here but not written; its version
 * signal rewrites the header's two labels. Each row paints its own panel from one animated hover
 * value, while child widgets laid over it show the symbol and the texts.
 */
#include "ui/screens/legal/LegalPage.h"

#include "remote/Consent.h"
#include "ui/design/AnimatedValue.h"
#include "ui/design/Centred.h"
#include "ui/design/CheckToggle.h"
#include "ui/design/Motion.h"
#include "ui/design/Palette.h"
#include "ui/design/PlainScrollArea.h"
#include "ui/design/Shapes.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Between the palette's rest and hover values of one design colour.
QColor mix(const QColor& from, const QColor& to, double t)
{
    // Linear in each channel, alpha included: with t = 0.5, an alpha going from 0.2 to 0.4 comes
    // out as 0.3. With t between 0 and 1 the result stays between the two colours.
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t,
        from.greenF() + (to.greenF() - from.greenF()) * t, from.blueF() + (to.blueF() - from.blueF()) * t,
        from.alphaF() + (to.alphaF() - from.alphaF()) * t);
}

} // namespace

// The callback is kept in the click connection, not in a member, and is called unchecked. It must
// not be empty, since calling an empty std::function throws.
LegalPage::DocumentRow::DocumentRow(LegalDocument document, const QString& title, const QString& detail,
    std::function<void(LegalDocument)> show, QWidget* parent)
    : QAbstractButton(parent)
    , m_document(document)
    , m_hover(new AnimatedValue(this, 0))
{
    setObjectName(QStringLiteral("legalDocumentRow"));
    // paintEvent does not draw this text; the visible title is a TextLabel child. Changing it
    // later with setText would therefore leave the row looking the same.
    setText(title);
    setAccessibleName(title);
    setAccessibleDescription(detail);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // The height is fixed to what sizeHint reports, while the width stretches with the column.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this, show = std::move(show)] { show(m_document); });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    m_symbol = new SymbolView(QStringLiteral("doc.text"), 14, Foreground::secondary, this);
    m_symbol->setFixedWidth(20);
    row->addWidget(m_symbol);
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    column->addWidget(new TextLabel(
        title, Typography::system(13.5, QFont::Medium), Foreground::primary, TextLabel::Lines::one, this));
    column->addWidget(new TextLabel(
        detail, Typography::font(TextStyle::caption), Foreground::secondary, TextLabel::Lines::one, this));
    row->addLayout(column, 1);
    auto* chevron = new SymbolView(
        QStringLiteral("chevron.right"), Typography::face(TextStyle::caption).size, Foreground::tertiary, this);
    row->addWidget(chevron);
    // The whole row has to act as one button, so its children let mouse events through to it. The
    // loop must come after the last child is added, because a widget added later would swallow the
    // clicks on its area.
    for (QWidget* child : findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Every step of the animation needs a repaint, because paintEvent mixes the panel's colours
    // from the current value.
    connect(m_hover, &AnimatedValue::changed, this, [this] { update(); });
}

double LegalPage::DocumentRow::hoverProgress() const
{
    return m_hover->value();
}

QSize LegalPage::DocumentRow::sizeHint() const
{
    // The constructor installs the layout, so it exists by the time a parent asks. Texts and
    // margins then decide the row's height.
    return layout()->sizeHint();
}

void LegalPage::DocumentRow::setHovering(bool hovering)
{
    // Repeated calls with the same state end here, so they do not start the animation again.
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    // The symbol changes colour at once; the panel's fill and border follow over the animation.
    m_symbol->setColor(hovering ? Palette::accent : Foreground::secondary);
    m_hover->animateTo(hovering ? 1 : 0, Motion::quick);
}

void LegalPage::DocumentRow::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void LegalPage::DocumentRow::leaveEvent(QEvent* event)
{
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void LegalPage::DocumentRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double t = m_hover->value();
    const QRectF area = rect();
    // Painted from back to front: fill, border, pressed tint, focus ring. The colours are resolved
    // against this widget on each paint, not stored.
    Shapes::fillRounded(painter, area, 11, mix(Palette::surface.in(this), Palette::surfaceStrong.in(this), t));
    Shapes::strokeInside(painter, area, 11, mix(Palette::line.in(this), Palette::lineStrong.in(this), t));
    if (isDown())
        Shapes::fillRounded(painter, area, 11, Palette::line.in(this));
    // Qt sets this attribute on the window when focus moves by keyboard. A row focused by a mouse
    // click in a window without it gets no ring.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setPen(QPen(Palette::accent.opacity(0.55).in(this), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(Shapes::insideBorder(area, 11, 2));
    }
}

LegalPage::LegalPage(bool accepted, std::function<void(LegalDocument)> show, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("legalPage"));
    auto* content = new QWidget;
    QVBoxLayout* column = centredColumn(content, 540, QMargins(40, 34, 40, 34), 22);
    // The labels, rows and checkbox are children of the widget that carries the column, not of the
    // page itself.
    QWidget* holder = column->parentWidget();

    auto* header = new QVBoxLayout;
    header->setSpacing(7);
    m_title = new TextLabel(
        QString(), Typography::system(26, QFont::DemiBold), Foreground::primary, TextLabel::Lines::wrap, holder);
    m_title->setObjectName(QStringLiteral("legalPageTitle"));
    m_explanation = new TextLabel(
        QString(), Typography::font(TextStyle::body), Foreground::secondary, TextLabel::Lines::wrap, holder);
    header->addWidget(m_title);
    header->addWidget(m_explanation);
    column->addLayout(header);

    struct Entry {
        LegalDocument document;
        QString title;
        QString detail;
    };
    const QList<Entry> entries {
        {LegalDocument::terms, QStringLiteral("Nutzungsbedingungen"),
            QStringLiteral("Was Quillfern leistet — und was nicht.")},
        {LegalDocument::privacy, QStringLiteral("Datenschutzerklärung"),
            QStringLiteral("Welche Daten wohin gehen. Kurzfassung: sehr wenige.")},
        {LegalDocument::imprint, QStringLiteral("Impressum"), QStringLiteral("Wer dahintersteckt.")},
        {LegalDocument::licenses, QStringLiteral("Lizenzen"),
            QStringLiteral("Freie Software in Quillfern und ihre Quellen.")},
    };
    auto* rows = new QVBoxLayout;
    rows->setSpacing(8);
    // The row's constructor takes the callback by value, so each row holds its own copy and none
    // depends on this constructor's parameter afterwards.
    for (const Entry& entry : entries)
        rows->addWidget(new DocumentRow(entry.document, entry.title, entry.detail, show, holder));
    column->addLayout(rows);

    m_acceptance = new CheckToggle(
        QStringLiteral("Ich habe die Nutzungsbedingungen und die Datenschutzerklärung gelesen und stimme ihnen zu."),
        holder);
    m_acceptance->setObjectName(QStringLiteral("legalAcceptance"));
    // Set before the signal is connected, so the starting state does not go out as acceptedChanged
    // as if the user had just ticked the box.
    m_acceptance->setChecked(accepted);
    connect(m_acceptance, &QAbstractButton::toggled, this, &LegalPage::acceptedChanged);
    column->addSpacing(2);
    column->addWidget(m_acceptance);
    column->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PlainScrollArea(content, this));

    // The signal reports only later changes, so the direct call below fills the labels, which were
    // created with empty texts.
    connect(&Consent::shared(), &Consent::acceptedLegalVersionChanged, this, &LegalPage::updateHeader);
    updateHeader();
}

// Both branches set both labels, so no text from the other case can remain when the state changes
// while the page is open.
void LegalPage::updateHeader()
{
    if (Consent::shared().isUpdateToExistingUser()) {
        m_title->setText(QStringLiteral("Die Texte haben sich geändert"));
        m_explanation->setText(QStringLiteral("Nutzungsbedingungen oder Datenschutzerklärung wurden geändert. Bitte "
                                              "lies sie einmal durch, bevor es weitergeht."));
    } else {
        m_title->setText(QStringLiteral("Nutzungsbedingungen und Datenschutz"));
        m_explanation->setText(QStringLiteral("Beides steht vollständig in der App — du brauchst dafür keine "
                                              "Internetverbindung und musst auf keine Website wechseln."));
    }
}
