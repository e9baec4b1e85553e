/*
 * Converts severities to their numbers and back; the reverse lookup walks the listed values, so a
 * number outside them yields nothing.
 */
#include "doctor/Finding.h"

namespace Severities {

QList<Severity> all()
{
    return {Severity::blocker, Severity::problem, Severity::hint, Severity::fine};
}

int rawValue(Severity severity)
{
    return static_cast<int>(severity);
}

std::optional<Severity> fromRawValue(int raw)
{
    for (const Severity severity : all()) {
        if (rawValue(severity) == raw)
            return severity;
    }
    return std::nullopt;
}

} // namespace Severities
