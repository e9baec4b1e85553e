/*
 * Draws a moving light band over a widget and drives all such bands from one timer. shimmering()
 * puts the overlay on its target, and the overlay's constructor registers it with the clock. Each
 * tick passes the elapsed time to the live bands, which turn it into a position and request a
 * repaint of the strips they touch. A tick that finds no live band stops the timer, so whatever
 * can make a band live again must lead to wake(): registration, a show event, or an exposure or
 * state change of a watched window.
 */
#include "ui/design/Shimmer.h"

#include "platform/ReduceMotion.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWindow>

#include <cmath>

namespace {

constexpr double kSecondsPerPass = 1.5;
constexpr double kBandShare = 0.55;
// The band's left edge lies at x * 1.6 widths while x runs from -1 to 1. With a band 0.55 widths
// wide, something is in view only for x between about -0.34 and 0.625; the rest of a pass is a
// pause.
constexpr double kTravel = 1.6;

} // namespace

// The one clock of every band. It ticks only while some band is live; a band that comes on
// screen, or a window that is exposed again, wakes it.
class ShimmerClock : public QObject
{
public:
    static ShimmerClock& shared()
    {
        // Never deleted, so a band destroyed late in shutdown can still unregister.
        static ShimmerClock* instance = new ShimmerClock;
        return *instance;
    }

    void add(Shimmer* shimmer)
    {
        m_bands.insert(shimmer);
        wake();
    }
    void remove(Shimmer* shimmer) { m_bands.remove(shimmer); }
    bool isRunning() const { return m_timer.isActive(); }

    // Starts the clock when a band is live; watches the band's window for exposure changes.
    void wake()
    {
        // Goes over all bands on each call, because a platform window may not have existed the
        // last time; watch() skips the windows it already knows.
        for (Shimmer* shimmer : std::as_const(m_bands)) {
            if (QWidget* top = shimmer->window()) {
                watch(top);
                if (top->windowHandle())
                    watch(top->windowHandle());
            }
        }
        // The time base is started once and never reset, since each band's m_start refers to it.
        // It runs on while the timer is stopped, so a band that stayed shown picks up at the phase
        // it would have reached.
        if (!m_timer.isActive() && anyLive()) {
            if (!m_time.isValid())
                m_time.start();
            m_timer.start();
        }
    }

protected:
    // The filter runs before the window handles the event, so wake() is put off to the next turn
    // of the event loop.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A window exposed again or restored from the dock: its bands move on.
        if (event->type() == QEvent::Expose || event->type() == QEvent::WindowStateChange)
            QTimer::singleShot(0, this, [this] { wake(); });
        return QObject::eventFilter(watched, event);
    }

private:
    ShimmerClock()
    {
        m_timer.setInterval(1000 / Shimmer::framesPerSecond);
        // Coarse ticks are enough: positions come from the elapsed time and not from a count of
        // ticks, so a late tick does not slow the sweep.
        m_timer.setTimerType(Qt::CoarseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }

    bool anyLive() const
    {
        for (const Shimmer* shimmer : m_bands) {
            if (shimmer->isLive())
                return true;
        }
        return false;
    }

    void tick()
    {
        const double seconds = double(m_time.nsecsElapsed()) / 1e9;
        bool live = false;
        // A band may go away while another repaints: walk a copy.
        const QSet<Shimmer*> bands = m_bands;
        for (Shimmer* shimmer : bands) {
            // The membership test must come first: the copy may hold a pointer to a band deleted
            // earlier in this round.
            if (m_bands.contains(shimmer) && shimmer->isLive()) {
                live = true;
                shimmer->advance(seconds);
            }
        }
        if (!live)
            m_timer.stop();
    }

    // Watches a top-level widget (its window state) or its platform window (its exposure).
    void watch(QObject* window)
    {
        if (m_windows.contains(window))
            return;
        m_windows.insert(window);
        window->installEventFilter(this);
        // Forgetting a destroyed window also lets a later one at the same address be watched.
        connect(window, &QObject::destroyed, this, [this, window] { m_windows.remove(window); });
    }

    QTimer m_timer;
    QElapsedTimer m_time;
    QSet<Shimmer*> m_bands;
    QSet<QObject*> m_windows;
};

Shimmer::Shimmer(QWidget* target)
    : QWidget(target)
{
    setObjectName(QStringLiteral("shimmer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(target->rect());
    target->installEventFilter(this);
    raise();
    ShimmerClock::shared().add(this);
    if (target->isVisible())
        show();
}

Shimmer::~Shimmer()
{
    // The clock keeps plain pointers, so a band must leave the set before it is gone.
    ShimmerClock::shared().remove(this);
}

bool Shimmer::clockRuns()
{
    return ShimmerClock::shared().isRunning();
}

bool Shimmer::isLive() const
{
    if (!isVisible())
        return false;
    const QWidget* top = window();
    const QWindow* handle = top ? top->windowHandle() : nullptr;
    return handle && handle->isExposed() && !(top->windowState() & Qt::WindowMinimized);
}

bool Shimmer::isSweeping() const
{
    return isLive() && ShimmerClock::shared().isRunning();
}

// Rounded outwards and widened by a pixel on both sides so that no edge of the band is left
// behind. At x = 0.25 in a width of 200 the band starts at 80 and ends at about 190.
QRect Shimmer::band(double x) const
{
    const double w = width();
    const double left = x * w * kTravel;
    return QRectF(left, 0, w * kBandShare, height()).toAlignedRect().adjusted(-1, 0, 1, 0);
}

void Shimmer::advance(double seconds)
{
    if (m_start < 0)
        m_start = seconds;
    // 0.6 s after the start, pass is 0.4 and x becomes -0.2. The old strip has to be taken before
    // m_x changes.
    const double pass = std::fmod(seconds - m_start, kSecondsPerPass) / kSecondsPerPass;
    const QRect before = band(m_x);
    m_x = -1.0 + 2.0 * pass;
    // Only the strips the band leaves and enters change.
    update(QRegion(before.intersected(rect())) + QRegion(band(m_x).intersected(rect())));
}

void Shimmer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ShimmerClock::shared().wake();
}

void Shimmer::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The next time it shows, the band starts its pass from the beginning.
    m_start = -1.0;
    m_x = -1.0;
}

bool Shimmer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        // Back on top of any sibling added or raised since.
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void Shimmer::paintEvent(QPaintEvent*)
{
    const double w = width();
    const double bandWidth = w * kBandShare;
    const double left = m_x * w * kTravel;
    if (left + bandWidth <= 0 || left >= w)
        return;
    QLinearGradient gradient(QPointF(left, 0), QPointF(left + bandWidth, 0));
    gradient.setColorAt(0.0, QColor(255, 255, 255, 0));
    gradient.setColorAt(0.5, QColor::fromRgbF(1, 1, 1, 0.09f));
    gradient.setColorAt(1.0, QColor(255, 255, 255, 0));
    QPainter painter(this);
    painter.fillRect(QRectF(left, 0, bandWidth, height()), gradient);
}

Shimmer* shimmering(QWidget* target, bool active)
{
    // Looks at direct children only, so the shimmer of a nested widget survives. A pointer
    // returned earlier for this target is invalid from here on.
    if (auto* earlier = target->findChild<Shimmer*>(QStringLiteral("shimmer"), Qt::FindDirectChildrenOnly))
        delete earlier;
    if (!active || ReduceMotion::isOn())
        return nullptr;
    return new Shimmer(target);
}
