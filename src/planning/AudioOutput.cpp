/*
 * Converts the platform's sound device into the planner's own type, either from the last answer at
 * hand or, through a future, from a new one; a missing device stays missing in both.
 */
#include "planning/AudioOutput.h"

#include "platform/SoundOutput.h"

namespace AudioOutput {

namespace {

std::optional<Device> fromPlatform(const std::optional<SoundOutput::Device>& device)
{
    if (!device)
        return std::nullopt;
    return Device {device->name, device->isBluetooth};
}

} // namespace

std::optional<Device> lastKnown()
{
    SoundOutput::query();
    return fromPlatform(SoundOutput::lastAnswer());
}

QFuture<std::optional<Device>> read()
{
    return SoundOutput::query().then(
        [](const std::optional<SoundOutput::Device>& device) { return fromPlatform(device); });
}

} // namespace AudioOutput
