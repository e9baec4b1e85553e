#include "platform/AfterPictures.h"

#include "support/TestMain.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace {

// Notes the paints of a window among the other things that happen.
class PaintLog : public QObject
{
public:
    explicit PaintLog(QStringList& order)
        : m_order(order)
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            m_order << QStringLiteral("paint");
        return false;
    }

private:
    QStringList& m_order;
};

} // namespace

class TestAfterPictures : public QObject
{
    Q_OBJECT

private slots:
    void runsBehindTheWindowsPendingPicture_data();
    void runsBehindTheWindowsPendingPicture();
    void nothingRunsOnceTheContextIsGone();
};

void TestAfterPictures::runsBehindTheWindowsPendingPicture_data()
{
    QTest::addColumn<int>("repaints");
    QTest::newRow("one repaint asked for") << 1;
    QTest::newRow("several, of the window and a child") << 3;
}

void TestAfterPictures::runsBehindTheWindowsPendingPicture()
{
    QFETCH(int, repaints);
    QStringList order;
    PaintLog log(order);
    QWidget window;
    window.resize(200, 120);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* child = new QWidget(&window);
    child->setGeometry(10, 10, 50, 50);
    child->show();
    QTRY_VERIFY(child->isVisible());
    QCoreApplication::processEvents();
    window.installEventFilter(&log);
    for (int i = 0; i < repaints; ++i)
        (i % 2 ? child : &window)->update();
    // Asked for in the same turn as the repaint, and also work queued the ordinary way: the
    // ordinary call goes first, the picture next, the work last.
    AfterPictures::run(&window, [&] { order << QStringLiteral("work"); });
    QMetaObject::invokeMethod(&window, [&] { order << QStringLiteral("queued"); }, Qt::QueuedConnection);
    QTRY_VERIFY(order.contains(QStringLiteral("work")));
    QCOMPARE(order.indexOf(QStringLiteral("work")), order.size() - 1);
    QVERIFY(order.indexOf(QStringLiteral("paint")) >= 0);
    QVERIFY(order.indexOf(QStringLiteral("paint")) < order.indexOf(QStringLiteral("work")));
    QCOMPARE(order.count(QStringLiteral("work")), 1);
}

void TestAfterPictures::nothingRunsOnceTheContextIsGone()
{
    int runs = 0;
    auto context = std::make_unique<QObject>();
    AfterPictures::run(context.get(), [&] { ++runs; });
    context.reset();
    // Work asked for afterwards, behind the first: once it has run, the first had its turn.
    QObject later;
    bool laterRan = false;
    AfterPictures::run(&later, [&] { laterRan = true; });
    QTRY_VERIFY(laterRan);
    QCOMPARE(runs, 0);
}

QUILLFERN_TEST_MAIN(TestAfterPictures)
#include "TestAfterPictures.moc"
