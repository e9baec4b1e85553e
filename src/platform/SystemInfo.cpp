#include "platform/SystemInfo.h"

namespace SystemInfo {

int osMajorVersion()
{
    return 14;
}

} // namespace SystemInfo
