#include "platform/SystemInfo.h"

#include <atomic>

namespace {

// 0: no override.
std::atomic<int> g_override {0};

} // namespace

namespace SystemInfo {

int osMajorVersion()
{
    const int version = g_override.load();
    return version > 0 ? version : 14;
}

void setOSMajorVersionForTesting(std::optional<int> version)
{
    g_override.store(version.value_or(0));
}

} // namespace SystemInfo
