#include "ui/design/AuroraBackground.h"

#include "platform/ReduceMotion.h"
#include "ui/design/Palette.h"

#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <QTimeZone>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>

#include <array>
#include <utility>
#include <cmath>

namespace {

struct Cloud {
    QPointF origin; // resting centre in fractions of width and height
    double radius; // in fractions of the shorter side
    DesignColor color;
    double opacity; // in the dark appearance
    double speed;
    double offset;
};

const std::array<Cloud, 3>& clouds()
{
    static const std::array<Cloud, 3> table {{
        {{0.14, 0.04}, 0.44, Palette::accent, 0.40, 1.00, 0.0},
        {{0.86, 0.16}, 0.36, Palette::spectrum2, 0.28, 0.73, 2.1},
        {{0.50, 0.96}, 0.40, Palette::spectrum3, 0.22, 0.41, 4.3},
    }};
    return table;
}

constexpr double kBlurShare = 0.34;
// The blur radius is twice the Gaussian's standard deviation, as for shadows.
constexpr double kSigmaShare = kBlurShare / 2;
// The haze is soft, so it is drawn at a quarter of the resolution and scaled up.
constexpr double kDownscale = 0.25;
// The shortest pause between two pictures: at most twenty a second.
constexpr int kShortestPauseMs = 50;

// The blurred disc: the share of a Gaussian (standard deviation 1) centred `d` from the centre of
// a disc of radius `r` that falls inside the disc, i.e. the brightness of the blurred blob at
// distance `d`.
double blurredDisc(double d, double r)
{
    constexpr int steps = 160;
    const double h = 2 * r / steps;
    double sum = 0;
    for (int i = 0; i <= steps; ++i) {
        const double x = -r + i * h;
        const double halfChord = std::sqrt(std::max(0.0, r * r - x * x));
        const double weight = (i == 0 || i == steps) ? 0.5 : 1.0;
        sum += weight * std::exp(-(x - d) * (x - d) / 2) * std::erf(halfChord / std::sqrt(2.0));
    }
    return sum * h / std::sqrt(2 * M_PI);
}

// Gradient stops of one blurred blob, from its centre to where it has faded out, as fractions of
// that reach. They depend only on the blob's radius over the blur, so they are made once.
struct Profile {
    double reach; // in blob radii
    QVector<QPair<double, double>> stops;
};

const Profile& profileFor(size_t cloud)
{
    static std::array<Profile, 3> profiles = [] {
        std::array<Profile, 3> made;
        for (size_t i = 0; i < 3; ++i) {
            const double r = clouds()[i].radius / kSigmaShare; // radius in standard deviations
            const double end = r + 3.0;
            made[i].reach = end / r;
            constexpr int samples = 24;
            for (int s = 0; s <= samples; ++s) {
                const double f = double(s) / samples;
                made[i].stops.append({f, blurredDisc(f * end, r)});
            }
        }
        return made;
    }();
    return profiles[cloud];
}

} // namespace

AuroraBackground::AuroraBackground(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QString());
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Nothing to draw until the haze has drifted by a step, nor for a window out of sight.
        if (isLive() && (m_haze.isNull() || currentTerm() != m_hazeKey.term))
            update();
        updateTicking();
    });
    connect(&ReduceMotion::shared(), &ReduceMotion::changed, this, [this] {
        updateTicking();
        update();
    });
}

void AuroraBackground::setClock(Clock clock)
{
    m_clock = std::move(clock);
    m_haze = QImage();
    update();
}

bool AuroraBackground::isTicking() const
{
    return m_timer->isActive();
}

double AuroraBackground::timeTerm(const QDateTime& moment)
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return double(reference.msecsTo(moment)) / 1000.0 / 34.0;
}

double AuroraBackground::blurRadius(const QSizeF& size)
{
    return kBlurShare * std::min(size.width(), size.height());
}

double AuroraBackground::termStep(const QSizeF& size)
{
    // A blob's centre swings by 0.11 of the width and 0.09 of the height with 1.3 times the
    // frequency, so per unit of its angle it moves at most this far.
    const double swing = std::hypot(0.11 * size.width(), 0.09 * 1.3 * size.height());
    double fastest = 0;
    for (const Cloud& cloud : clouds())
        fastest = std::max(fastest, cloud.speed * swing);
    return fastest > 0 ? driftPerStep / fastest : 1.0;
}

QVector<AuroraBackground::Blob> AuroraBackground::blobs(const QSizeF& size, double t, Scheme scheme)
{
    const double w = size.width(), h = size.height(), m = std::min(w, h);
    const double strength = scheme == Scheme::dark ? 1.0 : 0.42;
    QVector<Blob> result;
    for (const Cloud& cloud : clouds()) {
        const double a = t * cloud.speed + cloud.offset;
        QColor color = cloud.color.resolve(scheme);
        color.setAlphaF(float(cloud.opacity * strength));
        result.append({{w * (cloud.origin.x() + 0.11 * std::cos(a)), h * (cloud.origin.y() + 0.09 * std::sin(1.3 * a))},
            m * cloud.radius, color});
    }
    return result;
}

namespace {

// Draws the haze of an area of `size` (logical pixels) into `haze`, at a quarter of the
// resolution, transparent between the blobs. A haze of the right size is drawn over, so the steps
// of the drift at one size need no new memory.
void paintHaze(QImage& haze, const QSizeF& size, Scheme scheme, double t)
{
    const QSize low(std::max(1, int(std::ceil(size.width() * kDownscale))),
        std::max(1, int(std::ceil(size.height() * kDownscale))));
    if (haze.size() != low || haze.format() != QImage::Format_ARGB32_Premultiplied)
        haze = QImage(low, QImage::Format_ARGB32_Premultiplied);
    haze.fill(Qt::transparent);
    QPainter p(&haze);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(kDownscale, kDownscale);
    // Dark: the blobs add up where they overlap, like light; light: they simply lie over each other.
    p.setCompositionMode(
        scheme == Scheme::dark ? QPainter::CompositionMode_Plus : QPainter::CompositionMode_SourceOver);
    const QVector<AuroraBackground::Blob> list = AuroraBackground::blobs(size, t, scheme);
    for (qsizetype i = 0; i < list.size(); ++i) {
        const AuroraBackground::Blob& blob = list.at(i);
        const Profile& profile = profileFor(size_t(i));
        const double reach = blob.radius * profile.reach;
        QRadialGradient gradient(blob.centre, reach);
        for (const auto& [at, share] : profile.stops) {
            QColor c = blob.color;
            c.setAlphaF(float(blob.color.alphaF() * share));
            gradient.setColorAt(at, c);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(gradient);
        p.drawEllipse(blob.centre, reach, reach);
    }
}

// The picture: the window colour, the haze scaled up over it. The painter's clip bounds the work,
// so a paint of part of the widget costs that part only.
void layPicture(QPainter& painter, const QRectF& rect, Scheme scheme, const QImage& haze)
{
    painter.fillRect(rect, SystemColors::windowBackground.resolve(scheme));
    if (rect.isEmpty() || haze.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect, haze);
    painter.restore();
}

} // namespace

void AuroraBackground::paintPicture(QPainter& painter, const QRectF& rect, Scheme scheme, double t)
{
    QImage haze;
    if (!rect.isEmpty())
        paintHaze(haze, rect.size(), scheme, t);
    layPicture(painter, rect, scheme, haze);
}

double AuroraBackground::currentTerm() const
{
    if (ReduceMotion::isOn())
        return 0.0;
    const double step = termStep(size());
    return std::floor(timeTerm(m_clock ? m_clock() : QDateTime::currentDateTimeUtc()) / step) * step;
}

AuroraBackground::PictureKey AuroraBackground::currentKey() const
{
    const qreal ratio = devicePixelRatioF();
    return {(QSizeF(size()) * ratio).toSize(), ratio, DesignSystem::scheme(this), currentTerm()};
}

namespace {

// Pictures a worker is drawing right now.
std::atomic<int> g_picturesBeingDrawn {0};

// Pictures have threads of their own: on the shared pool a first paint could wait behind a long
// hash or search that has nothing to do with it.
QThreadPool& pictureThreads()
{
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(2);
        // Idle threads end soon, rather than at the very end of the program.
        pool.setExpiryTimeout(2000);
        return true;
    }();
    Q_UNUSED(configured);
    return pool;
}

} // namespace

AuroraBackground::BackgroundPicture AuroraBackground::drawInBackground(const PictureKey& key, QSize logicalSize)
{
    BackgroundPicture picture;
    picture.key = key;
    picture.claimed = std::make_shared<std::atomic<bool>>(false);
    // Everything the haze depends on travels by value: the widget may be gone when it is done.
    picture.image = QtConcurrent::run(&pictureThreads(), [key, logicalSize, claimed = picture.claimed] {
        if (claimed->exchange(true))
            return QImage(); // the paint came first and draws it itself
        ++g_picturesBeingDrawn;
        QImage haze;
        paintHaze(haze, QSizeF(logicalSize), key.scheme, key.term);
        --g_picturesBeingDrawn;
        return haze;
    });
    return picture;
}

void AuroraBackground::paintEvent(QPaintEvent*)
{
    const PictureKey key = currentKey();
    if (key.pixels.isEmpty())
        return;
    if (std::optional<QImage> first = settleFirstPicture(); first && m_firstPictureKey == key) {
        m_haze = *first;
        m_hazeKey = key;
    }
    if (m_haze.isNull() || m_hazeKey != key) {
        paintHaze(m_haze, size(), key.scheme, key.term);
        m_hazeKey = key;
    }
    QPainter painter(this);
    layPicture(painter, rect(), key.scheme, m_haze);
}

void AuroraBackground::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_haze.isNull() && !m_firstPicture && !size().isEmpty()) {
        // Shown for the first time, or again after hiding: the haze is drawn beside the rest of
        // the window's work.
        m_firstPicture = drawInBackground(currentKey(), size());
    }
    // Exposure of the window decides whether the drift is worth following.
    QWindow* handle = window()->windowHandle();
    if (handle != m_watched) {
        if (m_watched)
            m_watched->removeEventFilter(this);
        m_watched = handle;
        if (handle)
            handle->installEventFilter(this);
    }
    if (window() != m_watchedTop) {
        if (m_watchedTop)
            m_watchedTop->removeEventFilter(this);
        m_watchedTop = window();
        if (m_watchedTop != this)
            m_watchedTop->installEventFilter(this);
    }
    updateTicking();
}

void AuroraBackground::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A background that is a window of its own hears of its minimising here.
    if (event->type() == QEvent::WindowStateChange)
        QTimer::singleShot(0, this, [this] { updateTicking(); });
}

void AuroraBackground::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The step follows the size.
    updateTicking();
}

bool AuroraBackground::eventFilter(QObject* watched, QEvent* event)
{
    // Exposed again, or restored from the dock.
    const bool exposure = watched == m_watched && event->type() == QEvent::Expose;
    const bool restored = watched == m_watchedTop && event->type() == QEvent::WindowStateChange;
    if (exposure || restored) {
        // Back on screen the picture catches up with the clock at once.
        QTimer::singleShot(0, this, [this] {
            if (isLive() && !m_haze.isNull() && currentTerm() != m_hazeKey.term)
                update();
            updateTicking();
        });
    }
    return QWidget::eventFilter(watched, event);
}

void AuroraBackground::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
    // A hidden window keeps no haze; it is out of date by the time the window is shown again.
    m_haze = QImage();
    settleFirstPicture();
}

int AuroraBackground::picturesBeingDrawnForTesting()
{
    return g_picturesBeingDrawn;
}

AuroraBackground::~AuroraBackground()
{
    // No worker may paint on after its widget, and with it perhaps the application, is gone.
    settleFirstPicture();
}

std::optional<QImage> AuroraBackground::settleFirstPicture()
{
    if (!m_firstPicture)
        return std::nullopt;
    BackgroundPicture first = *std::exchange(m_firstPicture, std::nullopt);
    m_firstPictureKey = first.key;
    // A worker that has not begun is told to leave it. One that has begun is waited for: the rest
    // of one haze at most.
    if (!first.claimed->exchange(true))
        return std::nullopt;
    return first.image.result();
}

bool AuroraBackground::isLive() const
{
    if (!isVisible())
        return false;
    const QWidget* top = window();
    const QWindow* handle = top->windowHandle();
    return handle && handle->isExposed() && !(top->windowState() & Qt::WindowMinimized);
}

void AuroraBackground::updateTicking()
{
    if (!isLive() || ReduceMotion::isOn() || size().isEmpty()) {
        m_timer->stop();
        return;
    }
    // Sleep until the time term reaches its next step.
    const double step = termStep(size());
    const double now = timeTerm(m_clock ? m_clock() : QDateTime::currentDateTimeUtc());
    const double next = (std::floor(now / step) + 1) * step;
    const double ms = (next - now) * 34.0 * 1000.0;
    m_timer->start(std::clamp(int(std::ceil(ms)) + 1, kShortestPauseMs, 60 * 60 * 1000));
}

AppBackground* AppBackground::fill(QWidget* surface)
{
    auto* outer = new QVBoxLayout(surface);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* background = new AppBackground(surface);
    outer->addWidget(background);
    return background;
}
