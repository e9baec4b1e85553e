#pragma once

#include <QString>
#include <QUuid>

#include <exception>
#include <optional>

// What a failed user action shows: the error sheet's texts. Every alert gets a new id, so a second
// failure replaces the sheet's content even when its texts are the same.
struct AppAlert {
    QUuid id;
    QString title;
    QString message;
    std::optional<QString> details;
    std::optional<QString> logName; // log under Logs, without ".log"
    std::optional<QString> guideID; // the troubleshooting guide that explains the error

    // The alert for a failed action, titled "Etwas ist schiefgelaufen": the four texts of a
    // QuillfernError, or the description of any other error as the message.
    static AppAlert from(std::exception_ptr error);

    bool operator==(const AppAlert&) const = default;
};
