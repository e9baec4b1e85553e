// The remote configuration document comes from the network: any bytes must decode to a
// sanitised configuration or to nothing.
#include "remote/AppConfig.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto config = AppConfig::fromJson(bytes)) {
        const AppConfig clean = config->sanitised();
        // Encoding and decoding again must give the same document.
        const auto again = AppConfig::fromJson(clean.toJson());
        if (!again || !(again->sanitised() == clean))
            __builtin_trap();
    }
    return 0;
}
