#pragma once

#include <QString>

#include <optional>

// The named kernel values the models ask for, answered from /proc and /sys (below SystemRoot):
//   "machdep.cpu.brand_string"  the processor's name ("model name" of /proc/cpuinfo)
//   "hw.perflevel0.logicalcpu"  performance cores of a hybrid processor (/sys/devices/cpu_core)
//   "hw.perflevel1.logicalcpu"  efficiency cores of a hybrid processor (/sys/devices/cpu_atom)
//   "hw.logicalcpu"             processors online (/sys/devices/system/cpu/online)
//   "hw.memsize"                physical memory in bytes ("MemTotal" of /proc/meminfo)
// A name the machine has no value for (a processor that is not hybrid) or that is not in this list
// gives none, as an unknown name does on the system these names come from.
namespace Sysctl {

std::optional<QString> string(const QString& name);
std::optional<qint64> integer(const QString& name);

// The number of processors in a kernel CPU list such as "0-7,16-23"; none when it does not parse.
std::optional<int> countCpuList(const QString& list);

} // namespace Sysctl
