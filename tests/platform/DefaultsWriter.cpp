// Stores one text value in the user-defaults store and ends, the way the application ends:
//   DefaultsWriter quit <key> <value>     the change is made inside the running event loop, which
//                                         is asked to quit at once
//   DefaultsWriter return <key> <value>   the change is made and main returns without ever turning
//                                         the event loop
// Either way the value must be in the file afterwards.

#include "platform/Defaults.h"

#include <QCoreApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4)
        return 2;
    const QString mode = arguments.at(1);
    const QString key = arguments.at(2);
    const QString value = arguments.at(3);
    if (mode == QLatin1String("return")) {
        Defaults::shared().setString(key, value);
        return 0;
    }
    QTimer::singleShot(0, &app, [&] {
        Defaults::shared().setString(key, value);
        QCoreApplication::quit();
    });
    return app.exec();
}
