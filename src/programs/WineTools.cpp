/*
 * Opens Wine's uninstaller and file manager through one shared routine, openTool(). Each public
 * function supplies only the tool's argument list and log name; openTool() prepares the prefix,
 * then starts Wine with them.
 */
#include "programs/WineTools.h"

#include "engine/EngineManager.h"
#include "prefix/BottleManager.h"
#include "programs/ProgramProcess.h"

#include <QStringList>

namespace {

// The tools get the prefix's environment as it is: WINEDEBUG keeps its quiet base value.
QCoro::Task<> openTool(QStringList arguments, QString logName)
{
    // The parameters are taken by value, so they live in the coroutine's frame and are still valid
    // when it resumes here.
    co_await BottleManager::shared().ensureProgramHost();
    const QString prefix = BottleManager::programHost();
    ProgramProcess::startUnwatched(EngineManager::wineCXWine(), arguments,
        BottleManager::cxEnvironment(prefix, std::nullopt), logName, std::nullopt);
}

} // namespace

namespace WineTools {

QCoro::Task<> openUninstaller()
{
    QStringList arguments {QStringLiteral("uninstaller")};
    QString log = QStringLiteral("uninstaller");
    co_await openTool(std::move(arguments), std::move(log));
}

QCoro::Task<> openWindowsExplorer()
{
    QStringList arguments {
        QStringLiteral("explorer"), QStringLiteral("/desktop=Quillfern,1280x800"), QStringLiteral("C:\\")};
    QString log = QStringLiteral("explorer");
    co_await openTool(std::move(arguments), std::move(log));
}

} // namespace WineTools
