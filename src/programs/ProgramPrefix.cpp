/*
 * Gathers what Wine runs in the program prefix need around them, mostly by forwarding to other
 * parts. The environment builds on BottleManager's, the Temp paths on WineProfile's user name, and
 * the probes go to FileWorkPool. The .NET set-up reports through StatusLine, which turns
 * BottleManager's plain string into an optional and back.
 */
#include "programs/ProgramPrefix.h"

#include "platform/FileWorkPool.h"
#include "platform/WineProfile.h"
#include "prefix/BottleManager.h"
#include "programs/DotNetSetup.h"

#include <QCoro/QCoroFuture>
#include <QDir>

namespace {

// The prefix manager's status line as the .NET set-up writes it. No state of its own, so the one
// instance serves every set-up, also one that outlives the call that began it.
class StatusLine : public DotNetSetup::Activity
{
public:
    std::optional<QString> activity() const override
    {
        const QString text = BottleManager::shared().activity();
        return text.isNull() ? std::nullopt : std::optional<QString>(text);
    }
    void setActivity(std::optional<QString> text) override
    {
        // An absent text is stored as a null string, which activity() reads back as absent; an
        // empty but non-null text stays a text.
        BottleManager::shared().setActivity(text.value_or(QString()));
    }
};

} // namespace

namespace ProgramPrefix {

ProcessRunner::Environment environment(const QString& prefix)
{
    ProcessRunner::Environment result = BottleManager::cxEnvironment(prefix, std::nullopt);
    // Inserted after cxEnvironment(), so these two values replace whatever it set under the same
    // names.
    result.insert(QStringLiteral("WINEDEBUG"), QString::fromLatin1(wineDebugChannels));
    result.insert(QStringLiteral("MVK_CONFIG_LOG_LEVEL"), QStringLiteral("1"));
    return result;
}

QString tempDirectory(const QString& prefix)
{
    return prefix + QStringLiteral("/drive_c/users/") + WineProfile::userName() + QStringLiteral("/Temp");
}

QString windowsTempDirectory()
{
    return QStringLiteral("C:\\users\\") + WineProfile::userName() + QStringLiteral("\\Temp");
}

void ensureTempDirectory(const QString& prefix)
{
    QDir().mkpath(tempDirectory(prefix));
}

QCoro::Task<InstallerProbe> inspect(QString path)
{
    // The task takes the path by value and the lambda copies it, so neither the suspended
    // coroutine nor the worker depends on the caller's string.
    QFuture<InstallerProbe> probing = FileWorkPool::run([path] { return InstallerProbe::inspect(path); });
    co_return co_await probing;
}

QCoro::Task<bool> isDotNetProgram(QString path)
{
    QFuture<bool> reading = FileWorkPool::run([path] { return InstallerProbe::isDotNetProgram(path); });
    co_return co_await reading;
}

QCoro::Task<> ensureDotNetFramework(QString prefix)
{
    static StatusLine statusLine;
    const ProcessRunner::Environment environment = BottleManager::baseEnvironment(prefix);
    co_await DotNetSetup::ensureDotNetFramework(prefix, environment, statusLine);
}

} // namespace ProgramPrefix
