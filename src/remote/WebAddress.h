#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>

// Reads the scheme and host of an address as they are written, and holds the one host rule of the
// remote services. The rules differ only in the case of the host they are given: the download
// rules (engine archives, artwork, redirects) fold it, as host names compare on the network, while
// the rules for the maker's pages, releases and sponsor addresses take it as written, so that an
// address in capitals is refused there. QUrl folds hosts to lower case, so the text itself is read
// here.
namespace WebAddress {

struct Parts {
    QString scheme; // as written, empty when the text has none
    QString host; // as written, without user info, port or IPv6 brackets; empty when there is none
};

// The parts of an address, or absent when the text is not one unambiguous address: it contains a
// backslash, white space or a control character (browsers and QUrl would read such a text
// differently), QUrl does not accept it, or QUrl would reach another host than the one written.
std::optional<Parts> parse(const QString& text);

// The host rule: `host` is one of `hosts`, or is one of `domains` or a host under one of them
// (ending in "." followed by it, so "badexample.org" is not under "example.org"). The texts are
// compared exactly as given: a caller whose rule ignores case passes them lower-cased. An empty
// host is never allowed.
bool isAllowedHost(QStringView host, const QSet<QString>& hosts, const QSet<QString>& domains = {});

// An https address (scheme in any case) whose host, as written, is the maker's web host or a host
// under it (ending in "." followed by the web host).
bool isOnWebHost(const QString& text);

} // namespace WebAddress
