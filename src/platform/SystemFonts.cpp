#include "platform/SystemFonts.h"

namespace {
std::optional<QString> g_override;
} // namespace

namespace SystemFonts {

std::optional<QString> supplementalDirectory()
{
    return g_override;
}

void setSupplementalDirectoryForTesting(const std::optional<QString>& directory)
{
    g_override = directory;
}

} // namespace SystemFonts
