#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// One published release: the whole content of the update feed appcast.json (one JSON object).
// `version`, `build`, `date`, `url` and `sha256` are required; a missing required key, a value of
// another type or a `url` that does not form an address makes the feed invalid. Keys the feed
// does not define are ignored.
//
// The address is kept as the text the feed wrote: the host rule of the download compares the host
// as written.
struct Release {
    QString version; // short version, compared with AppInfo::version()
    QString build; // build number, compared with AppInfo::build(); also what skipping records
    QString date; // publication date as text; not interpreted
    QString url; // the release's disk image
    QString sha256; // the image's SHA-256 as hex text, compared without regard to case
    std::optional<QString> minimumSystemVersion; // shown, never enforced
    std::optional<QString> notes; // release notes

    bool operator==(const Release&) const = default;

    // Absent when the bytes are not a valid feed.
    static std::optional<Release> fromJson(const QByteArray& bytes);
    static std::optional<Release> fromJson(const QJsonObject& object);
    QJsonObject toJson() const;
};
