#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

// One measured play session of one game in one launch configuration: the frame rates read from the
// game's log after the session closed. Kept in measurements.json.
struct PlayMeasurement {
    QUuid id; // new for every measurement
    QString appID;
    QDateTime date; // when the session closed
    QString configuration; // the plan's signature: the key of the configuration
    QString configurationLabel; // the plan's German label of it
    double median = 0; // frames per second
    double percentile20 = 0;
    int sampleCount = 0; // frame rates measured
    double minutes = 0; // from the session's start to its close

    bool operator==(const PlayMeasurement&) const = default;

    // Keys are the field names; "id" as upper-case UUID text, "date" as seconds since
    // 2001-01-01 00:00:00 UTC with fractions.
    QJsonValue toJson() const;
    // Absent unless every key is there with its type: text for the texts (and a UUID for "id"),
    // numbers for the rest, a whole number for "sampleCount".
    static std::optional<PlayMeasurement> fromJson(const QJsonValue& json);
};

// One game's measurements of one configuration taken together.
struct ConfigurationResult {
    QString configuration;
    QString label; // the label of the group's first measurement
    double median = 0; // the middle value of the sessions' medians
    double percentile20 = 0; // the middle value of the sessions' 20th percentiles
    int sessions = 0;
    QDateTime lastPlayed; // the latest measurement's date

    bool operator==(const ConfigurationResult&) const = default;
};
