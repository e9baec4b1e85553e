/*
 * Puts a file, a link or a folder at one path, runs a replace, copy, document write or removal on
 * it, and checks what has become of everything around it. The link's target lies in a second
 * temporary folder, so anything done through the link would show there. Every row runs the same
 * closing checks on the result, the error text, the target and leftovers.
 */
#include "platform/DocumentFile.h"
#include "platform/ItemReplacement.h"
#include "support/TestMain.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// An unreadable file yields a text that no row expects, so a missing file cannot pass for an empty
// one.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<nicht lesbar>");
}

// Opening a file this way follows links, so use it only to set the scene, not on a path where a
// link already stands.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(bytes);
}

} // namespace

// What the app may delete or replace: the item at the path itself, never what a link there leads
// to, and never a folder in place of a file.
class TestItemReplacement : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestSupport::PrivateHome::reset(); }

    void actsOnTheItemNeverThroughIt_data();
    void actsOnTheItemNeverThroughIt();
};

void TestItemReplacement::actsOnTheItemNeverThroughIt_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("standing"); // what stands at the path before
    // Stands for two expectations: the call's return value, and whether the error text stays
    // empty.
    QTest::addColumn<bool>("done");

    QTest::newRow("replacing a file") << "replace" << "file" << true;
    QTest::newRow("replacing a link replaces the link, not its target") << "replace" << "link" << true;
    QTest::newRow("replacing a folder is refused") << "replace" << "folder" << false;
    QTest::newRow("copying over a link replaces the link") << "copy" << "link" << true;
    QTest::newRow("writing a document over a link replaces the link") << "document" << "link" << true;
    QTest::newRow("removing a link leaves its target") << "remove" << "link" << true;
    QTest::newRow("removing a folder is refused") << "remove" << "folder" << false;
}

void TestItemReplacement::actsOnTheItemNeverThroughIt()
{
    QFETCH(QString, action);
    QFETCH(QString, standing);
    QFETCH(bool, done);

    QTemporaryDir root;
    QTemporaryDir elsewhere; // another folder, as an earlier prefix or the user's files
    const QString target = elsewhere.filePath(QStringLiteral("fremd.exe"));
    writeFile(target, "fremd");
    // Fixed at owner read and write whatever the umask, so that a 0755 applied through the link
    // would be noticed.
    QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
    const QString path = root.filePath(QStringLiteral("steamwebhelper.exe"));
    // The folder case gets a folder inside, which later proves that a refused action deleted
    // nothing.
    if (standing == QLatin1String("file"))
        writeFile(path, "alt");
    else if (standing == QLatin1String("link"))
        QVERIFY(QFile::link(target, path));
    else
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inhalt")));
    // Stays in the root for every action, so it accounts for one entry in the count at the end.
    const QString source = root.filePath(QStringLiteral("quelle"));
    writeFile(source, "neu");

    QString error;
    bool ok = false;
    if (action == QLatin1String("replace"))
        ok = ItemReplacement::replaceWithBytes(path, "neu", 0755, &error);
    else if (action == QLatin1String("copy"))
        ok = ItemReplacement::replaceWithCopy(source, path, 0755, &error);
    else if (action == QLatin1String("document"))
        ok = DocumentFile::write(path, "neu", &error);
    else
        ok = ItemReplacement::removeFile(path, &error);

    QCOMPARE(ok, done);
    QCOMPARE(error.isEmpty(), done);
    // Whatever happened, the link's target is untouched: contents and permissions.
    QCOMPARE(contents(target), QByteArray("fremd"));
    // The mask leaves out the bits for the current user, which Qt reports besides those for owner,
    // group and others. Only the owner's read and write may remain.
    QCOMPARE(QFileInfo(target).permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
    if (!done) {
        QVERIFY(QFileInfo::exists(path + QStringLiteral("/inhalt")));
    } else if (action == QLatin1String("remove")) {
        // Asked separately because exists() follows links: a link whose target is gone would count
        // as missing.
        QVERIFY(!QFileInfo(path).isSymLink());
        QVERIFY(!QFileInfo::exists(path));
    } else {
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(contents(path), QByteArray("neu"));
        // DocumentFile::write is given no mode, so only the other two must leave the file
        // executable.
        if (action != QLatin1String("document"))
            QVERIFY(QFileInfo(path).permissions() & QFile::ExeOwner);
    }
    // No temporary is left beside it.
    QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
        QFileInfo::exists(path) || QFileInfo(path).isSymLink() ? 2 : 1);
}

QUILLFERN_TEST_MAIN(TestItemReplacement)
#include "TestItemReplacement.moc"
