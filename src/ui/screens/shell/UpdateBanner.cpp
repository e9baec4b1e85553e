/*
 * Slides a card in from the top when the shared Updater's state turns to available and out again
 * when it leaves that state. One number, m_presence, drives it: a linear clock is turned into
 * spring progress, and setPresence() derives visibility, reserved height, card position and
 * opacity from it. The buttons do not move the banner; one opens the update dialog, the other sets
 * the updater to idle, and that change then arrives through follow(). The dialog is created anew
 * for each showing and tracked by m_sheet and m_showingSheet.
 */
#include "ui/screens/shell/UpdateBanner.h"

#include "remote/AppInfo.h"
#include "remote/Updater.h"
#include "ui/design/DesignButton.h"
#include "ui/design/Motion.h"
#include "ui/design/Palette.h"
#include "ui/design/Shapes.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"
#include "ui/screens/shell/UpdateSheet.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// Not one of the design's animations: the banner moves also with reduce motion on.
const Motion::Animation kSpring = Motion::Animation::springy(0.5, 1.0);

// The banner itself: the row on a thin, half see-through fill with a strong hairline inside.
class BannerCard : public QWidget
{
public:
    explicit BannerCard(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("updateBannerCard"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = rect();
        Shapes::fillRounded(painter, area, 14, SystemColors::windowBackground.opacity(0.6).in(this));
        Shapes::fillRounded(painter, area, 14, Palette::surface.in(this));
        Shapes::strokeInside(painter, area, 14, Palette::lineStrong.in(this));
    }
};

} // namespace

UpdateBanner::UpdateBanner(QWidget* parent)
    : QWidget(parent)
    , m_clock(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("updateBanner"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_card = new BannerCard(this);
    auto* row = new QHBoxLayout(m_card);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    row->addWidget(new SymbolView(QStringLiteral("arrow.down.circle.fill"), 22, Palette::accent, m_card));
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    QFont headline = Typography::font(TextStyle::callout);
    headline.setWeight(QFont::Medium);
    auto* headlineLabel = new TextLabel(QString(), headline, Foreground::primary, TextLabel::Lines::one, m_card);
    headlineLabel->setObjectName(QStringLiteral("updateBannerTitle"));
    column->addWidget(headlineLabel);
    auto* running = new TextLabel(QStringLiteral("Du nutzt ") + AppInfo::version() + QLatin1Char('.'),
        Typography::font(TextStyle::caption), Foreground::secondary, TextLabel::Lines::one, m_card);
    column->addWidget(running);
    row->addLayout(column, 1);
    auto* look = new DesignButton(
        QStringLiteral("Ansehen"), DesignButton::Style::borderedProminent, DesignButton::ControlSize::regular, m_card);
    connect(look, &QAbstractButton::clicked, this, [this] { setShowingSheet(true); });
    row->addWidget(look, 0, Qt::AlignVCenter);
    auto* dismiss
        = new DesignButton(QString(), DesignButton::Style::borderless, DesignButton::ControlSize::regular, m_card);
    dismiss->setObjectName(QStringLiteral("updateBannerClose"));
    dismiss->setSymbol(QStringLiteral("xmark"));
    dismiss->setAccessibleName(QStringLiteral("Schließen"));
    connect(dismiss, &QAbstractButton::clicked, this, [] { Updater::shared().setState(Updater::State::idle()); });
    row->addWidget(dismiss, 0, Qt::AlignVCenter);
    m_card->setGraphicsEffect(new QGraphicsOpacityEffect(m_card));

    // The clock runs linearly from 0 to 1 and stands for elapsed time only; an easing curve here
    // would distort the spring computed below.
    m_clock->setStartValue(0.0);
    m_clock->setEndValue(1.0);
    m_clock->setEasingCurve(QEasingCurve::Linear);
    m_clock->setDuration(std::max(1, int(kSpring.seconds() * 1000)));
    connect(m_clock, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double progress = kSpring.progress(value.toDouble() * kSpring.seconds());
        // Counts from where the banner was when it last changed direction: from 0.4 towards 0, a
        // progress of 0.5 gives 0.2.
        setPresence(m_from + (m_target - m_from) * progress);
    });
    // Lands exactly on the target even when the spring's last progress value is not quite 1.
    connect(m_clock, &QVariantAnimation::finished, this, [this] { setPresence(m_target); });

    connect(&Updater::shared(), &Updater::stateChanged, this, &UpdateBanner::follow);
    // An update already known at this point shows the card in place without a slide. m_announcing
    // then matches the state, so follow() below only fills in the title.
    m_announcing = Updater::shared().state().kind == Updater::State::Kind::available;
    m_target = m_announcing ? 1 : 0;
    setPresence(m_target);
    follow();
}

void UpdateBanner::follow()
{
    const Updater::State& state = Updater::shared().state();
    const bool announcing = state.kind == Updater::State::Kind::available;
    // Runs before the early return, so another release that arrives while the banner is up renews
    // the title. On the way out the old title stays.
    if (announcing && state.release) {
        findChild<TextLabel*>(QStringLiteral("updateBannerTitle"))
            ->setText(QStringLiteral("Quillfern ") + state.release->version + QStringLiteral(" ist verfügbar"));
    }
    if (announcing == m_announcing)
        return;
    m_announcing = announcing;
    // Starting from the present value lets a reversal in mid-slide continue without a jump. stop()
    // does not emit finished, so the old target is not applied.
    m_from = m_presence;
    m_target = announcing ? 1 : 0;
    m_clock->stop();
    m_clock->start();
}

void UpdateBanner::setPresence(double presence)
{
    // Away, the banner takes no room and leaves no gap in the column; it is measured and placed
    // only while it shows (most windows never show it).
    const auto height = [this] { return m_presence > 0 ? sizeHint().height() : 0; };
    const int before = height();
    m_presence = presence;
    // m_target keeps the banner visible on the first steps in, when presence is still 0; on the
    // way out it goes once presence falls to 0.001.
    const bool shows = presence > 0.001 || m_target > 0;
    setVisible(shows);
    if (height() != before)
        updateGeometry();
    if (shows)
        place();
}

void UpdateBanner::place()
{
    // With a full height of 60 and a presence of 0.25 the card sits at y = -45 and sizeHint()
    // reserves 15, so its lowest 15 pixels show.
    const int full = m_card->sizeHint().height();
    const double shown = std::clamp(m_presence, 0.0, 1.0);
    // Moving in from the top edge: the card's lower part shows first.
    m_card->setGeometry(0, int(std::lround(-(1 - shown) * full)), width(), full);
    if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(m_card->graphicsEffect()))
        fade->setOpacity(shown);
}

QSize UpdateBanner::sizeHint() const
{
    const QSize card = m_card->sizeHint();
    return {card.width(), int(std::lround(card.height() * std::clamp(m_presence, 0.0, 1.0)))};
}

QSize UpdateBanner::minimumSizeHint() const
{
    return {m_card->minimumSizeHint().width(), sizeHint().height()};
}

void UpdateBanner::resizeEvent(QResizeEvent*)
{
    // The card sits in no layout of the banner, so its width has to be set by hand.
    place();
}

UpdateSheet* UpdateBanner::sheet() const
{
    return m_sheet.data();
}

void UpdateBanner::setShowingSheet(bool showing)
{
    if (showing == m_showingSheet)
        return;
    m_showingSheet = showing;
    emit showingSheetChanged();
    if (UpdateSheet* old = m_sheet.data()) {
        // Cleared and disconnected first, so hiding the old dialog cannot run the finished handler
        // below and report a second change.
        m_sheet = nullptr;
        old->disconnect(this);
        old->hide();
        old->deleteLater();
    }
    if (!showing)
        return;
    auto* sheet = new UpdateSheet(this);
    m_sheet = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_sheet.data() != sheet)
            return;
        m_sheet = nullptr;
        // Covers a dialog closed by the user. Without the reset, setShowingSheet(true) would
        // return early and the button could not open the dialog again.
        m_showingSheet = false;
        emit showingSheetChanged();
    });
    sheet->open();
}
