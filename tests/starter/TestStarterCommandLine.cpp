/*
 * Runs the starter's string functions against tables of command lines and module paths, and
 * compares the results with Qt strings. A row's texts become zero-terminated UTF-16 units, go to
 * the function under test, and come back as QString for the comparison. Functions that write get a
 * buffer with guard units behind its capacity, so both a wrong text and a write past the end show
 * up. The expected command line is the quoted real path, then the tail of the original line, then
 * the extra switches if the row wants them.
 */
#include "support/TestMain.h"

#include "starter/StarterCommandLine.h"

#include <QObject>
#include <QString>
#include <QTest>

#include <vector>

namespace {

const QString kRealPath = QStringLiteral("C:\\Steam\\bin\\cef\\cef.win64\\steamwebhelper-real.exe");
// The leading blank separates the switches from whatever stands before them, since neither the
// tail nor the closing quote brings one along.
const QString kSwitches = QStringLiteral(" --in-process-gpu --disable-gpu-sandbox");
// 0xFFFF is no Unicode character and occurs in none of the rows, so a guard overwritten with text
// or with a terminator differs from it.
constexpr StarterChar kGuard = 0xFFFF;
constexpr size_t kGuardUnits = 16;

// Both utf16() and size() count code units, so U+1F600 takes two entries. The tested functions
// receive a bare pointer and need the added zero to find the end; for an empty text it is the only
// entry. The vector must outlive the use of its data().
std::vector<StarterChar> units(const QString& text)
{
    std::vector<StarterChar> result(text.utf16(), text.utf16() + text.size());
    result.push_back(0);
    return result;
}

// Without a length, fromUtf16() reads up to the first zero, so the units must be terminated. What
// follows the terminator is ignored, just as a C caller would ignore it.
QString text(const StarterChar* units)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(units));
}

// A buffer of `capacity` units followed by guard units that no write may reach.
struct GuardedBuffer {
    // The usable units start with the guard value too, not with zero. A terminator found there
    // later was therefore written by the tested function.
    explicit GuardedBuffer(size_t capacity)
        : capacity(capacity)
        , units(capacity + kGuardUnits, kGuard)
    {
    }
    // Looks only at the units from index `capacity` on; those before it belong to the tested
    // function and may hold anything.
    bool guardsIntact() const
    {
        for (size_t i = capacity; i < units.size(); ++i) {
            if (units[i] != kGuard)
                return false;
        }
        return true;
    }
    // The room a function is told about. It is kGuardUnits smaller than units.size(), so calls
    // must pass this field and not the size of the vector.
    size_t capacity;
    std::vector<StarterChar> units;
};

} // namespace

// Qt Test finds the rows of a test through the slot of the same name with "_data" behind it and
// runs the test once for each row, so the two names must change together.
class TestStarterCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void buildsHelperCommandLine_data();
    void buildsHelperCommandLine();
    void findsRealHelperBesideItself_data();
    void findsRealHelperBesideItself();
};

// The rows cover two separate rules. The tail starts behind the first token: after the closing
// quote if the line starts with a quote, otherwise at the first blank. The switches are left out
// when "--type=" or "--in-process-gpu" occurs anywhere in the line, even in the part that the tail
// drops.
void TestStarterCommandLine::buildsHelperCommandLine_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QString>("tail");
    QTest::addColumn<bool>("switchesAdded");

    const QString q = QStringLiteral("\"");
    QTest::newRow("main process gets the switches at the very end")
        << q + "C:\\Steam\\bin\\cef\\cef.win64\\steamwebhelper.exe" + q + " -nocrashdialog -lang=de_DE"
        << " -nocrashdialog -lang=de_DE" << true;
    QTest::newRow("renderer child passes unchanged")
        << q + "C:\\Steam\\steamwebhelper.exe" + q + " --type=renderer --field-trial-handle=1,2 --lang=de"
        << " --type=renderer --field-trial-handle=1,2 --lang=de" << false;
    QTest::newRow("gpu child passes unchanged")
        << q + "C:\\Steam\\steamwebhelper.exe" + q + " --type=gpu-process --no-sandbox"
        << " --type=gpu-process --no-sandbox" << false;
    QTest::newRow("--type= as the very last text counts") << q + "steamwebhelper.exe" + q + " -x --type="
                                                          << " -x --type=" << false;
    QTest::newRow("--type without = is no child marker") << q + "steamwebhelper.exe" + q + " --type renderer"
                                                         << " --type renderer" << true;
    QTest::newRow("--type= inside the quoted first token counts")
        << q + "C:\\odd--type=dir\\steamwebhelper.exe" + q + " -nocrashdialog"
        << " -nocrashdialog" << false;
    QTest::newRow("--type= inside the unquoted first token counts")
        << "C:\\odd--type=dir\\steamwebhelper.exe -nocrashdialog"
        << " -nocrashdialog" << false;
    QTest::newRow("existing --in-process-gpu gets nothing, not even the sandbox switch")
        << q + "steamwebhelper.exe" + q + " -nocrashdialog --in-process-gpu"
        << " -nocrashdialog --in-process-gpu" << false;
    QTest::newRow("--in-process-gpu inside the first token counts")
        << q + "C:\\--in-process-gpu\\steamwebhelper.exe" + q + " -nocrashdialog"
        << " -nocrashdialog" << false;
    QTest::newRow("--disable-gpu-sandbox alone still gets both switches")
        << q + "steamwebhelper.exe" + q + " --disable-gpu-sandbox"
        << " --disable-gpu-sandbox" << true;
    QTest::newRow("quoted first token with blanks, no arguments")
        << q + "C:\\Program Files (x86)\\Steam\\steamwebhelper.exe" + q << "" << true;
    QTest::newRow("unquoted first token, no arguments") << "steamwebhelper.exe"
                                                        << "" << true;
    QTest::newRow("empty command line") << ""
                                        << "" << true;
    // With no closing quote the first token runs to the end of the line, arguments included, so
    // nothing is left for the tail.
    QTest::newRow("unclosed quote leaves an empty tail") << q + "C:\\Steam\\steamwebhelper.exe -nocrashdialog -lang=de"
                                                         << "" << true;
    QTest::newRow("unclosed quote around --type= still counts as child")
        << q + "C:\\Steam\\steamwebhelper.exe --type=renderer"
        << "" << false;
    QTest::newRow("tail begins right behind the closing quote") << q + "steamwebhelper.exe" + q + "-nocrashdialog"
                                                                << "-nocrashdialog" << true;
    QTest::newRow("unquoted first token ends at the first blank, which the tail keeps")
        << "C:\\Steam\\steamwebhelper.exe  -a   -b "
        << "  -a   -b " << true;
    QTest::newRow("a tab does not end the unquoted first token") << "steamwebhelper.exe\t-nocrashdialog -lang=de"
                                                                 << " -lang=de" << true;
    QTest::newRow("a tab-joined --type= is dropped with the first token but still counts")
        << "steamwebhelper.exe\t--type=renderer"
        << "" << false;
    QTest::newRow("tail keeps tabs, quotes and backslashes unchanged")
        << q + "steamwebhelper.exe" + q + "\t\"--url=a b\" \\\"x\\\\ \""
        << "\t\"--url=a b\" \\\"x\\\\ \"" << true;
    // Only a quote at the very start opens a quoted token. Here the cut falls on the blank inside
    // the quotes, and the tail keeps the closing quote.
    QTest::newRow("quote inside an unquoted first token is not special") << "steam\"web helper.exe\" -x"
                                                                         << " helper.exe\" -x" << true;
    QTest::newRow("non-Latin text and surrogate pairs pass unchanged")
        << q + "C:\\Users\\J\u00fcrgen\\steamwebhelper.exe" + q + " --lang=\u65e5\u672c \U0001F600"
        << " --lang=\u65e5\u672c \U0001F600" << true;
}

void TestStarterCommandLine::buildsHelperCommandLine()
{
    QFETCH(QString, commandLine);
    QFETCH(QString, tail);
    QFETCH(bool, switchesAdded);

    const auto line = units(commandLine);
    const auto realPath = units(kRealPath);
    const QString expected
        = QStringLiteral("\"") + kRealPath + QStringLiteral("\"") + tail + (switchesAdded ? kSwitches : QString());

    // Tail and switches are checked on their own first, so that a failure tells which part of the
    // joined line is wrong.
    QCOMPARE(text(starterCommandTail(line.data())), tail);
    QCOMPARE(text(starterExtraSwitches(line.data())), switchesAdded ? kSwitches : QString());

    // The starter allocates exactly this much.
    const size_t capacity = starterCommandLineCapacity(realPath.data(), line.data());
    // In the first row this is 50 + 27 + 39 + 8 = 124 units. The finished text has 118, as two
    // quotes join the three parts, and the terminator makes 119, so five units stay unused.
    QCOMPARE(capacity, size_t(kRealPath.size() + tail.size() + (switchesAdded ? kSwitches.size() : 0) + 8));
    GuardedBuffer allocated(capacity);
    QVERIFY(starterWriteCommandLine(allocated.units.data(), capacity, realPath.data(), line.data()));
    QCOMPARE(text(allocated.units.data()), expected);
    QVERIFY(allocated.guardsIntact());

    // Text and terminator fill a buffer exactly; one unit less is refused without a write past it.
    GuardedBuffer exact(size_t(expected.size()) + 1);
    QVERIFY(starterWriteCommandLine(exact.units.data(), exact.capacity, realPath.data(), line.data()));
    QCOMPARE(text(exact.units.data()), expected);
    GuardedBuffer tooSmall(size_t(expected.size()));
    QVERIFY(!starterWriteCommandLine(tooSmall.units.data(), tooSmall.capacity, realPath.data(), line.data()));
    // The buffer held guard values before the call, so this zero proves that a refusal leaves an
    // empty string and not half a command line.
    QCOMPARE(tooSmall.units[0], StarterChar(0));
    QVERIFY(tooSmall.guardsIntact());
}

void TestStarterCommandLine::findsRealHelperBesideItself_data()
{
    QTest::addColumn<QString>("modulePath");
    QTest::addColumn<QString>("realPath"); // empty: the starter ends with 1

    const QString name = QStringLiteral("steamwebhelper-real.exe");
    QTest::newRow("Steam's helper folder") << "C:\\Steam\\bin\\cef\\cef.win64\\steamwebhelper.exe"
                                           << "C:\\Steam\\bin\\cef\\cef.win64\\" + name;
    QTest::newRow("drive root") << "C:\\steamwebhelper.exe"
                                << "C:\\" + name;
    // The program's own file name plays no part: "starter.exe" is replaced like any other name
    // behind the last backslash.
    QTest::newRow("the last backslash decides") << "Z:\\a\\b.c\\d\\starter.exe"
                                                << "Z:\\a\\b.c\\d\\" + name;
    QTest::newRow("network share") << "\\\\server\\share\\steamwebhelper.exe"
                                   << "\\\\server\\share\\" + name;
    QTest::newRow("long-path prefix") << "\\\\?\\C:\\Steam\\steamwebhelper.exe"
                                      << "\\\\?\\C:\\Steam\\" + name;
    QTest::newRow("non-Latin folder") << "C:\\Users\\\u00c5sa\\\u65e5\\steamwebhelper.exe"
                                      << "C:\\Users\\\u00c5sa\\\u65e5\\" + name;
    QTest::newRow("no backslash fails") << "steamwebhelper.exe"
                                        << "";
    QTest::newRow("forward slashes are no separators") << "C:/Steam/steamwebhelper.exe"
                                                       << "";
    QTest::newRow("empty path fails") << ""
                                      << "";

    // 259 characters and the terminator fill the 260-unit buffer.
    const QString fitting = QStringLiteral("C:\\") + QString(259 - 3 - 1 - name.size(), QLatin1Char('a'));
    QTest::newRow("real path of 259 characters fits") << fitting + "\\steamwebhelper.exe" << fitting + "\\" + name;
    QTest::newRow("real path of 260 characters fails") << fitting + "b\\steamwebhelper.exe"
                                                       << "";
    // The own path has 3 + 400 + 1 + 18 = 422 characters here, so it is too long even before the
    // name is exchanged.
    const QString longFolder = QStringLiteral("C:\\") + QString(400, QLatin1Char('x'));
    QTest::newRow("own path far beyond the buffer fails") << longFolder + "\\steamwebhelper.exe"
                                                          << "";
}

void TestStarterCommandLine::findsRealHelperBesideItself()
{
    QFETCH(QString, modulePath);
    QFETCH(QString, realPath);

    const auto module = units(modulePath);
    GuardedBuffer buffer(STARTER_PATH_CAPACITY);
    const bool found = starterRealHelperPath(module.data(), buffer.units.data(), buffer.capacity);

    // An empty expected path doubles as the sign that the call must fail. The next check then also
    // demands an empty string in the buffer, so no partial path may remain after a failure.
    QCOMPARE(found, !realPath.isEmpty());
    QCOMPARE(text(buffer.units.data()), realPath);
    QVERIFY(buffer.guardsIntact());
}

// The class with Q_OBJECT is declared in this source file and not in a header, so its moc output
// has to be included behind it.
QUILLFERN_TEST_MAIN(TestStarterCommandLine)
#include "TestStarterCommandLine.moc"
