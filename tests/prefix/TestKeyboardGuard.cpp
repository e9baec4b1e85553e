/*
 * Checks how KeyboardGuard rewrites an environment map, with a temporary resources folder that
 * holds a dummy shim file. init() builds the folder, points Paths at it and clears the remembered
 * lookup, and cleanup() undoes the last two. In between, one table of rows drives apply() with the
 * shim in place, another with the file gone, and the last test pins how long library() keeps its
 * answer.
 */
#include "prefix/KeyboardGuard.h"

#include "platform/Paths.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

using Env = QMap<QString, QString>;

namespace {
const QString insert = QStringLiteral("DYLD_INSERT_LIBRARIES");
const QString preload = QStringLiteral("LD_PRELOAD");
} // namespace

// Where the keyboard shim is found and how it is named in a Wine process's environment: once, last,
// in the insertion list, and mirrored into the loader's preload list.
class TestKeyboardGuard : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void appliesTheShimOnceAndLast_data();
    void appliesTheShimOnceAndLast();
    void leavesTheEnvironmentWithoutTheShim_data();
    void leavesTheEnvironmentWithoutTheShim();
    void looksTheShimUpOnce();

private:
    std::unique_ptr<QTemporaryDir> m_resources;
    QString m_shim;
};

void TestKeyboardGuard::init()
{
    m_resources = std::make_unique<QTemporaryDir>();
    m_shim = m_resources->filePath(QStringLiteral("libquillfern_zozozuva.so"));
    TestSupport::writeFile(m_shim, "ELF");
    Paths::setResourcesDirectoryForTesting(m_resources->path());
    // A shim once found is kept even when the resources folder changes, so without this reset a
    // row would still see the previous row's path.
    KeyboardGuard::resetForTesting();
}

void TestKeyboardGuard::cleanup()
{
    Paths::setResourcesDirectoryForTesting(std::nullopt);
    KeyboardGuard::resetForTesting();
}

// "SHIM" in the texts stands for the shim's path in the resources folder.
void TestKeyboardGuard::appliesTheShimOnceAndLast_data()
{
    QTest::addColumn<Env>("before");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<QString>("preloaded");

    QTest::newRow("nothing inserted yet") << Env {} << "SHIM"
                                          << "SHIM";
    // Split at the colons this gives four pieces. The empty one goes, and so does the old shim,
    // recognised by its file name although its folder differs. That leaves a.so and b.so, with the
    // current shim added at the end.
    QTest::newRow("other libraries keep their order, an empty piece and an older shim go")
        << Env {{insert, "/opt/a.so::/old/folder/libquillfern_zozozuva.so:/opt/b.so"}} << "/opt/a.so:/opt/b.so:SHIM"
        << "/opt/a.so:/opt/b.so:SHIM";
    QTest::newRow("shim already present: named once, moved last")
        << Env {{insert, "SHIM:/opt/a.so"}} << "/opt/a.so:SHIM"
        << "/opt/a.so:SHIM";
    QTest::newRow("applied twice gives the same") << Env {{insert, "SHIM"}, {preload, "SHIM"}} << "SHIM"
                                                  << "SHIM";
    QTest::newRow("inherited preload stays first") << Env {{preload, "/usr/lib/libasan.so"}} << "SHIM"
                                                   << "/usr/lib/libasan.so:SHIM";
    QTest::newRow("preload list with blanks, an older shim in it")
        << Env {{preload, "/usr/lib/libasan.so /old/libquillfern_zozozuva.so"}} << "SHIM"
        << "/usr/lib/libasan.so:SHIM";
}

void TestKeyboardGuard::appliesTheShimOnceAndLast()
{
    QFETCH(Env, before);
    QFETCH(QString, inserted);
    QFETCH(QString, preloaded);
    // The rows are built before init() has run, so they cannot know the temporary path and carry a
    // placeholder that is filled in here.
    for (QString& value : before)
        value.replace(QStringLiteral("SHIM"), m_shim);

    Env environment = before;
    environment.insert(QStringLiteral("WINEPREFIX"), QStringLiteral("/p"));
    KeyboardGuard::apply(environment);

    QCOMPARE(environment.value(insert), inserted.replace(QStringLiteral("SHIM"), m_shim));
    QCOMPARE(environment.value(preload), preloaded.replace(QStringLiteral("SHIM"), m_shim));
    QCOMPARE(environment.value(QStringLiteral("WINEPREFIX")), QStringLiteral("/p"));
    // One more entry for WINEPREFIX, and one for each list that was absent before. With only a
    // preload list given, that is 1 + 1 + 1 + 0 = 3.
    QCOMPARE(environment.size(), before.size() + 1 + !before.contains(insert) + !before.contains(preload));
}

void TestKeyboardGuard::leavesTheEnvironmentWithoutTheShim_data()
{
    QTest::addColumn<bool>("removedAfterLookup");
    QTest::newRow("resources hold no shim") << false;
    QTest::newRow("shim found, then removed") << true;
}

void TestKeyboardGuard::leavesTheEnvironmentWithoutTheShim()
{
    QFETCH(bool, removedAfterLookup);
    // Asking first makes the guard remember the path, so apply() must notice by itself that the
    // file has gone since.
    if (removedAfterLookup)
        QCOMPARE(KeyboardGuard::library(), std::optional<QString>(m_shim));
    QVERIFY(QFile::remove(m_shim));

    // The empty piece must survive: without a shim the list is not even tidied up.
    const Env before {{insert, QStringLiteral("/opt/a.so::/opt/b.so")}, {preload, QStringLiteral("/opt/c.so")}};
    Env environment = before;
    KeyboardGuard::apply(environment);
    QCOMPARE(environment, before);

    Env empty;
    KeyboardGuard::apply(empty);
    QVERIFY(empty.isEmpty());
}

void TestKeyboardGuard::looksTheShimUpOnce()
{
    QCOMPARE(KeyboardGuard::library(), std::optional<QString>(m_shim));
    // A different resources folder later on does not move the shim the app already found.
    QTemporaryDir other;
    Paths::setResourcesDirectoryForTesting(other.path());
    QCOMPARE(KeyboardGuard::library(), std::optional<QString>(m_shim));

    // After the reset the search runs again, now in the other folder, which is empty.
    KeyboardGuard::resetForTesting();
    QCOMPARE(KeyboardGuard::library(), std::nullopt);
}

QUILLFERN_TEST_MAIN(TestKeyboardGuard)
#include "TestKeyboardGuard.moc"
