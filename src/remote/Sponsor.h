#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One sponsor announcement of the feed sponsors.json (a JSON array of them, in the order shown).
// `id`, `title`, `text`, `action` and `url` are required; the rest may be absent. Dates are
// internet date-times with a zone and without fractional seconds. One element that does not
// decode rejects the whole document. Keys the feed does not define are ignored.
//
// The address is kept as written: the click rule compares its host as written. Every text is
// shown as plain text.
struct Sponsor {
    QString id; // identity of the announcement
    QString title; // headline on the card
    QString text; // one sentence under the headline
    QString action; // caption of the action button
    QString url; // what the action button opens, once it passes the click rule
    std::optional<QString> symbol; // symbol of the icon tile
    std::optional<QString> tint; // colour of the icon tile as six hex digits, "#" optional
    std::optional<QDateTime> startsAt; // first moment it may be shown
    std::optional<QDateTime> endsAt; // last moment it may be shown
    std::optional<QString> minVersion; // lowest application version that may show it

    bool operator==(const Sponsor&) const = default;

    static std::optional<Sponsor> fromJson(const QJsonObject& object);
    QJsonObject toJson() const;

    // A whole document; absent when it is not an array of announcements.
    static std::optional<QList<Sponsor>> listFromJson(const QByteArray& bytes);
};
