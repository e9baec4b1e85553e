/*
 * Sets the Windows user by overwriting USER in an environment before use.
 */
#include "platform/WineProfile.h"

namespace WineProfile {

QString userName()
{
    return QStringLiteral("crossover");
}

void apply(QMap<QString, QString>& environment)
{
    environment.insert(QStringLiteral("USER"), userName());
}

} // namespace WineProfile
