/*
 * Checks how DotNetDetection judges a prefix, both from its files (mscoree.dll and system.reg) and
 * from what a wine command prints. The file tests build a throwaway prefix with writePrefix(); the
 * command tests put a shell script at the engine's wine path with installFakeWine() and read its
 * output back through wineOutput() or queryDotNetRelease(). Calls that return tasks are run to
 * their end by await(). The tests share the wine path and the time scale, so a command test
 * installs or removes the script it needs itself, and init() puts the scale back.
 */
#include "programs/DotNetDetection.h"

#include "engine/EngineManager.h"
#include "platform/Timing.h"
#include "support/Await.h"
#include "support/Files.h"
#include "support/TestMain.h"
#include "support/WindowsPrograms.h"

#include <QTemporaryDir>

using Environment = ProcessRunner::Environment;

namespace {

// 2 + 62 bytes put the marker at offset 64, right behind a DOS header's length and well inside the
// first 256 bytes, which are the ones that count (see the row about byte 256).
const QByteArray builtinMscoree = QByteArray("MZ").append(QByteArray(62, '\0')).append("Wine builtin DLL");

// A system.reg as Wine writes it, with `body` under the .NET 4 key.
QByteArray systemReg(const QByteArray& body)
{
    // The Client key comes first with a Release of 1, so a search that took the first Release in
    // the file would report 1. The Wine key at the end closes the Full key, and the line end
    // before it finishes the last line of the body.
    return "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n"
           "[Software\\\\Microsoft\\\\NET Framework Setup\\\\NDP\\\\v4\\\\Client] 1712345678\n"
           "#time=1da8b2c3d4e5f60\n\"Release\"=dword:00000001\n\n"
           "[Software\\\\Microsoft\\\\NET Framework Setup\\\\NDP\\\\v4\\\\Full] 1712345678\n#time=1da8b2c3d4e5f60\n"
        + body + "\n[Software\\\\Wine] 1712345678\n";
}

// `count` non-empty filler lines, with blank lines between them that do not count.
QByteArray filler(int count)
{
    // Each pass adds one line that counts towards the search limit and one blank line that does
    // not, so filler(37) moves what follows by exactly 37 counted lines.
    QByteArray lines;
    for (int i = 0; i < count; ++i)
        lines += "\"Value" + QByteArray::number(i) + "\"=\"x\"\n\n";
    return lines;
}

// Puts a shell script where the game engine's wine belongs.
void installFakeWine(
    const QString& script, QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
{
    const QString wine = EngineManager::wineCXWine();
    QFile::remove(wine);
    // The "#!/bin/sh" line is added here, so callers pass the commands alone. Permissions without
    // ExeOwner give a wine that exists but cannot be started.
    TestSupport::writeFile(wine, ("#!/bin/sh\n" + script + "\n").toUtf8());
    QVERIFY(QFile::setPermissions(wine, permissions));
}

} // namespace

class TestDotNetDetection : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void nativeMscoree_data();
    void nativeMscoree();
    void release_data();
    void release();
    void presence_data();
    void presence();
    void setUpPrefixIsPresentAtOnce();
    void wineOutputWithoutEngineIsEmpty();
    void wineOutputTakesStandardOutputOnly();
    void wineOutputThatCannotStartIsEmpty();
    void wineOutputStopsAHungWine();
    void queryRelease_data();
    void queryRelease();

private:
    // std::nullopt leaves a file out of the prefix, while an empty byte array writes an empty
    // file; the tests tell the two cases apart. The returned path holds until the next call, which
    // replaces m_prefix and so deletes the earlier folder.
    QString writePrefix(const std::optional<QByteArray>& mscoree, const std::optional<QByteArray>& registry)
    {
        m_prefix = std::make_unique<QTemporaryDir>();
        if (mscoree)
            TestSupport::writeFile(
                m_prefix->filePath(QStringLiteral("drive_c/windows/system32/mscoree.dll")), *mscoree);
        if (registry)
            TestSupport::writeFile(m_prefix->filePath(QStringLiteral("system.reg")), *registry);
        return m_prefix->path();
    }

    // Owns the folder of the last writePrefix() call; it has to outlive the check that reads the
    // path.
    std::unique_ptr<QTemporaryDir> m_prefix;
};

void TestDotNetDetection::init()
{
    // Runs before each test function and each data row, so the 0.001 that
    // wineOutputStopsAHungWine() sets does not shorten the time limits of later tests.
    Timing::setScale(1.0);
}

void TestDotNetDetection::nativeMscoree_data()
{
    QTest::addColumn<std::optional<QByteArray>>("dll");
    QTest::addColumn<bool>("native");

    const QByteArray head = QByteArray("MZ").append(QByteArray(62, '\0'));
    QTest::newRow("missing") << std::optional<QByteArray>() << false;
    QTest::newRow("empty") << std::optional<QByteArray>("") << false;
    QTest::newRow("Wine builtin DLL") << std::optional(builtinMscoree + QByteArray(4096, '\0')) << false;
    QTest::newRow("Wine placeholder DLL") << std::optional(head + "Wine placeholder DLL") << false;
    // The 16-byte marker covers offsets 250 to 265, so the first 256 bytes hold just its beginning
    // and the file counts as native. The row also shows that a missing "MZ" does not make a file
    // non-native.
    QTest::newRow("marker crossing byte 256 is not seen")
        << std::optional(QByteArray(250, '\0') + "Wine builtin DLL") << true;
    QTest::newRow("Windows DLL") << std::optional(TestSupport::readBytes(TestSupport::WindowsPrograms::pe64Graphics()))
                                 << true;
}

void TestDotNetDetection::nativeMscoree()
{
    QFETCH(std::optional<QByteArray>, dll);
    QFETCH(bool, native);
    // No system.reg is written, so the answer can come from the DLL alone.
    QCOMPARE(DotNetDetection::hasNativeMscoree(writePrefix(dll, std::nullopt)), native);
}

void TestDotNetDetection::release_data()
{
    QTest::addColumn<std::optional<QByteArray>>("registry");
    QTest::addColumn<std::optional<qint64>>("release");

    using R = std::optional<qint64>;
    using Reg = std::optional<QByteArray>;
    // 0x8234d is 524288 + 9037 = 533325.
    QTest::newRow("533325 under the key")
        << Reg(systemReg("\"Release\"=dword:0008234d\n\"Version\"=\"4.8.09032\"")) << R(533325);
    QTest::newRow("upper-case hexadecimal digits") << Reg(systemReg("\"Release\"=dword:0008234D")) << R(533325);
    QTest::newRow("key name in other case")
        << Reg("[software\\\\microsoft\\\\net framework setup\\\\ndp\\\\v4\\\\full] 1\n\"Release\"=dword:00080ea8\n")
        << R(528040);
    // The 32-bit view of the registry has a key with the same ending; its Release must not be
    // taken for the 64-bit one.
    QTest::newRow("only the Wow6432Node key") << Reg(
        "[Software\\\\Wow6432Node\\\\Microsoft\\\\NET Framework Setup\\\\NDP\\\\v4\\\\Full] 1\n"
        "\"Release\"=dword:0008234d\n") << R();
    // This header begins with the whole path of the wanted key, so the closing bracket has to be
    // part of the comparison.
    QTest::newRow("subkey header does not match") << Reg(
        "[Software\\\\Microsoft\\\\NET Framework Setup\\\\NDP\\\\v4\\\\Full\\\\1033] 1\n"
        "\"Release\"=dword:0008234d\n") << R();
    // The body opens a key of its own, which ends the Full key before any Release was found.
    QTest::newRow("Release after the next key") << Reg(systemReg("\"Version\"=\"4.8\"\n[Software\\\\Other] 1\n"
                                                                 "\"Release\"=dword:0008234d"))
                                                << R();
    // The rest of the header line (Wine's time stamp) and "#time" are the first two lines.
    QTest::newRow("Release as the 40th line") << Reg(systemReg(filler(37) + "\"Release\"=dword:0008234d")) << R(533325);
    // 2 + 38 = 40 lines come before Release here, one more than in the row above, and the search
    // has stopped by then.
    QTest::newRow("Release as the 41st line") << Reg(systemReg(filler(38) + "\"Release\"=dword:0008234d")) << R();
    QTest::newRow("value name compares with case") << Reg(systemReg("\"release\"=dword:0008234d")) << R();
    QTest::newRow("value that is not hexadecimal") << Reg(systemReg("\"Release\"=dword:0008234g")) << R();
    QTest::newRow("empty value") << Reg(systemReg("\"Release\"=dword:")) << R();
    // Qt's number parsing accepts a leading plus, so this row fails if the text is handed to it
    // without a check of the digits.
    QTest::newRow("value with a sign") << Reg(systemReg("\"Release\"=dword:+8234d")) << R();
    QTest::newRow("value beyond 63 bits") << Reg(systemReg("\"Release\"=dword:80000000000000000")) << R();
    // Lines end at the line feed, so the carriage return stays behind the digits and makes the
    // value invalid. The output of reg query, further down, may have Windows line ends.
    QTest::newRow("Windows line ends") << Reg(systemReg("\"Release\"=dword:0008234d\r")) << R();
    QTest::newRow("no key") << Reg("WINE REGISTRY Version 2\n") << R();
    QTest::newRow("missing system.reg") << Reg() << R();
    // The Release line is valid and comes before the bad byte, yet nothing is reported: one byte
    // that is not UTF-8 spoils the whole answer.
    QTest::newRow("not UTF-8") << Reg(systemReg("\"Release\"=dword:0008234d\n\"Name\"=\"\xE4\"")) << R();
}

void TestDotNetDetection::release()
{
    QFETCH(std::optional<QByteArray>, registry);
    QFETCH(std::optional<qint64>, release);
    QCOMPARE(DotNetDetection::dotNetRelease(writePrefix(std::nullopt, registry)), release);
}

void TestDotNetDetection::presence_data()
{
    // The release column is the text after "dword:" in system.reg; an empty one stands for a
    // prefix without system.reg. Both conditions must hold: a native mscoree.dll and a release of
    // at least 533320 (0x82348), with 533319 as the nearest miss.
    QTest::addColumn<QByteArray>("dll");
    QTest::addColumn<QString>("release");
    QTest::addColumn<bool>("present");

    const QByteArray native = TestSupport::readBytes(TestSupport::WindowsPrograms::pe64Graphics());
    QTest::newRow("Wine's own mscoree despite release 533325") << builtinMscoree << "0008234d" << false;
    QTest::newRow("Windows mscoree with 533325") << native << "0008234d" << true;
    QTest::newRow("Windows mscoree with 528040, the 4.8 installer's own") << native << "00080ea8" << false;
    QTest::newRow("Windows mscoree with 533320") << native << "00082348" << true;
    QTest::newRow("Windows mscoree with 533319") << native << "00082347" << false;
    QTest::newRow("Windows mscoree without release") << native << "" << false;
}

void TestDotNetDetection::presence()
{
    QFETCH(QByteArray, dll);
    QFETCH(QString, release);
    QFETCH(bool, present);

    const std::optional<QByteArray> registry
        = release.isEmpty() ? std::nullopt : std::optional(systemReg("\"Release\"=dword:" + release.toLatin1()));
    QCOMPARE(TestSupport::await(DotNetDetection::hasDotNetFramework(writePrefix(dll, registry))), present);
}

void TestDotNetDetection::setUpPrefixIsPresentAtOnce()
{
    const QString prefix = writePrefix(builtinMscoree, std::nullopt);
    // The temporary object is gone at the end of this statement and takes its folder with it; the
    // path serves as the name of a prefix that was not marked.
    const QString other = QTemporaryDir().path();
    QVERIFY(!TestSupport::await(DotNetDetection::hasDotNetFramework(prefix)));

    // The set-up succeeded; Wine has not written system.reg yet.
    DotNetDetection::markReady(prefix + QStringLiteral("/"));
    // Marked with a slash at the end and asked without one: both spellings mean the same prefix.
    // The mark also outweighs Wine's own mscoree.dll, which is still in place.
    QVERIFY(DotNetDetection::isMarkedReady(prefix));
    QVERIFY(TestSupport::await(DotNetDetection::hasDotNetFramework(prefix)));
    QVERIFY(!TestSupport::await(DotNetDetection::hasDotNetFramework(other)));
}

void TestDotNetDetection::wineOutputWithoutEngineIsEmpty()
{
    // Earlier tests may have left a script here. A missing engine gives an empty string, not an
    // exception.
    QFile::remove(EngineManager::wineCXWine());
    const QStringList arguments {QStringLiteral("reg")};
    QCOMPARE(TestSupport::await(DotNetDetection::wineOutput(arguments, {})), QString());
}

void TestDotNetDetection::wineOutputTakesStandardOutputOnly()
{
    // The bar after each argument shows that "a b" arrives as one argument. ${HOME-unset} prints
    // "unset" when HOME is not set, which proves that the process gets the passed environment and
    // nothing of the test's own. Octal 377 is a byte that cannot occur in UTF-8 and comes back as
    // U+FFFD.
    installFakeWine(QStringLiteral("printf '%s|' \"$@\"\n"
                                   "printf 'V=%s H=%s\\n' \"$QUILLFERN_VALUE\" \"${HOME-unset}\"\n"
                                   "echo 'to standard error' >&2\n"
                                   "printf 'bad \\377 byte\\n'"));
    const QStringList arguments {QStringLiteral("reg"), QStringLiteral("query"), QStringLiteral("a b")};
    const Environment environment {{QStringLiteral("QUILLFERN_VALUE"), QStringLiteral("Grüße")}};
    QCOMPARE(TestSupport::await(DotNetDetection::wineOutput(arguments, environment)),
        QStringLiteral("reg|query|a b|V=Grüße H=unset\nbad \uFFFD byte\n"));
}

void TestDotNetDetection::wineOutputThatCannotStartIsEmpty()
{
    installFakeWine(QStringLiteral("echo started"), QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(TestSupport::await(DotNetDetection::wineOutput({}, {})), QString());
}

void TestDotNetDetection::wineOutputStopsAHungWine()
{
    // 30 s shrink to 30 ms; the hung command's partial output is dropped.
    Timing::setScale(0.001);
    // exec lets sleep take over the shell's process id, so stopping the started process stops the
    // sleep too, and no child is left holding the output open.
    installFakeWine(QStringLiteral("echo partial\nexec /bin/sleep 600"));
    QCOMPARE(TestSupport::await(DotNetDetection::wineOutput({}, {})), QString());
}

void TestDotNetDetection::queryRelease_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<std::optional<qint64>>("release");

    QTest::newRow("reg query's answer") << QByteArray(
        "\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full\r\n"
        "    Release    REG_DWORD    0x8234d\r\n\r\n")
                                        << std::optional<qint64>(533325);
    QTest::newRow("upper-case digits") << QByteArray("REG_DWORD 0x80EA8") << std::optional<qint64>(528040);
    // The prefix has to be a lower-case "0x", although the digits may have either case.
    QTest::newRow("upper-case X is no number") << QByteArray("REG_DWORD 0X8234d") << std::optional<qint64>();
    QTest::newRow("missing key") << QByteArray("reg: Unable to find the specified registry key\r\n")
                                 << std::optional<qint64>();
    QTest::newRow("number beyond 63 bits") << QByteArray("0x80000000000000000") << std::optional<qint64>();
}

void TestDotNetDetection::queryRelease()
{
    QFETCH(QByteArray, output);
    QFETCH(std::optional<qint64>, release);

    // The answer goes through a file and cat, so its carriage returns and backslashes reach the
    // output without passing through shell quoting.
    QTemporaryDir dir;
    TestSupport::writeFile(dir.filePath(QStringLiteral("output")), output);
    const QString arguments = dir.filePath(QStringLiteral("arguments"));
    // arg() fills %1 and %2 and leaves the shell's %s alone, since a place marker needs a digit.
    // The arguments are written one per line for the comparison below.
    installFakeWine(QStringLiteral("printf '%s\\n' \"$@\" > '%1'\n/bin/cat '%2'")
                        .arg(arguments, dir.filePath(QStringLiteral("output"))));
    QCOMPARE(TestSupport::await(DotNetDetection::queryDotNetRelease({})), release);
    // Read after the query has run, because the script writes this file; the command is the same
    // whatever the answer was.
    QCOMPARE(TestSupport::readText(arguments),
        QStringLiteral("reg\nquery\nHKLM\\SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full\n/v\nRelease\n"));
}

QUILLFERN_TEST_MAIN(TestDotNetDetection)
#include "TestDotNetDetection.moc"
