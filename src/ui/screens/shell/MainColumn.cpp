/*
 * Builds the toolbar and the scrolling column once, then changes only two parts of it as signals
 * arrive. A change of screen runs showPage, which replaces the single widget in the page slot; a
 * change of the window's status or of the engine's work runs updateActivity, which fills the
 * activity banner and lets it come or go. The local CentredColumn sits between the scroll area and
 * the column: it answers the scroll area's size questions and places the column by hand. The
 * constructor calls both update methods once itself, since the signals report only later changes.
 */
#include "ui/screens/shell/MainColumn.h"

#include "app/MainWindow.h"
#include "app/Navigation.h"
#include "app/ViewTable.h"
#include "engine/EngineManager.h"
#include "ui/design/DesignButton.h"
#include "ui/design/Presence.h"
#include "ui/design/Typography.h"
#include "ui/screens/shell/ActivityBanner.h"
#include "ui/screens/legal/LegalFooter.h"
#include "ui/screens/shell/PageHeader.h"
#include "ui/screens/shell/RemoteNoticeBanner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Holds the column: at most MainColumn::maximumWidth wide, centred in whatever width the scroll
// area gives, and as tall as the column needs at that width.
class CentredColumn : public QWidget
{
public:
    explicit CentredColumn(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("detailContent"));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // This widget has no layout, so the scroll area relies on this flag to know that it should
        // ask heightForWidth.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void setColumn(QWidget* column)
    {
        m_column = column;
        column->installEventFilter(this);
    }

    // The offered width is capped before measuring: at 1200 pixels the height is that of an
    // 880-pixel column, at 600 that of a 600-pixel one.
    int heightForWidth(int width) const override { return columnHeight(columnWidth(width)); }
    QSize sizeHint() const override
    {
        const int width = MainColumn::maximumWidth;
        return {width, columnHeight(width)};
    }
    // A zero minimum lets the scroll area make this widget as narrow as its viewport. A larger one
    // could push the column's right edge out of reach, since the horizontal scroll bar is off.
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The column's content changed what it needs: ask the scroll area again.
        if (watched == m_column && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        // The event is only observed, so the column's own layout still receives it.
        return QWidget::eventFilter(watched, event);
    }

private:
    static int columnWidth(int width) { return std::min(width, int(MainColumn::maximumWidth)); }
    int columnHeight(int width) const
    {
        if (!m_column)
            return 0;
        const int needed
            = m_column->hasHeightForWidth() ? m_column->heightForWidth(width) : m_column->sizeHint().height();
        // The column's minimum height wins over a smaller answer, so its content is scrolled
        // instead of squeezed.
        return std::max(needed, m_column->minimumSizeHint().height());
    }
    void place()
    {
        if (!m_column)
            return;
        const int width = columnWidth(this->width());
        // In a width of 1200 the column starts at x = (1200 - 880) / 2 = 160; at 880 or less it
        // starts at 0 and fills the width. In a tall viewport it takes the full height, and the
        // stretch at its end absorbs the rest.
        m_column->setGeometry((this->width() - width) / 2, 0, width, std::max(height(), columnHeight(width)));
    }

    QWidget* m_column = nullptr;
};

} // namespace

MainColumn::MainColumn(MainWindow& window, QWidget* parent)
    : QWidget(parent)
    , m_window(&window)
{
    setObjectName(QStringLiteral("mainColumn"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The window's one toolbar item, at its trailing end.
    auto* toolbar = new QHBoxLayout();
    toolbar->setContentsMargins(16, 10, 16, 0);
    toolbar->addStretch(1);
    m_refresh = new DesignButton(QStringLiteral("Aktualisieren"), DesignButton::Style::bordered, this);
    m_refresh->setTextFont(Typography::system(12, QFont::Medium));
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    m_refresh->setSymbol(QStringLiteral("arrow.clockwise"));
    m_refresh->setToolTip(QStringLiteral("Bibliothek und Programme neu einlesen"));
    connect(m_refresh, &DesignButton::clicked, &window, &MainWindow::refreshLibrary);
    toolbar->addWidget(m_refresh);
    layout->addLayout(toolbar);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("detailScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Lets the scroll area size the content to the viewport, which gives CentredColumn the full
    // width to centre in.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The window's background shows through.
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_scroll, 1);

    auto* content = new CentredColumn(m_scroll);
    m_column = new QWidget(content);
    m_column->setObjectName(QStringLiteral("pageColumn"));
    content->setColumn(m_column);
    m_scroll->setWidget(content);
    // The scroll area paints its content's background by default; the window's shows through.
    content->setAutoFillBackground(false);

    // With the padding on both sides, the widest content is 880 - 2 * 26 = 828 pixels. The order
    // in which widgets are added below is their order on screen.
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(padding, padding, padding, padding);
    m_columnLayout->setSpacing(spacing);

    m_header = new PageHeader(window, m_column);
    m_columnLayout->addWidget(m_header);

    m_activity = new ActivityBanner(QString(), std::nullopt, m_column);
    m_activity->hide();
    // updateActivity looks this object up through Presence::of and uses the result unchecked, so
    // it must be attached before the first call.
    new Presence(m_activity, QPointF(0, -12));
    m_columnLayout->addWidget(m_activity);

    m_notice = new RemoteNoticeBanner(m_column);
    m_columnLayout->addWidget(m_notice);

    // The banner is optional: with no factory registered, or one that returns null, m_update stays
    // null and nothing is added.
    if (const auto& make = ViewTable::shared().updateBanner) {
        m_update = make(m_column);
        if (m_update)
            m_columnLayout->addWidget(m_update);
    }

    // The slot holds the page's place between the banners and the footer, so a page can be swapped
    // without tracking an index in the outer layout.
    m_pageSlot = new QWidget(m_column);
    m_pageSlot->setObjectName(QStringLiteral("pageSlot"));
    auto* slotLayout = new QVBoxLayout(m_pageSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->addWidget(m_pageSlot);

    m_footer = new LegalFooter(
        [w = QPointer<MainWindow>(&window)] {
            if (w)
                w->setShowingLegal(true);
        },
        m_column);
    m_columnLayout->addWidget(m_footer);
    m_columnLayout->addStretch(1);

    connect(&Navigation::shared(), &Navigation::screenChanged, this, &MainColumn::showPage);
    connect(&window, &MainWindow::liveStatusChanged, this, &MainColumn::updateActivity);
    EngineManager& engine = EngineManager::shared();
    connect(&engine, &EngineManager::progressChanged, this, &MainColumn::updateActivity);
    connect(&engine, &EngineManager::isWorkingChanged, this, &MainColumn::updateActivity);

    // Setting the screen beforehand does not make showPage skip its work, because its early return
    // also requires an existing page.
    m_pageScreen = Navigation::shared().screen();
    showPage();
    updateActivity();
}

// Does nothing when the requested screen's page is already up. A screen without a page is tried
// again on each call, since m_page is then null.
void MainColumn::showPage()
{
    if (!m_window)
        return;
    const Screen screen = Navigation::shared().screen();
    if (m_page && screen == m_pageScreen)
        return;
    m_pageScreen = screen;
    if (m_page) {
        // Whatever the page held goes with it; coming back builds it anew.
        m_page->hide();
        m_pageSlot->layout()->removeWidget(m_page);
        // Deletion is deferred because the switch may come from a click inside this very page,
        // whose handler still has to return.
        m_page->deleteLater();
        // Cleared at once, so page() gives null and not a dying widget if no new page follows.
        m_page = nullptr;
    }
    // A screen that is not in the table yields an empty function, and the slot then stays empty.
    const ViewTable::MakePage make = ViewTable::shared().pages.value(screen);
    if (!make)
        return;
    m_page = make(*m_window);
    if (!m_page)
        return;
    m_page->setParent(m_pageSlot);
    // An explicit hide stops the layout from showing the page by itself when it is added to a
    // visible slot; the branches below decide how it appears.
    m_page->hide();
    m_pageSlot->layout()->addWidget(m_page);
    // A switch fades the new page in; the page a window opens with is simply there in its first
    // picture.
    if (isVisible())
        Presence::enter(m_page, QPointF(0, 0));
    else
        m_page->show();
}

void MainColumn::updateActivity()
{
    if (!m_window)
        return;
    const std::optional<QString> status = m_window->liveStatus();
    if (!status) {
        // The last line stays while the banner leaves.
        Presence::of(m_activity)->setPresent(false);
        return;
    }
    const EngineManager& engine = EngineManager::shared();
    // Progress counts as known only once it is above zero while the engine works: 0.4 fills 40
    // percent of the bar, whereas 0, or a status without engine work, gets the indeterminate bar.
    const bool measured = engine.isWorking() && engine.progress() > 0;
    m_activity->setText(*status);
    m_activity->setProgress(measured ? std::optional(engine.progress()) : std::nullopt);
    // Comes after the text and progress are set, so the banner enters with its current content.
    Presence::of(m_activity)->setPresent(true);
}
