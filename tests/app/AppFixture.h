#pragma once

#include "app/FirstRunSetup.h"
#include "app/Navigation.h"
#include "app/ModelWiring.h"
#include "app/ViewTable.h"
#include "doctor/Doctor.h"
#include "engine/EngineManager.h"
#include "platform/Defaults.h"
#include "platform/SignalAwaiter.h"
#include "platform/Timing.h"
#include "prefix/BottleManager.h"
#include "programs/ProgramLibrary.h"
#include "remote/Consent.h"
#include "remote/RemoteConfig.h"
#include "steam/GameLibrary.h"
#include "steam/SteamApp.h"
#include "support/Await.h"
#include "support/Files.h"
#include "support/PrivateHome.h"
#include "ui/screens/onboarding/ShownSetupRun.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QObject>
#include <QTest>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

// Shared ground of the shell's tests: an empty home, fresh stores read again as a new process
// would, the built tables, the real arguments and unscaled waits.
namespace AppFixture {

inline void reset()
{
    TestSupport::PrivateHome::reset();
    Consent::shared().reloadForTesting();
    RemoteConfig::shared().reloadForTesting();
    FirstRunSetup::shared().reloadForTesting();
    ShownSetupRun::shared().resetForTesting();
    BottleManager::shared().forgetPlayHostPreparedForTesting();
    Navigation::setArgumentsForTesting(std::nullopt);
    Navigation::shared().resetForTesting();
    ModelWiring::resetForTesting();
    ViewTable::resetForTesting();
    Timing::setScale(1.0);
}

// Lets what the last test's windows left running come to its end, so that none of it reaches into
// the next test: refresh loops that wake to find their window gone, program scans, fingerprint
// scans, readings of the game list.
inline void settle()
{
    // The doubles may hold on to the finished test's locals: they go first.
    ModelWiring::resetForTesting();
    ViewTable::resetForTesting();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QTRY_VERIFY(!ProgramLibrary::shared().isScanning());
    QTRY_VERIFY(GameLibrary::shared().scanning().isEmpty());
    // The diagnosis page examines by itself when it is first shown.
    QTRY_VERIFY_WITH_TIMEOUT(!Doctor::shared().isRunning() && !Doctor::shared().isFixingAll(), 60000);
    // Readings of the game list queue behind each other: one more ends after all the others.
    TestSupport::await(BottleManager::shared().refreshGames());
    QCoreApplication::processEvents();
    reset();
}

// Makes `document` the configuration, as a cached download that a new process restores.
inline void setConfig(const QJsonObject& document)
{
    Defaults::shared().setData(QStringLiteral("config.cache"), QJsonDocument(document).toJson());
    Defaults::shared().setDate(QStringLiteral("config.cacheDate"), QDateTime::currentDateTimeUtc());
    RemoteConfig::shared().reloadForTesting();
}

inline QJsonObject features(const QJsonObject& switches)
{
    return QJsonObject {{QStringLiteral("schema"), 1}, {QStringLiteral("funktionen"), switches}};
}

// Both engines' `bin/wine` files, as a finished set-up leaves them.
inline void installEngineFiles()
{
    for (const QString& wine : {EngineManager::stagingWine(), EngineManager::wineCXWine()}) {
        TestSupport::writeFile(wine, "#!/bin/sh\n");
        QFile::setPermissions(wine, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

// The program prefix's registry, as its boot leaves it.
inline void createProgramPrefix()
{
    TestSupport::writeFile(BottleManager::programHost() + QStringLiteral("/system.reg"), "WINE REGISTRY Version 2\n");
}

// A game the library scan finds: its manifest in the play prefix's Steam library and its folder
// with one executable.
inline void installGame(const QString& appID, const QString& name)
{
    const QString library = SteamApp::steamApps();
    TestSupport::writeFile(library + QStringLiteral("/appmanifest_") + appID + QStringLiteral(".acf"),
        "\"AppState\"\n{\n\t\"appid\"\t\t\"" + appID.toUtf8() + "\"\n\t\"name\"\t\t\"" + name.toUtf8()
            + "\"\n\t\"installdir\"\t\t\"" + name.toUtf8() + "\"\n}\n");
    TestSupport::writeFile(
        library + QStringLiteral("/common/") + name + QStringLiteral("/game.exe"), QByteArray(64, 'x'));
}

// The legal texts accepted, both engines and the program prefix in place: the window's stage is
// the main one.
inline void makeMainStageReady()
{
    Consent::shared().acceptLegal();
    installEngineFiles();
    createProgramPrefix();
    EngineManager::shared().refreshStatus();
}

// A dialog that stands in for a sheet built elsewhere: it shows its texts as lines of labels.
inline QDialog* sheet(QWidget* parent, const QString& name, const QStringList& lines = {})
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(name);
    auto* layout = new QVBoxLayout(dialog);
    for (const QString& line : lines)
        layout->addWidget(new QLabel(line, dialog));
    return dialog;
}

// An operation that waits until the test opens its gate, then ends as the test said.
class Gate : public QObject
{
    Q_OBJECT

public:
    void open() { emit opened(); }

    QCoro::Task<> pass()
    {
        SignalAwaiter wait(this, &Gate::opened);
        co_await wait;
    }

signals:
    void opened();
};

} // namespace AppFixture
