/*
 * Draws the page list with a sliding selection pill and a footer of status lines. A click triggers
 * the page's QAction; the selection comes back through Navigation's screenChanged, which updates
 * the rows and sends the pill to the new one. Rows report pointer events to the Sidebar, which
 * decides which one is lit, and the Sidebar filters their geometry and visibility events to keep
 * the pill in place. The pill is painted by the rows' parent panel, so it lies beneath them. Rows
 * are found by digit, so their creation order matters.
 */
#include "ui/screens/shell/Sidebar.h"

#include "app/Navigation.h"
#include "app/ScreenActions.h"
#include "ui/design/AnimatedValue.h"
#include "ui/design/BrandMark.h"
#include "ui/design/Eyebrow.h"
#include "ui/design/PressableStyle.h"
#include "ui/design/Shapes.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"
#include "ui/screens/shell/SidebarStatus.h"

#include <QAbstractButton>
#include <QAction>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QtMath>

namespace {

// The pill's glide from row to row.
const Motion::Animation kSelect = Motion::Animation::springy(0.32, 0.86);
// The symbol's bounce when its row gains or loses the selection: pressed in, then springing back
// past its size.
const Motion::Animation kBounce = Motion::Animation::springy(0.36, 0.42);
constexpr double kBounceDepth = 0.82;

constexpr double kRowPaddingX = 10;
constexpr double kRowPaddingY = 7.5;
constexpr double kSymbolFrame = 18;
constexpr double kPillRadius = 8;

// One page's row: its symbol and title, lit under the pointer. It triggers the page's action.
class SidebarRow : public QAbstractButton
{
public:
    // A click only triggers the action; the row does not mark itself selected but waits for
    // Sidebar::selectionChanged() to call setSelected().
    SidebarRow(Screen screen, QAction* action, Sidebar* sidebar, QWidget* parent)
        : QAbstractButton(parent)
        , m_screen(screen)
        , m_action(action)
        , m_sidebar(sidebar)
        , m_hover(new AnimatedValue(this, 0))
        , m_bounce(new AnimatedValue(this, 1))
    {
        setObjectName(QStringLiteral("sidebarRow.") + RawValue::toString(screen));
        setText(Screens::title(screen));
        setAccessibleName(Screens::title(screen));
        setToolTip(Sidebar::tooltip(screen));
        // Reachable with Tab, but a mouse click does not take the focus.
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAttribute(Qt::WA_Hover);
        PressableStyle::apply(this, 0.985);
        connect(this, &QAbstractButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::changed, this, &SidebarRow::follow);
        // The changed signal reports only later changes, so the action's present state is taken
        // over here.
        follow();
    }

    Screen screen() const { return m_screen; }

    void setSelected(bool selected)
    {
        // selectionChanged() calls this on every row; the early return keeps rows whose state
        // stays the same from bouncing.
        if (selected == m_selected)
            return;
        m_selected = selected;
        m_bounce->setImmediately(kBounceDepth);
        m_bounce->animateTo(1, kBounce);
        update();
    }

    void setHovered(bool hovered) { m_hover->animateTo(hovered ? 1 : 0, Motion::hover); }

    QSize sizeHint() const override
    {
        // Measured in the heavier weight used for the selected title, so the row's height does not
        // depend on the selection. With a text height of 16 and a smaller symbol this gives 2 *
        // 7.5 + 16 = 31.
        const QFontMetricsF metrics(Typography::system(13, QFont::DemiBold));
        return {160, qCeil(2 * kRowPaddingY + std::max(metrics.height(), Symbols::boxSize(13)))};
    }

protected:
    void enterEvent(QEnterEvent* event) override
    {
        QAbstractButton::enterEvent(event);
        m_sidebar->rowEntered(m_screen);
    }
    void leaveEvent(QEvent* event) override
    {
        QAbstractButton::leaveEvent(event);
        m_sidebar->rowLeft(m_screen);
    }
    // The focus ring is for keyboard users: focus the window hands out on its own shows none.
    void focusInEvent(QFocusEvent* event) override
    {
        m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
        QAbstractButton::focusInEvent(event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        if (!isEnabled())
            painter.setOpacity(0.45);
        // The selected row lies on the pill, which its panel draws; a lit row gets a quiet fill.
        if (!m_selected && m_hover->value() > 0) {
            painter.save();
            // Multiplies with the opacity already set, so a disabled row that is half lit fills at
            // 0.45 * 0.5 = 0.225. The clamp keeps a value outside 0 to 1 from reaching the
            // painter.
            painter.setOpacity(painter.opacity() * std::clamp(m_hover->value(), 0.0, 1.0));
            Shapes::fillRounded(painter, rect(), kPillRadius, Palette::surface.in(this));
            painter.restore();
        }
        if (hasFocus() && m_keyboardFocus)
            Shapes::strokeInside(painter, rect(), kPillRadius, Palette::accent.opacity(0.5).in(this), 1.5);

        const double symbolBox = Symbols::boxSize(13);
        const QRectF symbolArea(kRowPaddingX, 0, kSymbolFrame, height());
        painter.save();
        // The origin moves to the symbol's centre so that the bounce scales around it instead of
        // drifting towards the row's top left corner.
        painter.translate(symbolArea.center());
        const double scale = m_bounce->value();
        painter.scale(scale, scale);
        Symbols::draw(painter, QRectF(-symbolBox / 2, -symbolBox / 2, symbolBox, symbolBox), Screens::symbol(m_screen),
            13, (m_selected ? Palette::accent : Foreground::secondary).in(this));
        painter.restore();

        // The symbol frame ends at 10 + 18 = 28 and the title starts at 38 whatever the symbol's
        // own width, so titles line up. In a row 200 wide, 200 - 28 - 10 - 10 = 152 remain before
        // the text is elided.
        const QRectF titleArea(symbolArea.right() + 10, 0, width() - symbolArea.right() - 10 - kRowPaddingX, height());
        painter.setFont(Typography::system(13, m_selected ? QFont::DemiBold : QFont::Normal));
        painter.setPen((m_selected ? Foreground::primary : Foreground::secondary).in(this));
        painter.drawText(titleArea, Qt::AlignLeft | Qt::AlignVCenter,
            painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(titleArea.width())));
    }

private:
    // Hiding or showing the row here also sends it the event that makes Sidebar::eventFilter()
    // place the pill anew.
    void follow()
    {
        setVisible(m_action->isVisible());
        setEnabled(m_action->isEnabled());
    }

    Screen m_screen;
    QAction* m_action;
    Sidebar* m_sidebar;
    bool m_selected = false;
    bool m_keyboardFocus = false;
    AnimatedValue* m_hover;
    AnimatedValue* m_bounce;
};

} // namespace

// The rows' panel: draws the selection pill behind the rows.
class SidebarRowsPainter : public QWidget
{
public:
    SidebarRowsPainter(Sidebar* sidebar)
        : QWidget(sidebar)
        , m_sidebar(sidebar)
    {
        setObjectName(QStringLiteral("sidebarRows"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_sidebar->paintPill(painter);
    }

private:
    Sidebar* m_sidebar;
};

Sidebar::Sidebar(ScreenActions* actions, const Inputs& inputs, QWidget* parent)
    : QWidget(parent)
    , m_actions(actions)
{
    setObjectName(QStringLiteral("sidebar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* brand = new QHBoxLayout();
    brand->setContentsMargins(16, 18, 16, 16);
    brand->setSpacing(10);
    brand->addWidget(new BrandMark(26, true, this), 0, Qt::AlignVCenter);
    auto* name = new TextLabel(QStringLiteral("Quillfern"), Typography::system(13.5, QFont::DemiBold),
        Foreground::primary, TextLabel::Lines::one, this);
    name->setObjectName(QStringLiteral("productName"));
    brand->addWidget(name, 1, Qt::AlignVCenter);
    column->addLayout(brand);

    m_rows = new SidebarRowsPainter(this);
    m_pillY = new AnimatedValue(m_rows, 0);
    auto* rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(10, 0, 10, 0);
    rows->setSpacing(2);
    // Every screen gets a row, also those whose action is hidden, and rows are appended in
    // allCases() order: row() takes digit - 1 as the index, so that order and Screens::digit()
    // have to agree.
    for (Screen screen : RawValue::allCases<Screen>()) {
        QAction* action = actions->action(screen);
        auto* row = new SidebarRow(screen, action, this, m_rows);
        row->installEventFilter(this);
        rows->addWidget(row);
        m_rowButtons.append(row);
    }
    column->addWidget(m_rows);
    column->addSpacing(12);
    column->addStretch(1);

    auto* footer = new QVBoxLayout();
    footer->setContentsMargins(16, 4, 16, 16);
    footer->setSpacing(7);
    footer->addWidget(new Eyebrow(QStringLiteral("Zustand"), this));
    m_engine = new SidebarStatus(QString(), StatusDot::State::idle, this);
    m_backend = new SidebarStatus(QString(), StatusDot::State::idle, this);
    m_steam = new SidebarStatus(QString(), StatusDot::State::idle, this);
    footer->addWidget(m_engine);
    footer->addWidget(m_backend);
    footer->addWidget(m_steam);
    column->addLayout(footer);

    connect(&Navigation::shared(), &Navigation::screenChanged, this, &Sidebar::selectionChanged);
    // Needs the rows above. The pill has not been shown yet, so this first placement jumps even
    // though selectionChanged() asks for a glide.
    selectionChanged();
    setInputs(inputs);
}

QSize Sidebar::sizeHint() const
{
    return {220, QWidget::sizeHint().height()};
}

QString Sidebar::tooltip(Screen screen)
{
    // Ctrl is labelled "Strg" on German keyboards.
    return QStringLiteral("%1 (Strg+%2)").arg(Screens::title(screen)).arg(Screens::digit(screen));
}

// The levels differ by line: a missing environment counts as bad, a backend that is not OK only as
// idle, and a missing Steam client as warn.
void Sidebar::setInputs(const Inputs& inputs)
{
    m_inputs = inputs;
    m_engine->set(inputs.engineReady ? QStringLiteral("Umgebung bereit") : QStringLiteral("Umgebung fehlt"),
        inputs.engineReady ? StatusDot::State::ok : StatusDot::State::bad);
    m_backend->set(inputs.backendName, inputs.backendOK ? StatusDot::State::ok : StatusDot::State::idle);
    m_steam->setVisible(inputs.steamInstalled.has_value());
    if (inputs.steamInstalled) {
        m_steam->set(*inputs.steamInstalled ? QStringLiteral("Steam installiert") : QStringLiteral("Steam fehlt"),
            *inputs.steamInstalled ? StatusDot::State::ok : StatusDot::State::warn);
    }
}

QAbstractButton* Sidebar::row(Screen screen) const
{
    // Digits start at 1, the list at 0: digit 3 is index 2. QList::value() yields null for an
    // index out of range instead of asserting.
    return m_rowButtons.value(Screens::digit(screen) - 1);
}

QList<SidebarStatus*> Sidebar::statusLines() const
{
    QList<SidebarStatus*> lines;
    for (SidebarStatus* line : {m_engine, m_backend, m_steam}) {
        // isHidden() rather than isVisible(): a line still counts when only the window around it
        // is hidden.
        if (!line->isHidden())
            lines.append(line);
    }
    return lines;
}

// Keeps at most one row marked as hovered: the old one is switched off before the new one. The
// static_cast holds because the constructor puts only SidebarRow objects into m_rowButtons.
void Sidebar::rowEntered(Screen screen)
{
    if (m_hovered == screen)
        return;
    if (m_hovered)
        static_cast<SidebarRow*>(row(*m_hovered))->setHovered(false);
    m_hovered = screen;
    static_cast<SidebarRow*>(row(screen))->setHovered(true);
}

void Sidebar::rowLeft(Screen screen)
{
    // A leave that arrives after the neighbour's enter must not clear the neighbour.
    static_cast<SidebarRow*>(row(screen))->setHovered(false);
    if (m_hovered == screen)
        m_hovered.reset();
}

void Sidebar::selectionChanged()
{
    const Screen screen = Navigation::shared().screen();
    for (QAbstractButton* button : m_rowButtons) {
        auto* r = static_cast<SidebarRow*>(button);
        r->setSelected(r->screen() == screen);
    }
    // pillTarget() reads m_selected, so it is set before the pill is placed.
    m_selected = screen;
    placePill(true);
}

std::optional<QRectF> Sidebar::pillTarget() const
{
    if (!m_selected)
        return std::nullopt;
    QAbstractButton* selected = row(*m_selected);
    // isHidden() looks at the row alone, so a hidden window does not take the target away.
    if (!selected || selected->isHidden())
        return std::nullopt;
    return QRectF(selected->geometry());
}

void Sidebar::placePill(bool animated)
{
    const std::optional<QRectF> target = pillTarget();
    if (!target) {
        // Forgetting that it was shown makes the pill jump, not glide, when it comes back.
        m_pillShown = false;
        m_rows->update();
        return;
    }
    // The pill glides only from a row where it was shown to another.
    if (animated && m_pillShown)
        m_pillY->animateTo(target->y(), kSelect);
    else
        m_pillY->setImmediately(target->y());
    // Set after the choice above, which has to see whether the pill was shown before this call.
    m_pillShown = true;
    m_rows->update();
}

std::optional<QRectF> Sidebar::pillRect() const
{
    const std::optional<QRectF> target = pillTarget();
    if (!target || !m_pillShown)
        return std::nullopt;
    // Only the top edge is animated; x, width and height come straight from the selected row, so a
    // changed width applies at once even during a glide.
    return QRectF(target->x(), m_pillY->value(), target->width(), target->height());
}

bool Sidebar::isPillMoving() const
{
    return m_pillY->isAnimating();
}

void Sidebar::paintPill(QPainter& painter) const
{
    const std::optional<QRectF> pill = pillRect();
    if (!pill)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    Shapes::fillRounded(painter, *pill, kPillRadius, Palette::accent.opacity(0.14).in(this));
    Shapes::strokeInside(painter, *pill, kPillRadius, Palette::accent.opacity(0.24).in(this));
}

bool Sidebar::eventFilter(QObject* watched, QEvent* event)
{
    // Rows move when the window resizes or a page is switched on or off: the pill follows at once.
    const QEvent::Type type = event->type();
    // By the time these events arrive the row's geometry() or hidden flag is already new. A glide
    // under way is left alone, since placePill(false) would cut it short.
    if ((type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide)
        && !m_pillY->isAnimating())
        placePill(false);
    return QWidget::eventFilter(watched, event);
}

void Sidebar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), SystemColors::windowBackground.in(this));
    // The hairline that parts the sidebar from the main column.
    painter.fillRect(QRect(width() - 1, 0, 1, height()), Palette::line.in(this));
}
