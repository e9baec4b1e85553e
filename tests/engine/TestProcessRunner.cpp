#include "support/TestMain.h"
class TestProcessRunner : public QObject { Q_OBJECT private slots: void placeholder() {} };
QUILLFERN_TEST_MAIN(TestProcessRunner)
#include "TestProcessRunner.moc"
