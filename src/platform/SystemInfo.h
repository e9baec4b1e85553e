#pragma once

#include <optional>

// Facts about the operating system that gate optional features.
namespace SystemInfo {

// The major version the features are gated on. This system reports 14, the lowest version the
// product supports, so that switches needing a newer one stay off.
int osMajorVersion();

// Tests: answer another version; none returns to the system's own.
void setOSMajorVersionForTesting(std::optional<int> version);

} // namespace SystemInfo
