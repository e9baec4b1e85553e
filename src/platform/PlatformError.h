#pragma once

#include <QString>

#include <stdexcept>

// An error the platform reports in its own words: a file that cannot be written, a program that
// cannot be started. Its description is the platform's text, passed on unchanged.
struct PlatformError : std::runtime_error {
    explicit PlatformError(const QString& text)
        : std::runtime_error(text.toStdString())
    {
    }
    QString text() const { return QString::fromUtf8(what()); }
};
