#include "support/TestMain.h"
#include "support/TestPaths.h"

#include <QProcess>
#include <QTcpServer>
#include <QtTest>

// The network library is loaded when the network is first asked for, not at the start of a
// program linked as the app is; one that cannot be loaded fails every request in words.
class TestNetworkLibrary : public QObject
{
    Q_OBJECT

private slots:
    void loadedWhenTheNetworkIsFirstAskedFor_data();
    void loadedWhenTheNetworkIsFirstAskedFor();
};

void TestNetworkLibrary::loadedWhenTheNetworkIsFirstAskedFor_data()
{
    QTest::addColumn<QString>("library"); // empty: the build's
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("errorText");

    QTest::newRow("the build's library") << QString() << true
                                         << QStringLiteral("Der Server hat die Verbindung abgelehnt.");
    QTest::newRow("a library that is not there")
        << QStringLiteral("/nonexistent/libquillfern_network.so") << false
        << QStringLiteral("Die Netzwerkfunktionen von Quillfern konnten nicht geladen werden");
}

void TestNetworkLibrary::loadedWhenTheNetworkIsFirstAskedFor()
{
    QFETCH(QString, library);
    QFETCH(bool, loaded);
    QFETCH(QString, errorText);

    // A port nobody listens on: the request is refused at once.
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    QStringList arguments {QStringLiteral("https://127.0.0.1:%1/").arg(port)};
    if (!library.isEmpty())
        arguments.append(library);
    QProcess probe;
    probe.start(TestPaths::given("NETWORK_PROBE"), arguments);
    QVERIFY(probe.waitForFinished(60000));
    QCOMPARE(probe.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'));

    QVERIFY2(lines.contains(QStringLiteral("before 0")), qPrintable(lines.join(QLatin1Char('|'))));
    QVERIFY(lines.contains(QStringLiteral("after %1").arg(int(loaded))));
    QVERIFY(lines.contains(QStringLiteral("transport %1").arg(int(loaded))));
    const QString answer = lines.filter(QStringLiteral("answer ")).value(0);
    QVERIFY2(answer.startsWith(QStringLiteral("answer 0 ") + errorText), qPrintable(answer));
}

QUILLFERN_TEST_MAIN(TestNetworkLibrary)
#include "TestNetworkLibrary.moc"
