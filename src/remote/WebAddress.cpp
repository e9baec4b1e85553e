/*
 * Takes an address apart by hand and accepts the result only when QUrl finds the same host, so
 * that a host rule judges the host a request would reach. isOnWebHost runs the whole path: parse
 * splits the text and keeps its case, then isAllowedHost compares the host exactly. The functions
 * share no state, and a text that cannot be parsed is refused like one on a foreign host.
 */
#include "remote/WebAddress.h"

#include "remote/AppInfo.h"

#include <QUrl>

namespace {

bool isSchemeText(QStringView text)
{
    if (text.isEmpty() || !(text.front().isLetter() && text.front().unicode() < 0x80))
        return false;
    for (const QChar c : text) {
        const bool ascii = c.unicode() < 0x80;
        if (!(ascii && (c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.')))
            return false;
    }
    return true;
}

bool hasAmbiguousCharacters(const QString& text)
{
    for (const QChar c : text) {
        if (c == u'\\' || c.unicode() <= 0x20 || c.unicode() == 0x7f || c.isSpace())
            return true;
    }
    return false;
}

} // namespace

namespace WebAddress {

std::optional<Parts> parse(const QString& text)
{
    if (text.isEmpty() || hasAmbiguousCharacters(text))
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;

    Parts parts;
    QStringView rest(text);
    const qsizetype colon = text.indexOf(u':');
    // A colon ends a scheme only before the first of these delimiters: in "a/b:c" the slash is at
    // 1 and the colon at 3, so the text has no scheme.
    const qsizetype firstDelimiter = [&] {
        qsizetype at = text.size();
        for (const QChar d : {u'/', u'?', u'#'}) {
            const qsizetype i = text.indexOf(d);
            if (i >= 0 && i < at)
                at = i;
        }
        return at;
    }();
    if (colon > 0 && colon < firstDelimiter && isSchemeText(QStringView(text).left(colon))) {
        parts.scheme = text.left(colon);
        rest = rest.mid(colon + 1);
    }

    if (rest.startsWith(u"//")) {
        QStringView authority = rest.mid(2);
        for (qsizetype i = 0; i < authority.size(); ++i) {
            if (authority[i] == u'/' || authority[i] == u'?' || authority[i] == u'#') {
                authority = authority.left(i);
                break;
            }
        }
        const qsizetype at = authority.lastIndexOf(u'@');
        if (at >= 0)
            authority = authority.mid(at + 1);
        QStringView host = authority;
        // Colons inside the brackets belong to the IPv6 address, not to a port: "[::1]:80" closes
        // at 4, which gives the host "::1" and leaves ":80".
        if (authority.startsWith(u'[')) {
            const qsizetype close = authority.indexOf(u']');
            if (close < 0)
                return std::nullopt;
            host = authority.mid(1, close - 1);
            const QStringView after = authority.mid(close + 1);
            if (!after.isEmpty() && !after.startsWith(u':'))
                return std::nullopt;
        } else if (const qsizetype portColon = authority.lastIndexOf(u':'); portColon >= 0) {
            for (const QChar c : authority.mid(portColon + 1)) {
                if (!(c >= u'0' && c <= u'9'))
                    return std::nullopt;
            }
            host = authority.left(portColon);
        }
        parts.host = host.toString();
    }

    // The host QUrl (and the network stack behind it) would contact must be the one written here,
    // apart from upper and lower case.
    if (url.host(QUrl::FullyDecoded) != parts.host.toLower())
        return std::nullopt;
    // A relative text such as "a/b" also gets here, with scheme and host empty, so callers must
    // test both.
    return parts;
}

bool isAllowedHost(QStringView host, const QSet<QString>& hosts, const QSet<QString>& domains)
{
    if (host.isEmpty())
        return false;
    for (const QString& allowed : hosts) {
        if (host == allowed)
            return true;
    }
    for (const QString& domain : domains) {
        // An empty domain would put every host that ends in a point under it.
        if (domain.isEmpty())
            continue;
        if (host == domain
            || (host.size() > domain.size() && host.endsWith(domain)
                && host[host.size() - domain.size() - 1] == QLatin1Char('.')))
            return true;
    }
    return false;
}

bool isOnWebHost(const QString& text)
{
    const auto parts = parse(text);
    if (!parts || parts->scheme.toLower() != QLatin1String("https"))
        return false;
    return isAllowedHost(parts->host, {}, {AppInfo::webHost()});
}

} // namespace WebAddress
