// The update feed and the sponsor feed come from the network: any bytes must decode to a release,
// to a list of announcements, or to nothing, and what decodes must survive encoding again.
#include "remote/Release.h"
#include "remote/Sponsor.h"
#include "remote/SponsorFeed.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto release = Release::fromJson(bytes)) {
        if (Release::fromJson(release->toJson()) != release)
            __builtin_trap();
    }
    if (const auto sponsors = Sponsor::listFromJson(bytes)) {
        QJsonArray array;
        for (const Sponsor& sponsor : *sponsors) {
            array.append(sponsor.toJson());
            // The click rule only ever answers with an https address.
            if (const auto url = SponsorFeed::urlForClick(sponsor); url && url->scheme() != QLatin1String("https"))
                __builtin_trap();
        }
        if (Sponsor::listFromJson(QJsonDocument(array).toJson()) != sponsors)
            __builtin_trap();
    }
    return 0;
}
