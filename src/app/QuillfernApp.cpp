#include "app/QuillfernApp.h"

#include "engine/SystemTuning.h"

namespace {
// Runs before QApplication's own constructor, which may already open descriptors and threads.
int& raiseLimitFirst(int& argc)
{
    SystemTuning::raiseOpenFileLimit();
    return argc;
}
} // namespace

QuillfernApp::QuillfernApp(int& argc, char** argv)
    : QApplication(raiseLimitFirst(argc), argv)
{
    setApplicationName(QStringLiteral("Quillfern"));
    setApplicationVersion(QStringLiteral(QUILLFERN_VERSION));
}
