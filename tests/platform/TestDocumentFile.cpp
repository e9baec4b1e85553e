/*
 * Checks that loading a document deletes what an interrupted write left beside it, and nothing
 * else. The first test puts one neighbour next to games.json and calls DocumentFile::read
 * directly. The second goes through Defaults and expects a reload to clean the settings folder in
 * the same way. Both also check that the document itself still loads with its contents intact.
 */
#include "platform/Defaults.h"
#include "platform/DocumentFile.h"
#include "support/TestMain.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

// A failed open is recorded as a test failure but leaves only this helper; the calling test runs
// on. The file is closed, and so flushed, when the helper returns.
void writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(contents);
}

// Hidden and system entries are listed too, so a leftover cannot escape by a leading dot or as a
// broken link. Sorting makes the list comparable with a fixed one.
QStringList entries(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

} // namespace

class TestDocumentFile : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestSupport::PrivateHome::reset(); }

    void loadingRemovesStaleTemporaries_data();
    void loadingRemovesStaleTemporaries();
    void settingsLoadCleansTheSettingsFolder();
};

void TestDocumentFile::loadingRemovesStaleTemporaries_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("removed");

    // The writer fills "<name>.quillfern-temp-XXXXXX" and renames it over the document; a kill
    // between the two leaves it. Everything else beside the document may be the user's.
    QTest::newRow("the writer's temporary goes") << "games.json.quillfern-temp-kQzTwa" << false << true;
    QTest::newRow("a temporary with digits goes") << "games.json.quillfern-temp-A1b2C3" << false << true;
    // Here the name is the document itself, so the test puts no neighbour beside it.
    QTest::newRow("the document stays") << "games.json" << false << false;
    QTest::newRow("a user's backup stays") << "games.json.backup" << false << false;
    QTest::newRow("a user's six-letter copy stays") << "games.json.Before" << false << false;
    QTest::newRow("six random characters without the mark stay") << "games.json.kQzTwa" << false << false;
    QTest::newRow("the kept unreadable copy stays") << "games.json.unreadable" << false << false;
    // The mark must be followed by exactly six characters; this name has seven.
    QTest::newRow("seven characters stay") << "games.json.quillfern-temp-kQzTwaX" << false << false;
    // The length is right, but the hyphen is neither a letter nor a digit.
    QTest::newRow("other characters stay") << "games.json.quillfern-temp-kQz-wa" << false << false;
    QTest::newRow("another document's temporary stays") << "programs.json.quillfern-temp-kQzTwa" << false << false;
    // The name fits the pattern, so only being a folder saves it.
    QTest::newRow("a folder of that name stays") << "games.json.quillfern-temp-kQzTwb" << true << false;
}

void TestDocumentFile::loadingRemovesStaleTemporaries()
{
    QFETCH(QString, name);
    QFETCH(bool, folder);
    QFETCH(bool, removed);

    QTemporaryDir dir;
    const QString document = dir.filePath(QStringLiteral("games.json"));
    writeFile(document, "{\"spiele\": []}");
    if (folder)
        QVERIFY(QDir().mkpath(dir.filePath(name)));
    else if (name != QLatin1String("games.json"))
        writeFile(dir.filePath(name), QByteArray(2048, 'x'));

    // The cleaning is a side effect of this read; no separate call asks for it.
    const DocumentFile::ReadResult read = DocumentFile::read(document);

    QVERIFY(read.readable);
    QCOMPARE(read.contents, QByteArray("{\"spiele\": []}"));
    QCOMPARE(QFileInfo::exists(dir.filePath(name)), !removed);
}

void TestDocumentFile::settingsLoadCleansTheSettingsFolder()
{
    Defaults::shared().setString(QStringLiteral("steam.graphicsSignature"), QStringLiteral("abc"));
    // The store has to be on disk before the reload, which reads the value back from there.
    Defaults::shared().flush();
    const QString store = Defaults::filePath();
    const QString folder = QFileInfo(store).absolutePath();
    writeFile(store + QStringLiteral(".quillfern-temp-PqRsTu"), QByteArray(8192, 'p'));
    writeFile(store + QStringLiteral(".backup"), "<plist>meins");
    writeFile(store + QStringLiteral(".unreadable"), "<plist>kaputt");

    // Has to do two things: remove the temporary and still bring back the value flushed above.
    Defaults::shared().reload();
    QCOMPARE(Defaults::shared().string(QStringLiteral("steam.graphicsSignature")),
        std::optional<QString>(QStringLiteral("abc")));

    // Comparing the whole listing also catches a file too many, not just a missing one. The backup
    // and the unreadable copy must survive.
    QCOMPARE(
        entries(folder), (QStringList {QStringLiteral("defaults.plist"), QStringLiteral("defaults.plist.backup"),
            QStringLiteral("defaults.plist.unreadable")}));
}

QUILLFERN_TEST_MAIN(TestDocumentFile)
#include "TestDocumentFile.moc"
