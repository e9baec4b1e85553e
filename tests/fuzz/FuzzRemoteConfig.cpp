// The remote configuration document comes from the network: any bytes must decode to a
// sanitised configuration or to nothing, and what the sanitising keeps must be safe to use.
#include "remote/AppConfig.h"
#include "remote/AppInfo.h"
#include "remote/RemoteConfig.h"

#include <QUrl>

#include <cstdint>
#include <optional>

namespace {

// What the network stack would reach: QUrl's reading, not the text's.
QUrl reached(const QString& address)
{
    return QUrl(address);
}

// Engine archives and artwork come only over https from an allowed download host.
bool isDownloadSafe(const std::optional<QString>& address)
{
    if (!address)
        return true;
    const QUrl url = reached(*address);
    return url.scheme() == QLatin1String("https") && RemoteConfig::allowedDownloadHosts().contains(url.host());
}

// Pages are mail addresses or https pages on the maker's hosts.
bool isPageSafe(const std::optional<QString>& address)
{
    if (!address)
        return true;
    const QUrl url = reached(*address);
    if (url.scheme() == QLatin1String("mailto"))
        return true;
    const QString webHost = AppInfo::webHost().toLower();
    const QString host = url.host();
    return url.scheme() == QLatin1String("https")
        && (host == webHost || host.endsWith(QLatin1Char('.') + webHost)
            || host == AppInfo::secondWebDomain().toLower());
}

bool isSafe(const AppConfig& config)
{
    if (config.engine) {
        for (const auto& source :
            {config.engine->winecx, config.engine->staging, config.engine->gptk, config.engine->steamSetup}) {
            if (source && !isDownloadSafe(source->url))
                return false;
        }
    }
    if (config.spielbilder && config.spielbilder->basis) {
        // The artwork store appends the picture's path to the base.
        if (!isDownloadSafe(config.spielbilder->basis)
            || !isDownloadSafe(*config.spielbilder->basis + QStringLiteral("/1/header.jpg")))
            return false;
    }
    if (config.adressen) {
        const AppConfig::Addresses& a = *config.adressen;
        for (const auto& page : {a.hilfe, a.einrichtung, a.technik, a.changelog, a.unterstuetzen, a.support}) {
            if (!isPageSafe(page))
                return false;
        }
    }
    if (config.hinweis && !isPageSafe(config.hinweis->url))
        return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto config = AppConfig::fromJson(bytes)) {
        const AppConfig clean = config->sanitised();
        if (!isSafe(clean))
            __builtin_trap();
        // The address a download would use: the kept one or the built-in fallback.
        const QUrl fallback(QStringLiteral("file:///built-in/wine-staging.tar.xz"));
        const QUrl chosen = clean.url(&AppConfig::Engine::staging, fallback);
        if (chosen != fallback && !isDownloadSafe(chosen.toString()))
            __builtin_trap();
        // Encoding and decoding again must give the same document.
        const auto again = AppConfig::fromJson(clean.toJson());
        if (!again || !(again->sanitised() == clean))
            __builtin_trap();
    }
    return 0;
}
