#pragma once

#include <QString>
#include <QTemporaryDir>

namespace TestSupport {

// A temporary home for the whole test process: HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and
// XDG_CACHE_HOME point into a fresh folder that is removed at the end. Create it before the
// application object.
class PrivateHome
{
public:
    PrivateHome();
    ~PrivateHome();

    static QString path();
    // Empties the home again (data root, defaults, caches) between test functions.
    static void reset();

private:
    QTemporaryDir m_dir;
};

} // namespace TestSupport
