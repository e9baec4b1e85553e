#pragma once

#include <QByteArray>
#include <QDate>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

// The configuration document the maker publishes as config.json: feature switches, engine
// download sources, a dated notice, page addresses and the artwork base. Every key at every level
// is optional (absent and null both leave a field absent); keys the document does not define are
// ignored. A value of the wrong JSON type, or an address that does not form a URL, makes the whole
// document invalid.
//
// Addresses are kept as the text the document wrote: the host rules compare hosts as written, and
// QUrl would fold them to lower case. The text of every address field has been checked to form a
// URL when it was decoded.
//
// Everything in the document is data: texts are shown as plain text, addresses are only opened or
// downloaded after the sanitising below, and nothing is ever used as a path or a command.
struct AppConfig {
    struct Source {
        std::optional<QString> version; // carried for information
        std::optional<QString> url; // absolute address of the archive

        bool operator==(const Source&) const = default;
    };

    struct Engine {
        std::optional<Source> winecx; // the game engine archive
        std::optional<Source> staging; // the Wine Staging engine archive
        std::optional<Source> gptk; // carried, not read
        std::optional<Source> steamSetup; // carried, not read

        bool operator==(const Engine&) const = default;
    };

    // A switch counts as on unless it is present and false; see featureOn().
    struct Features {
        std::optional<bool> steam;
        std::optional<bool> steamClient;
        std::optional<bool> programme;
        std::optional<bool> leistung;
        std::optional<bool> diagnose;
        std::optional<bool> unterstuetzen;
        std::optional<bool> anzeigen;
        std::optional<bool> spielbilder;

        bool operator==(const Features&) const = default;
    };

    struct Notice {
        std::optional<bool> aktiv;
        std::optional<QString> stufe;
        std::optional<QString> titel;
        std::optional<QString> text;
        std::optional<QString> url;
        std::optional<QString> ab; // first day, YYYY-MM-DD
        std::optional<QString> bis; // last day, YYYY-MM-DD, inclusive
        std::optional<QString> minVersion;
        std::optional<QString> maxVersion;

        // Whether the notice is to be shown today (UTC) by this application version.
        bool applies() const;
        // The same for a given day and version.
        bool applies(const QDate& todayUtc, const QString& appVersion) const;

        bool operator==(const Notice&) const = default;
    };

    struct Addresses {
        std::optional<QString> hilfe;
        std::optional<QString> einrichtung;
        std::optional<QString> technik;
        std::optional<QString> changelog;
        std::optional<QString> unterstuetzen;
        std::optional<QString> support;

        bool operator==(const Addresses&) const = default;
    };

    struct Artwork {
        std::optional<QString> basis;

        bool operator==(const Artwork&) const = default;
    };

    std::optional<qint64> schema;
    std::optional<QString> stand;
    std::optional<Engine> engine;
    std::optional<Features> funktionen;
    std::optional<Notice> hinweis;
    std::optional<Addresses> adressen;
    std::optional<Artwork> spielbilder;

    bool operator==(const AppConfig&) const = default;

    // The document used before any download and whenever no valid copy exists: schema 1, nothing
    // else, so every feature is on and every address is the built-in one.
    static const AppConfig& builtIn();

    // Decodes a document; absent when the bytes are not a valid document.
    static std::optional<AppConfig> fromJson(const QByteArray& bytes);
    static std::optional<AppConfig> fromJson(const QJsonObject& object);
    QJsonObject toJson() const;

    // A copy without the addresses that may not be used: engine sources and the artwork base must
    // be https on an allowed download host, pages https on the maker's hosts (or mailto).
    AppConfig sanitised() const;

    // The download address of one engine source, or the fallback:
    // config.url(&AppConfig::Engine::staging, builtInAddress).
    QUrl url(std::optional<Source> Engine::*source, const QUrl& fallback) const;

    // Whether a feature switch is on: true unless `funktionen` holds the switch as false.
    bool featureOn(std::optional<bool> Features::*feature) const;
};
