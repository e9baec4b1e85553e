#include "platform/OutsideFile.h"
#include "support/TestMain.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

void writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(contents);
}

} // namespace

// The one reader of files the app does not own: what stands at the path decides whether it is read
// at all, and a budget decides how much.
class TestOutsideFile : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestSupport::PrivateHome::reset(); }

    void readsOnlyRegularFilesWithinBudget_data();
    void readsOnlyRegularFilesWithinBudget();
};

void TestOutsideFile::readsOnlyRegularFilesWithinBudget_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("a regular file gives its last lines")
        << "regular" << true << QStringList {QStringLiteral("zwei"), QStringLiteral("drei")};
    // The open would wait for a writer that never comes; the test would hang without O_NONBLOCK.
    QTest::newRow("a named pipe is not read and does not block") << "fifo" << false << QStringList();
    QTest::newRow("a link is not followed") << "link" << false << QStringList();
    QTest::newRow("a folder is not read") << "folder" << false << QStringList();
    QTest::newRow("a missing file is not read") << "missing" << false << QStringList();
    // Four GiB (sparse): only the budget at its end is read, and the cut first line is dropped.
    QTest::newRow("a huge file is read from its end within the budget")
        << "huge" << true << QStringList {QStringLiteral("vorletzte Zeile"), QStringLiteral("letzte Zeile")};
    QTest::newRow("invalid UTF-8 becomes a replacement character")
        << "invalid" << true << QStringList {QStringLiteral("gut"), QStringLiteral("kaputt \uFFFD hier")};
}

void TestOutsideFile::readsOnlyRegularFilesWithinBudget()
{
    QFETCH(QString, kind);
    QFETCH(bool, read);
    QFETCH(QStringList, lines);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wine.log"));
    const QString secret = dir.filePath(QStringLiteral("geheim.txt"));
    writeFile(secret, "eins\nzwei\ndrei\n");
    constexpr qint64 budget = 4096;
    if (kind == QLatin1String("regular"))
        writeFile(path, "eins\n\nzwei\r\ndrei\n");
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(secret, path));
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("wine.log")));
    else if (kind == QLatin1String("huge")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(4LL * 1024 * 1024 * 1024));
        QVERIFY(file.seek(file.size()));
        file.write(QByteArray(budget, 'x') + "\nvorletzte Zeile\nletzte Zeile\n");
    } else if (kind == QLatin1String("invalid"))
        writeFile(path, "gut\nkaputt \xff hier\n");

    const std::optional<QStringList> got = OutsideFile::lastLines(path, 2, budget);
    QCOMPARE(got.has_value(), read);
    if (read)
        QCOMPARE(*got, lines);

    const std::optional<OutsideFile::Bytes> head = OutsideFile::head(path, budget);
    QCOMPARE(head.has_value(), read);
    if (head) {
        QVERIFY(head->bytes.size() <= budget);
        QCOMPARE(head->cutShort, kind == QLatin1String("huge"));
    }
}

QUILLFERN_TEST_MAIN(TestOutsideFile)
#include "TestOutsideFile.moc"
