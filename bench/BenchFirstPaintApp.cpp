// The app as its entry point starts it (src/app/main.cpp), with the paint probe of BenchFirstPaint
// and the addresses of the network that the benchmark stands in for.

#include "FirstPaintProbe.h"

#include "app/QuillfernApp.h"
#include "remote/AppInfo.h"
#include "steam/ArtworkStore.h"

int main(int argc, char* argv[])
{
    QuillfernApp app(argc, argv);
    const QString root = qEnvironmentVariable("BENCH_SERVER_ROOT");
    if (!root.isEmpty()) {
        AppInfo::setServerRootForTesting(root);
        ArtworkStore::setDefaultBaseForTesting(root + QStringLiteral("steam/apps"));
    }
    FirstPaintProbe::Probe probe("GameTile");
    app.start();
    return app.exec();
}
