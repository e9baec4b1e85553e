#pragma once

// How hot the machine runs, in four levels of severity. Read from the kernel's thermal zones
// (/sys/class/thermal below SystemRoot): a zone at or above its critical or hot trip point makes the
// state critical, one at or above a passive trip point (where the kernel starts to throttle) makes
// it serious, one at or above an active trip point (where fans speed up) makes it fair. The hottest
// zone decides; a machine without thermal zones is nominal.
enum class ThermalState { nominal, fair, serious, critical };

namespace Thermal {

ThermalState current();

} // namespace Thermal
