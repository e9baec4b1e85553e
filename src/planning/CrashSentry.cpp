/*
 * Counts failed starts per game and takes a plan's risky switches out of use one at a time.
 * activeSwitches names what a plan turns on, recordAttempt stores that as pending, and
 * recordSuccess or recordFailure then settles it; a failure can move one pending switch to the
 * blocked list. Nothing is cached here: every operation reads and writes the defaults store, and
 * changes to the blocked list are announced through the shared object.
 */
#include "planning/CrashSentry.h"

#include "planning/TranslationPlan.h"
#include "platform/Defaults.h"
#include "prefix/SteamGame.h"

#include <QDateTime>

namespace {

// Builds names such as "sentry.42.failures" for appID "42" and name "failures".
QString key(const QString& appID, const QString& name)
{
    return QStringLiteral("sentry.") + appID + QLatin1Char('.') + name;
}

// The texts of a stored list, in stored order, each once; other stored values are skipped.
QStringList readList(const QString& defaultsKey)
{
    QStringList texts;
    for (const QVariant& item : Defaults::shared().array(defaultsKey).value_or(QVariantList {})) {
        if (item.typeId() == QMetaType::QString && !texts.contains(item.toString()))
            texts.append(item.toString());
    }
    return texts;
}

// Sets carry no order; they are stored in the order of the switch table (other keys after it,
// sorted) so that the file and the lists shown from it stay the same from write to write.
void writeSet(const QString& defaultsKey, const QSet<QString>& set)
{
    // A set of "api.d3d12" and "spoof" is written as "spoof", "api.d3d12", because the table lists
    // them that way round.
    QStringList ordered;
    for (const CrashSentry::Switch& item : CrashSentry::switches()) {
        if (set.contains(item.key))
            ordered.append(item.key);
    }
    QStringList others;
    for (const QString& text : set) {
        if (!ordered.contains(text))
            others.append(text);
    }
    others.sort();
    ordered += others;
    QVariantList array;
    for (const QString& text : ordered)
        array.append(text);
    Defaults::shared().setArray(defaultsKey, array);
}

QSet<QString> toSet(const QStringList& list)
{
    return QSet<QString>(list.cbegin(), list.cend());
}

// A game without a stored count reads as 0, so its first failure makes the count 1.
qint64 failures(const QString& appID)
{
    return Defaults::shared().integer(key(appID, QStringLiteral("failures"))).value_or(0);
}

void setFailures(const QString& appID, qint64 count)
{
    Defaults::shared().setInteger(key(appID, QStringLiteral("failures")), count);
}

} // namespace

CrashSentry& CrashSentry::shared()
{
    static CrashSentry instance;
    return instance;
}

// The keys are also what the store holds for pending and blocked switches. Renaming one here would
// leave old blocks under a key that no row matches.
const QList<CrashSentry::Switch>& CrashSentry::switches()
{
    static const QList<Switch> table = {
        {QStringLiteral("spoof"), QStringLiteral("GeForce-Kennung (DLSS/Frame Generation)")},
        {QStringLiteral("metal4"), QStringLiteral("Metal-4-Backend")},
        {QStringLiteral("barriers"), QStringLiteral("DirectX-11-Barrieren auslassen")},
        {QStringLiteral("mvk.prefill"), QStringLiteral("Vulkan-Befehlspuffer vorfüllen")},
        {QStringLiteral("api.d3d12"), QStringLiteral("DirectX 12")},
    };
    return table;
}

QString CrashSentry::title(const QString& key)
{
    for (const Switch& item : switches()) {
        if (item.key == key)
            return item.title;
    }
    return key;
}

QSet<QString> CrashSentry::activeSwitches(const TranslationPlan& plan)
{
    QSet<QString> active;
    if (plan.environment.contains(QStringLiteral("D3DM_MTL4")))
        active.insert(QStringLiteral("metal4"));
    if (plan.environment.contains(QStringLiteral("D3DM_IGNORE_D3D11_RENDER_BARRIERS")))
        active.insert(QStringLiteral("barriers"));
    if (plan.environment.contains(QStringLiteral("MVK_CONFIG_PREFILL_METAL_COMMAND_BUFFERS")))
        active.insert(QStringLiteral("mvk.prefill"));
    if (plan.identity != GPUIdentity::native)
        active.insert(QStringLiteral("spoof"));
    // DirectX 12 counts as a switch only under the experimental profile; under another one it is
    // not recorded and so cannot be blocked by a failure.
    if (plan.profile == TuningProfile::experimental && plan.api == RenderAPI::d3d12)
        active.insert(QStringLiteral("api.d3d12"));
    return active;
}

void CrashSentry::recordAttempt(const QString& appID, const QSet<QString>& switches)
{
    writeSet(key(appID, QStringLiteral("pending")), switches);
    // Seconds since the epoch with the milliseconds as a fraction: 1500 ms is stored as 1.5.
    Defaults::shared().setReal(
        key(appID, QStringLiteral("pendingAt")), double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

// With the pending list gone, a failure reported without a new attempt still counts but has no
// switch to block.
void CrashSentry::recordSuccess(const QString& appID)
{
    Defaults::shared().remove(key(appID, QStringLiteral("pending")));
    setFailures(appID, 0);
}

// With "spoof" and "metal4" on at every start, failure one only counts, failure two blocks "spoof"
// and resets the count, and "metal4" needs two more failures.
std::optional<CrashSentry::Switch> CrashSentry::recordFailure(const QString& appID)
{
    // Read before the entry is removed below, since this list is the only record of what the
    // failed start had turned on.
    const QSet<QString> pending = toSet(readList(key(appID, QStringLiteral("pending"))));
    const qint64 count = failures(appID) + 1;
    setFailures(appID, count);
    Defaults::shared().remove(key(appID, QStringLiteral("pending")));
    if (count < 2 || pending.isEmpty())
        return std::nullopt;

    QSet<QString> blockedSet = blocked(appID);
    for (const Switch& item : switches()) {
        if (!pending.contains(item.key) || blockedSet.contains(item.key))
            continue;
        blockedSet.insert(item.key);
        writeSet(key(appID, QStringLiteral("blocked")), blockedSet);
        // Stores the count before it is reset in the next step; allBlocks shows this number later.
        Defaults::shared().setInteger(key(appID, QStringLiteral("failuresAt.") + item.key), count);
        setFailures(appID, 0);
        emit shared().blocksChanged(appID);
        return item;
    }
    // Each pending switch was already blocked. The count is not reset here, so the next failure
    // with an unblocked switch blocks it at once.
    return std::nullopt;
}

QSet<QString> CrashSentry::blocked(const QString& appID)
{
    return toSet(readList(key(appID, QStringLiteral("blocked"))));
}

void CrashSentry::unblock(const QString& switchKey, const QString& appID)
{
    QSet<QString> blockedSet = blocked(appID);
    blockedSet.remove(switchKey);
    writeSet(key(appID, QStringLiteral("blocked")), blockedSet);
    // Starting again from 0 gives the freed switch two failures before it can be blocked again.
    setFailures(appID, 0);
    emit shared().blocksChanged(appID);
}

void CrashSentry::unblockAll(const QString& appID)
{
    Defaults::shared().remove(key(appID, QStringLiteral("blocked")));
    setFailures(appID, 0);
    emit shared().blocksChanged(appID);
}

QList<CrashBlock> CrashSentry::allBlocks(const QList<SteamGame>& games)
{
    QList<CrashBlock> blocks;
    for (const SteamGame& game : games) {
        // Reads the list directly instead of through blocked, whose set would lose the stored
        // order.
        for (const QString& switchKey : readList(key(game.appID, QStringLiteral("blocked")))) {
            const qint64 at
                = Defaults::shared().integer(key(game.appID, QStringLiteral("failuresAt.") + switchKey)).value_or(0);
            blocks.append(CrashBlock {switchKey, title(switchKey), game.appID, game.name, int(at)});
        }
    }
    return blocks;
}
