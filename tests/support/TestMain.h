#pragma once

#include "platform/ReduceMotion.h"
#include "support/PrivateHome.h"

#include <QApplication>
#include <QTest>

// Like QTEST_MAIN, but the test process first gets a private, empty home (HOME and the XDG
// folders), so the data root, the defaults and the caches of a test never touch the user's. Reduce
// motion is on, so animations stand still unless a test turns motion back on.
#define QUILLFERN_TEST_MAIN(TestClass) QUILLFERN_TEST_MAIN_WITH(TestClass, QApplication)

// The same with another application class (the app's own, which raises the open-file limit and
// installs the design before the test runs).
#define QUILLFERN_TEST_MAIN_WITH(TestClass, ApplicationClass)                                                          \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                                            \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                                   \
        TestSupport::PrivateHome home;                                                                                 \
        ApplicationClass app(argc, argv);                                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        ReduceMotion::setForTesting(true);                                                                             \
        TestClass tc;                                                                                                  \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
