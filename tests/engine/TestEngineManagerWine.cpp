#include "engine/EngineManager.h"

#include "support/PrivateHome.h"
#include "support/Processes.h"
#include "support/TestMain.h"

#include <QFileInfo>
#include <QTest>

namespace {

// Debian's Wine, the program both engine launchers start.
const QString kDebianWine = QStringLiteral("/usr/lib/wine/wine64");

// Puts both engines' `bin/wine` in place as launchers of Debian's Wine, the way the engine
// archives carry them.
void installEngineLaunchers()
{
    for (const QString& wine : {EngineManager::stagingWine(), EngineManager::wineCXWine()}) {
        QDir().mkpath(QFileInfo(wine).absolutePath());
        TestSupport::writeScript(wine, QStringLiteral("exec %1 \"$@\"\n").arg(kDebianWine));
    }
}

} // namespace

// The functional engine test against a real Wine.
class TestEngineManagerWine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(kDebianWine).isExecutable(), "Debian's wine64 is missing; scripts/install-deps installs it");
    }

    void realEnginesRun()
    {
        TestSupport::PrivateHome::reset();
        installEngineLaunchers();

        EngineManager::shared().refreshStatus();
        QVERIFY(EngineManager::shared().isEngineReady());
        QVERIFY(QCoro::waitFor(EngineManager::runs(EngineManager::stagingWine())));
        QVERIFY(QCoro::waitFor(EngineManager::runs(EngineManager::wineCXWine())));
    }
};

QUILLFERN_TEST_MAIN(TestEngineManagerWine)
#include "TestEngineManagerWine.moc"
