#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

// The one error record every failure of the system travels in. `message` is the German sentence
// shown to the user and is also the error's description; the other fields are set only where they
// mean something for the failure.
struct QuillfernError : std::exception {
    QString message;
    std::optional<QString> details; // a path, an exit code, the failed address, a log tail
    std::optional<QString> logName; // log under Logs, without ".log"
    std::optional<QString> guideID; // troubleshooting guide that fits

    explicit QuillfernError(QString message, std::optional<QString> details = std::nullopt,
                            std::optional<QString> logName = std::nullopt,
                            std::optional<QString> guideID = std::nullopt);

    const char* what() const noexcept override;

    // Any error as a QuillfernError: itself when it is one, else an error whose message is its
    // description and whose other fields are absent.
    static QuillfernError from(std::exception_ptr error);

private:
    QByteArray m_what;
};
