// The window at rest: the share of one core that the real window takes while nobody touches it,
// against an empty Qt Widgets window of the same size in the same process.
//
// The home holds N installed games (default 500), the legal texts are accepted, artwork is allowed
// and reduce motion is off. The network is either refused at once ("offline", the default: every
// picture fails to load) or silent ("silent": every request runs into its time limit, so the
// pictures stay loading for about 24 s and the placeholders shimmer meanwhile; the pictures are
// asked for anew just before the span, which is 15 s by default). The window opens on the games
// page, the benchmark waits until every game is fingerprinted and the start-up work has settled,
// and then counts the process's CPU time (all threads) over a fixed span.
//
//   cmake --build build --target BenchIdle
//   build/bench/BenchIdle [--games 500] [--seconds 120] [--network offline|silent] [--without-refresh]
//
// --without-refresh stretches the main window's 8-second re-reading of the library out of the
// span, to tell the window's own share from that of the refresh.
//
// Runs under the offscreen platform unless QT_QPA_PLATFORM says otherwise (xcb under Xvfb works
// too). The goal is at most 1 % of one core over two minutes with 500 games, offline.

#include "BenchWindowWorld.h"

#include "app/AppWindow.h"
#include "app/Navigation.h"
#include "platform/ReduceMotion.h"
#include "platform/Timing.h"
#include "prefix/BottleManager.h"
#include "remote/AppInfo.h"
#include "steam/ArtworkStore.h"
#include "steam/GameLibrary.h"
#include "support/PrivateHome.h"
#include "ui/design/DesignSystem.h"
#include "ui/screens/library/GameArtworkView.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>

#include <cstdio>
#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void runFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// Percent of one core the process used over `seconds` of its event loop.
double share(double seconds)
{
    QElapsedTimer wall;
    const double before = cpuSeconds();
    wall.start();
    runFor(seconds);
    return 100.0 * (cpuSeconds() - before) / (double(wall.nsecsElapsed()) / 1e9);
}

// Counts the paint events of the span by widget class: where the remaining share goes.
class PaintCounter : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_on || event->type() != QEvent::Paint || m_inside)
            return false;
        // The widget's own drawing, timed here: children get paint events of their own.
        const QString name = QString::fromLatin1(watched->metaObject()->className());
        ++m_counts[name];
        QElapsedTimer timer;
        timer.start();
        m_inside = true;
        const bool handled = watched->event(event);
        m_inside = false;
        m_nanoseconds[name] += timer.nsecsElapsed();
        return handled;
    }
    void setOn(bool on) { m_on = on; }
    QString busiest(double seconds, int count) const
    {
        QList<QPair<int, QString>> sorted;
        for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it)
            sorted.append({it.value(), it.key()});
        std::sort(sorted.begin(), sorted.end(), std::greater<>());
        QStringList parts;
        for (qsizetype i = 0; i < std::min<qsizetype>(count, sorted.size()); ++i)
            parts << QStringLiteral("%1 %2/s %3 ms/s")
                         .arg(sorted[i].second)
                         .arg(sorted[i].first / seconds, 0, 'f', 1)
                         .arg(double(m_nanoseconds.value(sorted[i].second)) / 1e6 / seconds, 0, 'f', 2);
        return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(", "));
    }

private:
    bool m_on = false;
    bool m_inside = false;
    QHash<QString, int> m_counts;
    QHash<QString, qint64> m_nanoseconds;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestSupport::PrivateHome home;
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int games = BenchSupport::optionValue(args, QStringLiteral("--games"), 500);
    const QString network = BenchSupport::optionText(args, QStringLiteral("--network"), QStringLiteral("offline"));
    const int seconds
        = BenchSupport::optionValue(args, QStringLiteral("--seconds"), network == QLatin1String("silent") ? 15 : 120);
    DesignSystem::install();
    // Reduce motion stays off, as the goal asks; --reduce-motion shows what the motion costs.
    ReduceMotion::setForTesting(args.contains(QStringLiteral("--reduce-motion")));
    const QSize size = AppWindow::defaultSize;

    // The yardstick: an empty window of the same size, shown and left alone.
    double reference = 0;
    {
        QWidget empty;
        empty.resize(size);
        empty.show();
        runFor(1);
        reference = share(seconds);
    }

    BenchWindowWorld::prepare(games);
    BenchWindowWorld::SilentNetwork silent;
    quint16 port = 0;
    if (network == QLatin1String("silent")) {
        if (!silent.listen())
            qFatal("cannot listen");
        port = silent.port();
    } else {
        port = BenchWindowWorld::closedPort();
    }
    const QString root = QStringLiteral("https://127.0.0.1:%1/").arg(port);
    AppInfo::setServerRootForTesting(root);
    ArtworkStore::setDefaultBaseForTesting(root + QStringLiteral("steam/apps"));
    Navigation::setArgumentsForTesting(QStringList {QStringLiteral("quillfern"), QStringLiteral("--screen=library")});

    AppWindow window;
    window.resize(size);
    window.show();

    // At rest means after the start: the library read, every game fingerprinted.
    QElapsedTimer settling;
    settling.start();
    const QDeadlineTimer limit(600 * 1000);
    while (!limit.hasExpired()) {
        const QList<SteamGame> listed = BottleManager::shared().games();
        bool done = listed.size() == games && GameLibrary::shared().scanning().isEmpty();
        for (const SteamGame& game : listed) {
            if (!done)
                break;
            done = GameLibrary::shared().fingerprint(game).has_value();
        }
        if (done)
            break;
        runFor(0.2);
    }
    if (limit.hasExpired())
        qFatal("the start did not settle");
    runFor(3);
    const double settled = double(settling.elapsed()) / 1000;
    if (network == QLatin1String("silent")) {
        // The pictures asked for at the start have run into their time limits by now: forget them
        // and let the window ask again, so that the span sees the placeholders while they load.
        ArtworkStore::shared().clearCache();
        window.hide();
        window.show();
        runFor(0.5);
    }

    const bool withoutRefresh = args.contains(QStringLiteral("--without-refresh"));
    if (withoutRefresh) {
        // The pause under way ends once more; the next lasts hours.
        Timing::setScale(10000);
        runFor(9);
    }
    std::fprintf(stderr, "measuring for %d s (pid %lld)\n", seconds, QCoreApplication::applicationPid());
    PaintCounter paints;
    app.installEventFilter(&paints);
    paints.setOn(true);
    const double ours = share(seconds);
    paints.setOn(false);
    int tiles = 0, shimmering = 0;
    for (GameArtworkView* view : window.findChildren<GameArtworkView*>()) {
        ++tiles;
        shimmering += view->isShimmering() ? 1 : 0;
    }

    std::printf("BenchIdle: %d games, network %s, %d s span, %s platform (start settled after %.1f s)%s\n", games,
        qPrintable(network), seconds, qPrintable(QGuiApplication::platformName()), settled,
        (QString(withoutRefresh ? ", without the library refresh" : "")
            + (args.contains(QStringLiteral("--reduce-motion")) ? ", reduce motion on" : ""))
            .toUtf8()
            .constData());
    std::printf("  artwork views built: %d, shimmering at the end of the span: %d\n", tiles, shimmering);
    std::printf("  paints during the span: %s\n", qPrintable(paints.busiest(seconds, 30)));
    QStringList running;
    for (QAbstractAnimation* animation : window.findChildren<QAbstractAnimation*>()) {
        if (animation->state() == QAbstractAnimation::Running) {
            const QObject* owner = animation->parent();
            while (owner && !owner->isWidgetType())
                owner = owner->parent();
            running << QString::fromLatin1(owner ? owner->metaObject()->className() : "?");
        }
    }
    std::printf("  animations running at the end: %s\n",
        running.isEmpty() ? "none" : qPrintable(running.join(QStringLiteral(", "))));
    std::printf("  quillfern window:  %.3f %% of one core\n", ours);
    std::printf("  empty Qt window:   %.3f %% of one core\n", reference);
    std::printf("  ratio:             %.1fx (goal: at most 1 %% of one core over 120 s with 500 games, offline)\n",
        reference > 0 ? ours / reference : 0.0);
    return 0;
}
