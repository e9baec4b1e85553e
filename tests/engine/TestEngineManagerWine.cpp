/*
 * Installs engines under a reset private home, refreshes the shared manager's status, then awaits
 * a run of the staging Wine and the WineCX Wine in turn.
 */
#include "engine/EngineManager.h"

#include "support/Await.h"
#include "support/Engines.h"
#include "support/PrivateHome.h"
#include "support/TestMain.h"

#include <QFileInfo>
#include <QTest>

// The functional engine test against the real engines the build makes from Debian's Wine.
class TestEngineManagerWine : public QObject
{
    Q_OBJECT

private slots:
    void realEnginesRun()
    {
        TestSupport::PrivateHome::reset();
        // QVERIFY returns from the slot on failure, so a failed install ends the test before
        // either engine is started.
        QVERIFY(TestSupport::installEngines(EngineManager::requireQuillfernDirectory()));

        // Must follow the install, since the readiness check below relies on this refresh.
        EngineManager::shared().refreshStatus();
        QVERIFY(EngineManager::shared().isEngineReady());
        QVERIFY(TestSupport::await(EngineManager::runs(EngineManager::stagingWine())));
        QVERIFY(TestSupport::await(EngineManager::runs(EngineManager::wineCXWine())));
    }
};

QUILLFERN_TEST_MAIN(TestEngineManagerWine)
#include "TestEngineManagerWine.moc"
