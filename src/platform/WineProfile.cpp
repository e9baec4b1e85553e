#include "platform/WineProfile.h"

#include <pwd.h>
#include <unistd.h>

namespace WineProfile {

QString userName()
{
    const QString fromEnvironment = qEnvironmentVariable("USER");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    if (const passwd* account = ::getpwuid(::getuid()))
        return QString::fromLocal8Bit(account->pw_name);
    return QStringLiteral("crossover");
}

} // namespace WineProfile
