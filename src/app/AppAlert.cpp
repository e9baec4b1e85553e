/*
 * Whatever was thrown goes through QuillfernError::from first, so one initialiser in AppAlert's
 * field order serves every error.
 */
#include "app/AppAlert.h"

#include "engine/QuillfernError.h"

AppAlert AppAlert::from(std::exception_ptr error)
{
    const QuillfernError failure = QuillfernError::from(error);
    return AppAlert {QUuid::createUuid(), QStringLiteral("Etwas ist schiefgelaufen"), failure.message, failure.details,
        failure.logName, failure.guideID};
}
