/*
 * Runs the onboarding as a sequence of steps, with m_step as the one state that header, page and
 * footer are drawn from. go() changes it, and showPage() then builds a new page, moves the
 * indicator, hands the page to the PageHost and has refreshFooter() rebuild the main buttons.
 * Pages are thrown away at each change, so what has to outlast them, such as the tick in
 * m_accepted, is kept in the view. Signals from the set-up, the engine manager and the consent
 * refresh the footer too, and the set-up reaching its end on the install step moves the view on.
 */
#include "ui/screens/onboarding/OnboardingView.h"

#include "app/AppWindow.h"
#include "app/FirstRunSetup.h"
#include "app/Navigation.h"
#include "engine/EngineManager.h"
#include "remote/AppInfo.h"
#include "remote/Consent.h"
#include "ui/design/AnimatedValue.h"
#include "ui/design/BrandMark.h"
#include "ui/design/CheckToggle.h"
#include "ui/design/DesignButton.h"
#include "ui/design/Hairline.h"
#include "ui/design/Motion.h"
#include "ui/design/Palette.h"
#include "ui/design/Shapes.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"
#include "ui/screens/onboarding/DonePage.h"
#include "ui/screens/onboarding/ExpectationsPage.h"
#include "ui/screens/onboarding/InstallPage.h"
#include "ui/screens/legal/LegalPage.h"
#include "ui/screens/legal/LegalView.h"
#include "ui/screens/onboarding/ShownSetupRun.h"
#include "ui/screens/onboarding/WelcomePage.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

// Five capsules, one per step: the current one wide, it and the earlier ones in the accent
// colour. The current position moves with the smooth animation (at once with reduce motion on).
class StepIndicator : public QWidget
{
public:
    explicit StepIndicator(QWidget* parent)
        : QWidget(parent)
        , m_position(new AnimatedValue(this, 0))
    {
        setObjectName(QStringLiteral("stepIndicator"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // One wide capsule, four narrow ones and four gaps make 22 + 28 + 24 = 74 px. The sum
        // stays the same while the position moves between steps, so a fixed size is enough.
        // Another step would change both fours here and the five in capsules().
        setFixedSize(kWide + 4 * kNarrow + 4 * kSpacing, 4);
    }

    void setStep(OnboardingView::Step step)
    {
        setAccessibleName(OnboardingView::indicatorLabel(step));
        m_position->animateTo(int(step), Motion::smooth);
    }

    // The capsules' rectangles as drawn now.
    QList<QRectF> capsules() const
    {
        QList<QRectF> rects;
        const double position = m_position->value();
        double x = 0;
        for (int i = 0; i < 5; ++i) {
            // A capsule is wide by how near the position is to its index, reaching narrow at a
            // distance of one. At position 1.5 capsules 1 and 2 both get 0.5 and are 7 + 15 * 0.5
            // = 14.5 px each, together the 29 px of one wide and one narrow capsule.
            const double wide = std::max(0.0, 1 - std::abs(i - position));
            const double w = kNarrow + (kWide - kNarrow) * wide;
            rects.append(QRectF(x, 0, w, 4));
            x += w + kSpacing;
        }
        return rects;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double position = m_position->value();
        const QList<QRectF> rects = capsules();
        for (int i = 0; i < rects.size(); ++i) {
            // How far the capsule has taken on the accent colour. At position 1.5 capsules 0 and 1
            // are fully lit, capsule 2 gets 0.5 and capsule 3 is clamped to 0.
            const double lit = std::clamp(position - i + 1, 0.0, 1.0);
            const QColor off = Palette::line.in(this);
            const QColor on = Palette::accent.in(this);
            // Blends all four channels, alpha included, so a see-through line colour passes
            // smoothly into the accent.
            const QColor fill = QColor::fromRgbF(off.redF() + (on.redF() - off.redF()) * lit,
                off.greenF() + (on.greenF() - off.greenF()) * lit, off.blueF() + (on.blueF() - off.blueF()) * lit,
                off.alphaF() + (on.alphaF() - off.alphaF()) * lit);
            painter.fillPath(Shapes::capsule(rects[i]), fill);
        }
    }

private:
    static constexpr double kWide = 22;
    static constexpr double kNarrow = 7;
    static constexpr double kSpacing = 6;
    AnimatedValue* m_position;
};

// The strip under the page: the window colour, half see-through, over the background's haze.
class FooterMaterial : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), SystemColors::windowBackground.opacity(0.55).in(this));
    }
};

// Where the page lies. A new page comes in from 24 px to the right while the old one leaves 24 px
// to the left, fading out. The old page leaves as a picture: pages carry effects of their own
// (entrances, faded rows), and Qt cannot draw an effect inside another.
class PageHost : public QWidget
{
public:
    // The transition runs from 0, with the old page still covering, to 1, with the new page at
    // rest. It starts at 1 because there is nothing to leave yet.
    explicit PageHost(QWidget* parent)
        : QWidget(parent)
        , m_transition(new AnimatedValue(this, 1))
    {
        setObjectName(QStringLiteral("pageHost"));
        connect(m_transition, &AnimatedValue::changed, this, [this] { place(); });
    }

    // Takes ownership of the page by making it a child. With animated false, or without an earlier
    // page, the new one is in place at once.
    void replace(QWidget* page, bool animated)
    {
        QPixmap leaving;
        if (m_current) {
            // The picture has to be taken while the old page is still there as the user sees it,
            // so before it is hidden.
            if (animated)
                leaving = m_current->grab();
            m_current->hide();
            // Deleted from the event loop, not here: a change of page can come from a set-up
            // signal that the old install page listens to as well.
            m_current->deleteLater();
        }
        m_leaving = leaving;
        m_current = page;
        page->setParent(this);
        page->setGeometry(rect());
        // setParent() hides a widget, so the page needs this explicit show.
        page->show();
        if (m_leaving.isNull()) {
            m_transition->setImmediately(1);
            // Called directly so that the page's position and the cover are right even if the
            // value was already 1 and reports no change.
            place();
            return;
        }
        // The cover is made at the first animated change and used again for later ones.
        if (!m_cover) {
            m_cover = new Cover(this);
            m_cover->setGeometry(rect());
        }
        m_cover->show();
        // From the second animated change on, the page has become a child after the cover and
        // would lie on top of it without this.
        m_cover->raise();
        // Set back to 0 and placed before the animation starts, so the first frame shows the old
        // picture in full and the new page 24 px to the right.
        m_transition->setImmediately(0);
        place();
        m_transition->animateTo(1, Motion::smooth);
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        if (m_cover)
            m_cover->setGeometry(rect());
        // Also during a transition: place() works out the page's position from the new size and
        // the current value.
        place();
    }

private:
    // The leaving page's picture over the new page, moving left and fading out.
    class Cover : public QWidget
    {
    public:
        explicit Cover(PageHost* host)
            : QWidget(host)
            , m_host(host)
        {
            setObjectName(QStringLiteral("leavingPage"));
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            const double p = m_host->m_transition->value();
            QPainter painter(this);
            // At a value of 0.25 the picture is drawn 6 px to the left at an opacity of 0.75,
            // while place() has the new page 18 px to the right.
            painter.setOpacity(std::clamp(1 - p, 0.0, 1.0));
            painter.drawPixmap(QPointF(-24 * p, 0), m_host->m_leaving);
        }

    private:
        PageHost* m_host;
    };

    void place()
    {
        const double p = m_transition->value();
        // The page keeps its full size and is only shifted, so its layout does not change during
        // the movement.
        if (m_current)
            m_current->setGeometry(rect().translated(int(std::lround(24 * (1 - p))), 0));
        if (!m_cover)
            return;
        // The end of the transition: the cover goes away and the picture, as large as the page, is
        // released.
        if (p >= 1) {
            m_cover->hide();
            m_leaving = QPixmap();
        } else {
            m_cover->update();
        }
    }

    AnimatedValue* m_transition;
    QPointer<QWidget> m_current;
    QPixmap m_leaving;
    Cover* m_cover = nullptr;
};

} // namespace

// Starts on the legal step when the consent reports an update to an existing user; refreshFooter()
// then also leaves out the way back to the two steps before it.
OnboardingView::OnboardingView(QWidget* parent)
    : AppBackground(parent)
    , m_step(Consent::shared().isUpdateToExistingUser() ? Step::legal : Step::welcome)
{
    setObjectName(QStringLiteral("onboarding"));
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(22, 13, 22, 13);
    headerRow->setSpacing(10);
    headerRow->addWidget(new BrandMark(22, true, header));
    headerRow->addWidget(new TextLabel(QStringLiteral("Quillfern"), Typography::system(13, QFont::DemiBold),
        Foreground::primary, TextLabel::Lines::one, header));
    headerRow->addSpacerItem(new QSpacerItem(20, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_indicator = new StepIndicator(header);
    headerRow->addWidget(m_indicator);
    layout->addWidget(header);
    layout->addWidget(new Hairline(Qt::Horizontal, Palette::lineStrong.opacity(0.5), this));

    m_pageHost = new PageHost(this);
    m_pageHost->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(m_pageHost, 1);
    layout->addWidget(new Hairline(Qt::Horizontal, Palette::lineStrong.opacity(0.5), this));

    auto* footer = new FooterMaterial(this);
    footer->setObjectName(QStringLiteral("onboardingFooter"));
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(24, 16, 24, 16);
    footerRow->setSpacing(12);
    m_back = new DesignButton(
        QStringLiteral("Zurück"), DesignButton::Style::bordered, DesignButton::ControlSize::large, footer);
    // Steps back by number, from 2 to 1 for example; the lower bound keeps the cast from producing
    // a step below the first.
    connect(m_back, &QAbstractButton::clicked, this, [this] { go(Step(std::max(0, int(m_step) - 1))); });
    footerRow->addWidget(m_back);
    footerRow->addWidget(new TextLabel(AppInfo::versionLine(), Typography::font(TextStyle::caption2),
        Foreground::tertiary, TextLabel::Lines::one, footer));
    footerRow->addStretch(1);
    m_quit = new DesignButton(
        QStringLiteral("Beenden"), DesignButton::Style::bordered, DesignButton::ControlSize::large, footer);
    connect(m_quit, &QAbstractButton::clicked, this, &OnboardingView::quit);
    footerRow->addWidget(m_quit);
    // The main buttons have a container of their own, so refreshFooter() can replace them and the
    // Return key can look for the default button without touching the back and quit buttons.
    m_primary = new QWidget(footer);
    m_primaryLayout = new QHBoxLayout(m_primary);
    m_primaryLayout->setContentsMargins(0, 0, 0, 0);
    m_primaryLayout->setSpacing(10);
    footerRow->addWidget(m_primary);
    layout->addWidget(footer);

    FirstRunSetup& setup = FirstRunSetup::shared();
    // Made before this view listens to the setup, so that it has seen a run end when asked.
    ShownSetupRun& shown = ShownSetupRun::shared();
    connect(&setup, &FirstRunSetup::isRunningChanged, this, &OnboardingView::refreshFooter);
    connect(&setup, &FirstRunSetup::failureChanged, this, &OnboardingView::refreshFooter);
    connect(&shown, &ShownSetupRun::changed, this, &OnboardingView::refreshFooter);
    // Moves on only from the install step. If the set-up reaches its end while another page is
    // open, the user stays there and just the footer is refreshed.
    connect(&setup, &FirstRunSetup::currentStepChanged, this, [this] {
        if (FirstRunSetup::shared().currentStep() == FirstRunSetup::Step::done && m_step == Step::install)
            go(Step::done);
        refreshFooter();
    });
    connect(&EngineManager::shared(), &EngineManager::isEngineReadyChanged, this, &OnboardingView::refreshFooter);
    connect(&Consent::shared(), &Consent::acceptedLegalVersionChanged, this, &OnboardingView::refreshFooter);

    // Has to come last, as it uses the indicator, the page host and the footer's widgets.
    showPage(false);
}

// The order has to match the enumerators' numbers: the back and next buttons count through the
// steps by number, and indicatorLabel() takes the position from the number but the total from this
// list.
QList<OnboardingView::Step> OnboardingView::allSteps()
{
    return {Step::welcome, Step::expectations, Step::legal, Step::install, Step::done};
}

QString OnboardingView::title(Step step)
{
    switch (step) {
    case Step::welcome:
        return QStringLiteral("Willkommen");
    case Step::expectations:
        return QStringLiteral("Was dich erwartet");
    case Step::legal:
        return QStringLiteral("Rechtliches");
    case Step::install:
        return QStringLiteral("Einrichtung");
    case Step::done:
        return QStringLiteral("Fertig");
    }
    return {};
}

QString OnboardingView::indicatorLabel(Step step)
{
    return QStringLiteral("Schritt %1 von %2: %3").arg(int(step) + 1).arg(allSteps().size()).arg(title(step));
}

// Going to the current step does nothing, so its page is not rebuilt and no signal is sent.
// Otherwise m_step is set first, because showPage() reads it, and the signal comes last, when page
// and footer already fit the new step.
void OnboardingView::go(Step step)
{
    if (step == m_step)
        return;
    m_step = step;
    showPage(true);
    emit stepChanged();
}

void OnboardingView::showPage(bool animated)
{
    QWidget* page = nullptr;
    switch (m_step) {
    case Step::welcome:
        page = new WelcomePage;
        break;
    case Step::expectations:
        page = new ExpectationsPage;
        break;
    case Step::legal: {
        // The page is given the remembered tick, so leaving the step and coming back does not lose
        // it.
        auto* legal = new LegalPage(m_accepted, [this](LegalDocument document) { setShowingLegal(document); });
        connect(legal, &LegalPage::acceptedChanged, this, [this](bool accepted) {
            m_accepted = accepted;
            refreshFooter();
        });
        page = legal;
        break;
    }
    case Step::install:
        page = new InstallPage;
        break;
    case Step::done:
        page = new DonePage;
        break;
    }
    m_page = page;
    // Both widget classes are local to this source file, so the members have a more general type.
    // The casts hold because the constructor creates exactly these classes.
    static_cast<StepIndicator*>(m_indicator)->setStep(m_step);
    // Without a calm variant of the animation the page changes at once, and no picture of the old
    // one is taken.
    static_cast<PageHost*>(m_pageHost)->replace(page, animated && Motion::calmAnimation(Motion::smooth).has_value());
    refreshFooter();
}

void OnboardingView::refreshFooter()
{
    const bool existingUser = Consent::shared().isUpdateToExistingUser();
    m_back->setVisible(m_step == Step::expectations || (m_step == Step::legal && !existingUser));
    m_quit->setVisible(m_step == Step::welcome);

    // The main button is built anew for the current state; the old ones go at once.
    while (QLayoutItem* item = m_primaryLayout->takeAt(0)) {
        // Hidden as well as deleted later: until the event loop deletes it, the old button is
        // still a child of m_primary, and footerButtons() leaves it out only because it is hidden.
        // Deleting it on the spot could destroy the button whose click led here.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands over the layout item, which does not own its widget, so both have to be
        // disposed of.
        delete item;
    }
    auto add = [this](const QString& text, DesignButton::Style style, bool isDefault) {
        auto* button = new DesignButton(text, style, DesignButton::ControlSize::large, m_primary);
        button->setDefaultAction(isDefault);
        m_primaryLayout->addWidget(button);
        // A child added to a window on screen waits for an explicit show.
        button->show();
        return button;
    };
    const auto prominent = DesignButton::Style::borderedProminent;
    FirstRunSetup& setup = FirstRunSetup::shared();
    switch (m_step) {
    case Step::welcome:
    case Step::expectations: {
        DesignButton* next = add(QStringLiteral("Weiter"), prominent, true);
        connect(next, &QAbstractButton::clicked, this, [this] { go(Step(int(m_step) + 1)); });
        break;
    }
    case Step::legal: {
        DesignButton* accept
            = add(existingUser ? QStringLiteral("Einverstanden") : QStringLiteral("Einverstanden – einrichten"),
                prominent, true);
        // A tick on the legal page arrives through acceptedChanged, which stores it and rebuilds
        // this button with the new state.
        accept->setEnabled(m_accepted);
        connect(accept, &QAbstractButton::clicked, this, &OnboardingView::acceptLegal);
        break;
    }
    case Step::install:
        // The shown run is asked before the failure, so the retry button cannot appear while the
        // page still shows the run.
        if (ShownSetupRun::shared().isRunning()) {
            // Only tells the state: it is disabled, has no connection and is not the default
            // button.
            add(QStringLiteral("Läuft…"), DesignButton::Style::bordered, false)->setEnabled(false);
        } else if (setup.failure()) {
            // Only a failed Steam step can be passed over; after other failures retrying is the
            // one choice offered.
            if (setup.steamStepFailed()) {
                DesignButton* withoutSteam
                    = add(QStringLiteral("Ohne Steam weiter"), DesignButton::Style::bordered, false);
                connect(withoutSteam, &QAbstractButton::clicked, this, [] { FirstRunSetup::shared().deferSteam(); });
            }
            DesignButton* retry = add(QStringLiteral("Erneut versuchen"), prominent, true);
            connect(retry, &QAbstractButton::clicked, this, [] { FirstRunSetup::shared().run(); });
        } else {
            DesignButton* start = add(QStringLiteral("Einrichten"), prominent, true);
            connect(start, &QAbstractButton::clicked, this, [] { FirstRunSetup::shared().run(); });
        }
        break;
    case Step::done: {
        DesignButton* programs = add(QStringLiteral("Programme öffnen"), prominent, true);
        connect(programs, &QAbstractButton::clicked, this, [] {
            EngineManager::shared().refreshStatus();
            Navigation::shared().setScreen(Screen::programs);
        });
        break;
    }
    }
}

// The install step has to be open before the run starts: should the set-up reach its end during
// run(), the handler for currentStepChanged moves on to the last page only from that step. A
// set-up that is already complete skips the install page.
void OnboardingView::acceptLegal()
{
    Consent::shared().acceptLegal();
    FirstRunSetup& setup = FirstRunSetup::shared();
    go(setup.isComplete() ? Step::done : Step::install);
    if (!setup.isComplete())
        setup.run();
}

// Keeps at most one legal sheet open. Asking for the document already shown does nothing, another
// document replaces the sheet, and an empty value closes it.
void OnboardingView::setShowingLegal(std::optional<LegalDocument> document)
{
    if (document == m_showingLegal)
        return;
    m_showingLegal = document;
    if (LegalView* old = m_legalSheet.data()) {
        m_legalSheet = nullptr;
        // Disconnected before it is hidden, so a finished signal from the old sheet cannot reach
        // this view.
        old->disconnect(this);
        old->hide();
        old->deleteLater();
    }
    if (!document)
        return;
    auto* sheet = new LegalView(*document, this);
    m_legalSheet = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // Forgetting the document matters as much as forgetting the sheet: with m_showingLegal still
    // set, the check at the top would refuse to open the same document again. The comparison
    // ignores a sheet that has since been replaced.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_legalSheet.data() != sheet)
            return;
        m_legalSheet = nullptr;
        m_showingLegal.reset();
    });
    // open() returns at once, unlike exec(), so the end of the sheet is handled in the connection
    // above.
    sheet->open();
}

LegalView* OnboardingView::legalSheet() const
{
    return m_legalSheet.data();
}

// Lists the shown buttons from left to right: back, quit, then the main ones. The quit button is
// inserted at index 1, after the main buttons have been appended.
QList<DesignButton*> OnboardingView::footerButtons() const
{
    QList<DesignButton*> candidates {m_back};
    candidates += m_primary->findChildren<DesignButton*>(Qt::FindDirectChildrenOnly);
    candidates.insert(1, m_quit);
    QList<DesignButton*> shown;
    for (DesignButton* button : candidates) {
        // Asks for visibility relative to this view, so the answer is also right before the window
        // is on screen.
        if (button->isVisibleTo(this))
            shown.append(button);
    }
    return shown;
}

// Finds only buttons that are shown, by their exact text, and returns null when there is none.
DesignButton* OnboardingView::footerButton(const QString& text) const
{
    for (DesignButton* button : footerButtons()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

void OnboardingView::keyPressEvent(QKeyEvent* event)
{
    // Key_Return is the main key and Key_Enter the one on the number pad. The event is accepted
    // even when the footer has no default button, as during a run, so it goes no further.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        DesignButton::pressDefault(m_primary);
        event->accept();
        return;
    }
    AppBackground::keyPressEvent(event);
}

// Outside an AppWindow there is nobody to take the request, so the application's event loop is
// ended directly.
void OnboardingView::quit()
{
    // The window's quit stops what must be stopped before the loop ends.
    if (auto* appWindow = qobject_cast<AppWindow*>(window()))
        emit appWindow->quitRequested();
    else
        QCoreApplication::quit();
}
