#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Read-only facts about the running application: its version and build, the lines that show
// them, and the addresses of the maker's web server and pages. Every member may be read from any
// thread.
namespace AppInfo {

// The short version of this build ("1.0.0"), "0.0" when the build names none.
QString version();
// The build number ("212"), "0" when the build names none.
QString build();
// "Version 1.4 · Vorschau (Build 212)".
QString versionLine();
// The copyright line shown in footers and headers.
QString copyright();

// The root address of the maker's web server, ending in "/": config.json, appcast.json,
// sponsors.json, api/ping and the built-in pages lie directly under it. A setting of the build.
QUrl serverRoot();
// The host of the server root as written there: the maker's web host.
QString webHost();
// The maker's second web domain, accepted for pages besides the web host and the hosts under it.
QString secondWebDomain();
// The maker's support e-mail address.
QString supportMailAddress();

// The configured help page, else "hilfe.html" at the server root.
QUrl help();
// The configured support page, else "unterstuetzen.html" at the server root.
QUrl supportPage();
// "mailto:<support address>?subject=Quillfern <version> (<build>) – Support", the subject
// percent-encoded for a query.
QUrl supportMailURL();

// What the build says about itself; an absent value stands for a build that names none.
struct BundleFacts {
    std::optional<QString> version;
    std::optional<QString> build;
};

// Tests: another server root, an https address ending in "/" (absent: the build's own).
void setServerRootForTesting(const std::optional<QString>& root);
// Tests: other bundle facts (absent: the build's own).
void setBundleForTesting(const std::optional<BundleFacts>& facts);

} // namespace AppInfo
