/*
 * Builds the error record and turns any caught exception into one.
 */
#include "engine/QuillfernError.h"

#include <utility>

// The text for what() is made from the member, because the parameter of the same name has already
// been moved from.
QuillfernError::QuillfernError(QString message, std::optional<QString> details, std::optional<QString> logName,
                               std::optional<QString> guideID)
    : message(std::move(message))
    , details(std::move(details))
    , logName(std::move(logName))
    , guideID(std::move(guideID))
    , m_what(this->message.toUtf8())
{
}

const char* QuillfernError::what() const noexcept
{
    return m_what.constData();
}

// The pointer must not be null. The catch for QuillfernError has to come first, or the
// std::exception one would take it and drop its other fields.
QuillfernError QuillfernError::from(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const QuillfernError& e) {
        return e;
    } catch (const std::exception& e) {
        return QuillfernError(QString::fromUtf8(e.what()));
    } catch (...) {
        return QuillfernError(QStringLiteral("Unbekannter Fehler."));
    }
}
