#pragma once

#include <QMap>
#include <QProcessEnvironment>
#include <QString>

// The child's whole environment, nothing of this application's own added. A default-made
// QProcessEnvironment is an empty one (only QProcessEnvironment::InheritFromParent inherits), so an
// empty map starts the child with no variables at all.
inline QProcessEnvironment exactEnvironment(const QMap<QString, QString>& environment)
{
    QProcessEnvironment result;
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        result.insert(it.key(), it.value());
    return result;
}
