/*
 * Answers questions about the running application from build settings, constants and, for the help
 * and support pages, the current configuration. Version, build and server root come through two
 * helpers that look at the test overrides under one mutex and return copies, so callers hold no
 * lock. The dependency on the configuration runs both ways: sanitising a document asks for
 * webHost() and secondWebDomain(), neither of which reads the configuration.
 */
#include "remote/AppInfo.h"

#include "remote/AppConfig.h"
#include "remote/RemoteConfig.h"
#include "remote/WebAddress.h"

#include <QMutex>
#include <QMutexLocker>

#ifndef QUILLFERN_SERVER_ROOT
#error "QUILLFERN_SERVER_ROOT must be set by the build"
#endif

namespace {

// Settings of the build that have no switch of their own.
const char* const kSecondWebDomain = "quillfern.de";
const char* const kSupportMailAddress = "support@quillfern.app";
const char* const kCopyright = "© 2026 Quillfern";

// The mutex guards both optionals; an absent one means the build's own setting applies.
struct Overrides {
    QMutex mutex;
    std::optional<QString> serverRoot;
    std::optional<AppInfo::BundleFacts> bundle;
};

Overrides& overrides()
{
    // Created on first use, so it does not depend on the order in which static objects of
    // different files are initialised.
    static Overrides instance;
    return instance;
}

AppInfo::BundleFacts bundleFacts()
{
    Overrides& o = overrides();
    QMutexLocker lock(&o.mutex);
    // An override replaces both facts together: one that holds only a version makes build() return
    // "0", not the build's own number.
    if (o.bundle)
        return *o.bundle;
    AppInfo::BundleFacts facts;
    // An empty setting counts as none, like a bundle without the entry.
    if (const QString version = QStringLiteral(QUILLFERN_VERSION); !version.isEmpty())
        facts.version = version;
    if (const QString build = QStringLiteral(QUILLFERN_BUILD_NUMBER); !build.isEmpty())
        facts.build = build;
    return facts;
}

QString serverRootText()
{
    Overrides& o = overrides();
    QMutexLocker lock(&o.mutex);
    QString root = o.serverRoot.value_or(QStringLiteral(QUILLFERN_SERVER_ROOT));
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return root;
}

} // namespace

namespace AppInfo {

QString version()
{
    return bundleFacts().version.value_or(QStringLiteral("0.0"));
}

QString build()
{
    return bundleFacts().build.value_or(QStringLiteral("0"));
}

QString versionLine()
{
    return QStringLiteral("Version ") + version() + QStringLiteral(" · Vorschau") + QStringLiteral(" (Build ") + build()
        + QStringLiteral(")");
}

QString copyright()
{
    return QString::fromUtf8(kCopyright);
}

QUrl serverRoot()
{
    return QUrl(serverRootText());
}

QString webHost()
{
    // Parsed from the text because QUrl would lower-case the host, while the page rule compares it
    // as written. An unparsable root gives an empty host.
    const auto parts = WebAddress::parse(serverRootText());
    return parts ? parts->host : QString();
}

QString secondWebDomain()
{
    return QString::fromUtf8(kSecondWebDomain);
}

QString supportMailAddress()
{
    return QString::fromUtf8(kSupportMailAddress);
}

QUrl help()
{
    const AppConfig config = RemoteConfig::snapshot();
    if (config.adressen && config.adressen->hilfe)
        return QUrl(*config.adressen->hilfe);
    return QUrl(serverRootText() + QStringLiteral("hilfe.html"));
}

QUrl supportPage()
{
    // Works on its own copy, so the address tested is the one returned.
    const AppConfig config = RemoteConfig::snapshot();
    if (config.adressen && config.adressen->unterstuetzen)
        return QUrl(*config.adressen->unterstuetzen);
    return QUrl(serverRootText() + QStringLiteral("unterstuetzen.html"));
}

QUrl supportMailURL()
{
    const QString subject
        = QStringLiteral("Quillfern ") + version() + QStringLiteral(" (") + build() + QStringLiteral(") – Support");
    // The characters a URL query may carry unencoded, as the platform's query set has them.
    const QByteArray encoded = QUrl::toPercentEncoding(subject, "!$&'()*+,-./:;=?@_~");
    // Both parts are encoded here: "1.4 (212) – Support" becomes
    // "1.4%20(212)%20%E2%80%93%20Support". The result must therefore be read with fromEncoded().
    const QByteArray address
        = "mailto:" + QUrl::toPercentEncoding(supportMailAddress(), "@!$&'()*+,;=") + "?subject=" + encoded;
    return QUrl::fromEncoded(address, QUrl::StrictMode);
}

void setServerRootForTesting(const std::optional<QString>& root)
{
    Overrides& o = overrides();
    QMutexLocker lock(&o.mutex);
    // Takes effect with the next call, since the root is put together anew each time.
    o.serverRoot = root;
}

void setBundleForTesting(const std::optional<BundleFacts>& facts)
{
    Overrides& o = overrides();
    QMutexLocker lock(&o.mutex);
    o.bundle = facts;
}

} // namespace AppInfo
