/*
 * Turns the bytes of a configuration document into optional fields and back, removes addresses
 * that break the host rules, and answers lookups with a default where a field is absent. Decoding
 * uses one Reader per JSON object: the decode functions name the members, and one bad member at
 * any depth makes fromJson() return nothing. The host rules are applied separately by sanitised(),
 * which works on a copy, so a decoded document has to pass through it before url() is asked.
 * Member names stand both in the decode functions and in toJson() and must agree.
 */
#include "remote/AppConfig.h"

#include "remote/AppInfo.h"
#include "remote/NumericText.h"
#include "remote/RemoteConfig.h"
#include "remote/WebAddress.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>

namespace {

// Reads the members of one JSON object into optional fields. The first member of a wrong type
// marks the whole document invalid; absent members and null leave a field absent.
class Reader
{
public:
    // Reads report no result of their own: a failure sets a flag and the caller goes on with the
    // remaining members, so valid() has to be asked after the last read.
    explicit Reader(const QJsonObject& object)
        : m_object(object)
    {
    }

    bool valid() const { return m_valid; }

    // The type of the field picks the overload, so changing a field's type in AppConfig also
    // changes which JSON type the document must carry.
    void read(const char* key, std::optional<bool>& field)
    {
        const QJsonValue value = member(key);
        if (value.isUndefined() || value.isNull())
            return;
        if (!value.isBool())
            return fail();
        field = value.toBool();
    }

    void read(const char* key, std::optional<qint64>& field)
    {
        const QJsonValue value = member(key);
        if (value.isUndefined() || value.isNull())
            return;
        // Whole numbers only, within range; 1.0 still counts as the integer 1.
        const double number = value.toDouble();
        if (!value.isDouble() || !std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9.0e15)
            return fail();
        field = static_cast<qint64>(number);
    }

    void read(const char* key, std::optional<QString>& field)
    {
        const QJsonValue value = member(key);
        if (value.isUndefined() || value.isNull())
            return;
        if (!value.isString())
            return fail();
        field = value.toString();
    }

    // A text that must form a URL.
    void readUrl(const char* key, std::optional<QString>& field)
    {
        // Read into a local first, so the field stays untouched when the text turns out not to
        // form a URL.
        std::optional<QString> text;
        read(key, text);
        // Also reached after a wrong type; read() has marked the document invalid by then.
        if (!text)
            return;
        // A relative text such as "hilfe.html" forms a valid URL and passes; the scheme and host
        // are looked at in sanitised().
        if (text->isEmpty() || !QUrl(*text, QUrl::StrictMode).isValid())
            return fail();
        field = text;
    }

    // A nested object decoded by `decode`.
    template <typename T, typename Decode> void readObject(const char* key, std::optional<T>& field, Decode decode)
    {
        const QJsonValue value = member(key);
        if (value.isUndefined() || value.isNull())
            return;
        if (!value.isObject())
            return fail();
        // The nested Reader has its own flag, which must be carried up. For
        // {"engine":{"winecx":{"version":3}}} the innermost read fails, then the Reader for
        // engine, then the outer one, and fromJson() returns nothing.
        Reader nested(value.toObject());
        T result;
        decode(nested, result);
        if (!nested.valid())
            return fail();
        // An empty object {} gets here too: the field is then present with all its members absent,
        // which differs from an absent field in comparisons and in toJson().
        field = result;
    }

private:
    // A missing key yields an undefined value rather than null, which is why the read functions
    // test for both.
    QJsonValue member(const char* key) const { return m_object.value(QLatin1String(key)); }
    void fail() { m_valid = false; }

    // Held by value because readObject() passes in the temporary from toObject(); a reference
    // would dangle.
    QJsonObject m_object;
    bool m_valid = true;
};

void decodeSource(Reader& r, AppConfig::Source& s)
{
    r.read("version", s.version);
    r.readUrl("url", s.url);
}

void decodeEngine(Reader& r, AppConfig::Engine& e)
{
    r.readObject("winecx", e.winecx, decodeSource);
    r.readObject("staging", e.staging, decodeSource);
    r.readObject("gptk", e.gptk, decodeSource);
    r.readObject("steamSetup", e.steamSetup, decodeSource);
}

// A switch written as 0 or "false" has the wrong type and invalidates the whole document, not just
// that switch.
void decodeFeatures(Reader& r, AppConfig::Features& f)
{
    r.read("steam", f.steam);
    r.read("steamClient", f.steamClient);
    r.read("programme", f.programme);
    r.read("leistung", f.leistung);
    r.read("diagnose", f.diagnose);
    r.read("unterstuetzen", f.unterstuetzen);
    r.read("anzeigen", f.anzeigen);
    r.read("spielbilder", f.spielbilder);
}

// The two dates and the two version limits are taken as plain text without a check of their form;
// applies() interprets them.
void decodeNotice(Reader& r, AppConfig::Notice& n)
{
    r.read("aktiv", n.aktiv);
    r.read("stufe", n.stufe);
    r.read("titel", n.titel);
    r.read("text", n.text);
    r.readUrl("url", n.url);
    r.read("ab", n.ab);
    r.read("bis", n.bis);
    r.read("minVersion", n.minVersion);
    r.read("maxVersion", n.maxVersion);
}

void decodeAddresses(Reader& r, AppConfig::Addresses& a)
{
    r.readUrl("hilfe", a.hilfe);
    r.readUrl("einrichtung", a.einrichtung);
    r.readUrl("technik", a.technik);
    r.readUrl("changelog", a.changelog);
    r.readUrl("unterstuetzen", a.unterstuetzen);
    r.readUrl("support", a.support);
}

// The base is read as plain text without the URL test; sanitised() judges it with a path appended.
void decodeArtwork(Reader& r, AppConfig::Artwork& a)
{
    r.read("basis", a.basis);
}

template <typename T> void put(QJsonObject& object, const char* key, const std::optional<T>& value)
{
    if (value)
        object.insert(QLatin1String(key), QJsonValue(*value));
}

// Overload resolution prefers this plain function to the template for qint64 fields. The
// conversion to double is exact for numbers that came through Reader, which refuses anything
// beyond 9.0e15.
void put(QJsonObject& object, const char* key, const std::optional<qint64>& value)
{
    if (value)
        object.insert(QLatin1String(key), QJsonValue(static_cast<double>(*value)));
}

// A present value without any members still writes an empty object, so that state survives
// decoding again.
template <typename T, typename Encode>
void putObject(QJsonObject& object, const char* key, const std::optional<T>& value, Encode encode)
{
    if (!value)
        return;
    QJsonObject nested;
    encode(nested, *value);
    object.insert(QLatin1String(key), nested);
}

void encodeSource(QJsonObject& o, const AppConfig::Source& s)
{
    put(o, "version", s.version);
    put(o, "url", s.url);
}

// The download-host rule: the scheme, lower-cased, is https and the host, lower-cased, is one of
// the allowed download hosts.
bool isAllowed(const QString& url)
{
    const auto parts = WebAddress::parse(url);
    if (!parts || parts->scheme.toLower() != QLatin1String("https") || parts->host.isEmpty())
        return false;
    return WebAddress::isAllowedHost(parts->host.toLower(), RemoteConfig::allowedDownloadHosts());
}

// The page rule: mailto stays; otherwise https on the maker's web host, a host under it, or the
// second web domain, the host compared as written.
std::optional<QString> checkPage(const std::optional<QString>& address)
{
    // The result is either the address unchanged or nothing, so callers can assign it straight
    // back to the field.
    if (!address)
        return std::nullopt;
    const auto parts = WebAddress::parse(*address);
    if (!parts)
        return std::nullopt;
    // Tested before the https branch because a mailto address has no web host to compare.
    if (parts->scheme.toLower() == QLatin1String("mailto"))
        return address;
    if (parts->scheme.toLower() == QLatin1String("https")
        && WebAddress::isAllowedHost(parts->host, {AppInfo::secondWebDomain()}, {AppInfo::webHost()}))
        return address;
    return std::nullopt;
}

// Clears only the address: the source and its version stay, so a present source may lack a url.
void sanitiseSource(std::optional<AppConfig::Source>& source)
{
    if (source && source->url && !isAllowed(*source->url))
        source->url.reset();
}

} // namespace

const AppConfig& AppConfig::builtIn()
{
    // Built once on first use; the reference stays valid until the program ends.
    static const AppConfig config = [] {
        AppConfig c;
        c.schema = 1;
        return c;
    }();
    return config;
}

std::optional<AppConfig> AppConfig::fromJson(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // A top-level array parses without error, so the object test is needed besides the error code.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJson(document.object());
}

std::optional<AppConfig> AppConfig::fromJson(const QJsonObject& object)
{
    Reader r(object);
    AppConfig c;
    r.read("schema", c.schema);
    r.read("stand", c.stand);
    r.readObject("engine", c.engine, decodeEngine);
    r.readObject("funktionen", c.funktionen, decodeFeatures);
    r.readObject("hinweis", c.hinweis, decodeNotice);
    r.readObject("adressen", c.adressen, decodeAddresses);
    r.readObject("spielbilder", c.spielbilder, decodeArtwork);
    // Asked once after all reads; a partly filled result is dropped as a whole.
    if (!r.valid())
        return std::nullopt;
    return c;
}

// Absent fields write no key, and decoding the result of a decoded document gives an equal one.
QJsonObject AppConfig::toJson() const
{
    QJsonObject o;
    put(o, "schema", schema);
    put(o, "stand", stand);
    putObject(o, "engine", engine, [](QJsonObject& e, const Engine& v) {
        putObject(e, "winecx", v.winecx, encodeSource);
        putObject(e, "staging", v.staging, encodeSource);
        putObject(e, "gptk", v.gptk, encodeSource);
        putObject(e, "steamSetup", v.steamSetup, encodeSource);
    });
    putObject(o, "funktionen", funktionen, [](QJsonObject& f, const Features& v) {
        put(f, "steam", v.steam);
        put(f, "steamClient", v.steamClient);
        put(f, "programme", v.programme);
        put(f, "leistung", v.leistung);
        put(f, "diagnose", v.diagnose);
        put(f, "unterstuetzen", v.unterstuetzen);
        put(f, "anzeigen", v.anzeigen);
        put(f, "spielbilder", v.spielbilder);
    });
    putObject(o, "hinweis", hinweis, [](QJsonObject& n, const Notice& v) {
        put(n, "aktiv", v.aktiv);
        put(n, "stufe", v.stufe);
        put(n, "titel", v.titel);
        put(n, "text", v.text);
        put(n, "url", v.url);
        put(n, "ab", v.ab);
        put(n, "bis", v.bis);
        put(n, "minVersion", v.minVersion);
        put(n, "maxVersion", v.maxVersion);
    });
    putObject(o, "adressen", adressen, [](QJsonObject& a, const Addresses& v) {
        put(a, "hilfe", v.hilfe);
        put(a, "einrichtung", v.einrichtung);
        put(a, "technik", v.technik);
        put(a, "changelog", v.changelog);
        put(a, "unterstuetzen", v.unterstuetzen);
        put(a, "support", v.support);
    });
    putObject(o, "spielbilder", spielbilder, [](QJsonObject& a, const Artwork& v) { put(a, "basis", v.basis); });
    return o;
}

AppConfig AppConfig::sanitised() const
{
    AppConfig copy = *this;
    if (copy.engine) {
        sanitiseSource(copy.engine->winecx);
        sanitiseSource(copy.engine->staging);
        sanitiseSource(copy.engine->gptk);
        sanitiseSource(copy.engine->steamSetup);
    }
    if (copy.adressen) {
        Addresses& a = *copy.adressen;
        a.hilfe = checkPage(a.hilfe);
        a.einrichtung = checkPage(a.einrichtung);
        a.technik = checkPage(a.technik);
        a.changelog = checkPage(a.changelog);
        a.unterstuetzen = checkPage(a.unterstuetzen);
        a.support = checkPage(a.support);
    }
    if (copy.hinweis)
        copy.hinweis->url = checkPage(copy.hinweis->url);
    if (copy.spielbilder && copy.spielbilder->basis) {
        // The base is tried with a path appended, as the artwork store will use it.
        if (!isAllowed(*copy.spielbilder->basis + QStringLiteral("/1/header.jpg")))
            copy.spielbilder->basis.reset();
    }
    return copy;
}

// The member pointer selects the source. The fallback covers a missing engine, a missing source
// and a source without an address: with only winecx configured, asking for staging returns the
// fallback.
QUrl AppConfig::url(std::optional<Source> Engine::*source, const QUrl& fallback) const
{
    if (!engine)
        return fallback;
    const std::optional<Source>& chosen = (*engine).*source;
    if (!chosen || !chosen->url)
        return fallback;
    // Sanitising has already removed every engine address that fails the download-host rule.
    return QUrl(*chosen->url);
}

bool AppConfig::featureOn(std::optional<bool> Features::*feature) const
{
    if (!funktionen)
        return true;
    // An absent switch reads as on, like an absent group, so a document only has to name what it
    // turns off.
    return ((*funktionen).*feature).value_or(true);
}

bool AppConfig::Notice::applies() const
{
    // The UTC date makes a notice begin and end at the same moment in every time zone.
    return applies(QDateTime::currentDateTimeUtc().date(), AppInfo::version());
}

bool AppConfig::Notice::applies(const QDate& todayUtc, const QString& appVersion) const
{
    // Comparing the optional itself makes absent count like false.
    if (aktiv != true)
        return false;
    if (!text || text->isEmpty())
        return false;
    // ISODate gives YYYY-MM-DD with leading zeros, so text order equals date order: "2026-03-09"
    // sorts before "2026-03-10". The bounds must be written the same way. Both days are inclusive,
    // and an empty bound counts as none.
    const QString today = todayUtc.toString(Qt::ISODate);
    if (ab && !ab->isEmpty() && today < *ab)
        return false;
    if (bis && !bis->isEmpty() && *bis < today)
        return false;
    // A version equal to either limit passes, since only a strictly lower or higher one is turned
    // away.
    if (minVersion && !minVersion->isEmpty() && NumericText::compare(appVersion, *minVersion) < 0)
        return false;
    if (maxVersion && !maxVersion->isEmpty() && NumericText::compare(appVersion, *maxVersion) > 0)
        return false;
    return true;
}
