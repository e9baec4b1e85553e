#include "programs/RuntimePackage.h"

#include "platform/BuildPaths.h"

namespace {

// The vendor's addresses and digests are settings of the build; a build whose settings are empty
// downloads from nowhere and matches no digest, so nothing it fetched would ever run.
const char* const kDotNet40Url = BuildPaths::dotNet40Url;
const char* const kDotNet40Sha256 = BuildPaths::dotNet40Sha256;
const char* const kDotNet48Url = BuildPaths::dotNet48Url;
const char* const kDotNet48Sha256 = BuildPaths::dotNet48Sha256;

// Main thread only, like every user of the packages.
std::optional<RuntimePackage::Source>& testSource40()
{
    static std::optional<RuntimePackage::Source> source;
    return source;
}

std::optional<RuntimePackage::Source>& testSource48()
{
    static std::optional<RuntimePackage::Source> source;
    return source;
}

RuntimePackage package(QString name, QString file, const char* url, const char* sha256, int megabytes,
    const std::optional<RuntimePackage::Source>& replacement)
{
    RuntimePackage p {
        std::move(name), std::move(file), QUrl(QString::fromUtf8(url)), QString::fromUtf8(sha256), megabytes};
    if (replacement) {
        p.url = replacement->url;
        p.sha256 = replacement->sha256;
    }
    return p;
}

} // namespace

RuntimePackage RuntimePackage::dotNet40()
{
    return package(QStringLiteral(".NET Framework 4.0"), QStringLiteral("dotNetFx40_Full_x86_x64.exe"), kDotNet40Url,
        kDotNet40Sha256, 48, testSource40());
}

RuntimePackage RuntimePackage::dotNet48()
{
    return package(QStringLiteral(".NET Framework 4.8"), QStringLiteral("ndp48-x86-x64-allos-enu.exe"), kDotNet48Url,
        kDotNet48Sha256, 70, testSource48());
}

void RuntimePackage::setSourcesForTesting(std::optional<Source> dotNet40, std::optional<Source> dotNet48)
{
    testSource40() = std::move(dotNet40);
    testSource48() = std::move(dotNet48);
}
