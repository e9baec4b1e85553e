/*
 * Raises the soft limit for open files by offering the kernel one value after another until it
 * accepts one. The first value comes from the kernel's own maximum. The outer function passes the
 * current limits and a setrlimit callback to the inner one, which picks the values without
 * touching the system itself.
 */
#include "engine/SystemTuning.h"

#include <QFile>

#include <sys/resource.h>

#include <algorithm>

namespace {

constexpr std::uint64_t kUpperTarget = 1048576;
constexpr std::uint64_t kFallbackTarget = 184320;

// The kernel's per-process maximum of open files.
std::optional<std::int64_t> systemMaximum()
{
    QFile file(QStringLiteral("/proc/sys/fs/nr_open"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const qint64 value = file.readAll().trimmed().toLongLong(&ok);
    if (!ok || value > INT32_MAX || value < INT32_MIN) // read as a 32-bit value
        return std::nullopt;
    return value;
}

} // namespace

namespace SystemTuning {

std::vector<std::uint64_t> raiseOpenFileLimit(FileLimits current, std::optional<std::int64_t> maximum,
                                              const std::function<bool(std::uint64_t)>& trySoftLimit)
{
    std::vector<std::uint64_t> tried;
    // A negative maximum is not a real reading; treat it like a failed query.
    const std::uint64_t target = (maximum && *maximum > 0)
        ? std::min<std::uint64_t>(static_cast<std::uint64_t>(*maximum), kUpperTarget)
        : kFallbackTarget;
    if (current.soft >= target)
        return tried;
    // With soft 1024, hard 524288 and a maximum of 1048576, the attempts are 524288, 184320, 65536
    // and 10240, ending at the first one accepted. Values not above the current soft limit are
    // skipped, so it is never lowered.
    for (const std::uint64_t candidate : {target, kFallbackTarget, std::uint64_t{65536}, std::uint64_t{10240}}) {
        const std::uint64_t capped = std::min(candidate, current.hard);
        if (capped <= current.soft)
            continue;
        tried.push_back(capped);
        if (trySoftLimit(capped))
            break;
    }
    return tried;
}

void raiseOpenFileLimit()
{
    struct rlimit limits {};
    if (getrlimit(RLIMIT_NOFILE, &limits) != 0)
        return;
    const FileLimits current{static_cast<std::uint64_t>(limits.rlim_cur), static_cast<std::uint64_t>(limits.rlim_max)};
    raiseOpenFileLimit(current, systemMaximum(), [&](std::uint64_t soft) {
        // The copy keeps rlim_max as it was: an unprivileged process cannot raise its hard limit
        // again once lowered.
        struct rlimit wanted = limits;
        wanted.rlim_cur = static_cast<rlim_t>(soft);
        return setrlimit(RLIMIT_NOFILE, &wanted) == 0;
    });
}

} // namespace SystemTuning
