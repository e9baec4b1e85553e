#pragma once

#include <QString>

#include <optional>

// Facts about the operating system and the machine.
namespace SystemInfo {

// The major version the features are gated on. This system reports 14, the lowest version the
// product supports, so that switches needing a newer one stay off.
int osMajorVersion();

// Tests: answer another version; none returns to the system's own.
void setOSMajorVersionForTesting(std::optional<int> version);

// The version of the running operating system as its major and minor number ("12.5"; "12.0" when
// it names no minor number): the distribution's version, else the kernel's. Unlike
// osMajorVersion() this is the machine's own, for reports about it.
QString osVersion();

// "14.5.1" → "14.5", "12" → "12.0"; absent when the text does not begin with a number.
std::optional<QString> majorMinor(const QString& version);

// The processor's brand name as the kernel describes it ("AMD Ryzen 7 5800X 8-Core Processor");
// absent when the kernel names none.
std::optional<QString> processorName();

// Tests: what the platform reports (absent: the machine's own). `osRelease` is the distribution's
// version text; `cpuinfoPath` a file laid out like /proc/cpuinfo.
void setOsReleaseForTesting(const std::optional<QString>& osRelease);
void setCpuInfoPathForTesting(const std::optional<QString>& cpuinfoPath);

} // namespace SystemInfo
