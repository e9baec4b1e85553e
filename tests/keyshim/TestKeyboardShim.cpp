/*
 * Drives a host program with the shim preloaded and compares what it prints with expected reports
 * and notices, then inspects the built libraries with nm and readelf. In the table-driven tests a
 * row's template goes through script to become the host's arguments, runHost starts the process
 * and parses its output into a HostRun, and verifyRun compares that with the row. Every row gets a
 * new host process, so sources and settings from one row cannot reach the next. The symbol tests
 * start no host; they parse tool output, and empty output from a tool makes them fail.
 */
#include "support/TestMain.h"
#include "support/TestPaths.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>

// The keyboard shim as Wine processes get it: preloaded (LD_PRELOAD) into a host program that asks
// the stand-in input-source library for the current keyboard input source. The host reports, per
// call, which installed source came back and how the references moved; the shim's notices are its
// standard error.

namespace {

// To the host these are plain labels: the option in the script, not the name, decides how a source
// behaves. The rows install kotoeri as not select-capable and emoji as a palette.
const QString us = QStringLiteral("com.apple.keylayout.US");
const QString german = QStringLiteral("com.apple.keylayout.German");
const QString french = QStringLiteral("com.apple.keylayout.French");
const QString dvorak = QStringLiteral("com.apple.keylayout.Dvorak");
const QString kotoeri = QStringLiteral("com.apple.inputmethod.Kotoeri.RomajiTyping.Japanese");
const QString emoji = QStringLiteral("com.apple.CharacterPaletteIM");

// Must match the shim's output byte for byte. The closing newline lets a row with several
// substitutions join its notices with +. When there is no current source, the rows pass "(keine)"
// as the missing one.
QByteArray notice(const QString& missing, const QString& taken)
{
    return "quillfern-tastatur: " + missing.toUtf8() + " fehlt in Wines Liste, nehme " + taken.toUtf8() + "\n";
}

// A host script from a template whose %1, %2, … stand for identifiers (which hold no spaces).
QStringList script(const char* steps, const QStringList& identifiers)
{
    QString text = QString::fromLatin1(steps);
    // Each arg call fills the lowest-numbered marker left, at every place it occurs, so the list
    // order decides the numbering. With {us, german}, "--keyboard %1 --keyboard %2 --current %2"
    // gets us in the first pass and german twice in the second. An identifier that itself held a
    // marker such as %2 would be altered by a later pass.
    for (const QString& identifier : identifiers)
        text = text.arg(identifier);
    return text.split(u' ', Qt::SkipEmptyParts);
}

// A host and the preload value that belongs with it. The value may be a colon-separated list, as
// the address sanitizer build uses.
struct Build {
    QString host;
    QString preload; // LD_PRELOAD
};

Build plainBuild()
{
    return {TestPaths::given("KEYSHIM_HOST"), TestPaths::given("KEYSHIM_LIBRARY")};
}

// One parsed report line. The numbers start at -1, which verifyRun never expects, so a field
// absent from the line fails the comparison instead of passing as 0.
struct CallReport {
    QString returned;
    int callerReferences = -1;
    int leaked = -1;
    int overReleased = -1;
    int strayObjects = -1;
};

// The defaults describe a run that failed. The reports in calls stand in the order of the script's
// --call steps.
struct HostRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray standardError;
    QList<CallReport> calls;
};

// Runs the host script with the shim preloaded. The test variable is absent unless `testVariable`
// is given (the empty text counts as given).
HostRun runHost(const Build& build, const QStringList& steps, const std::optional<QString>& testVariable = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A value inherited from the shell running the tests would force substitutions in rows that
    // expect none.
    environment.remove(QStringLiteral("QUILLFERN_ZOZOZUVA_TEST"));
    if (testVariable)
        environment.insert(QStringLiteral("QUILLFERN_ZOZOZUVA_TEST"), *testVariable);
    // Replaces an inherited LD_PRELOAD rather than adding to it, so the host gets exactly the
    // libraries of this build.
    environment.insert(QStringLiteral("LD_PRELOAD"), build.preload);
    // The stand-in counts references itself; the sanitizer's leak check would only see the host.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));

    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(build.host, steps);
    HostRun run;
    // A host that cannot start, runs longer than 30 seconds or crashes counts as not finished. A
    // bad script still ends normally, with exit code 2, and is caught by the later comparisons.
    run.finished = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.standardError = process.readAllStandardError();
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    for (const QByteArray& line : lines) {
        // Splitting after the final newline leaves an empty last element, which must not become a
        // report.
        if (line.isEmpty())
            continue;
        CallReport report;
        // Splitting at spaces works because identifiers hold none. "returned=none
        // callerReferences=0" gives two fields, each cut at its equals sign into key and value;
        // unknown keys are ignored.
        for (const QByteArray& field : line.split(' ')) {
            const qsizetype equals = field.indexOf('=');
            const QByteArray key = field.left(equals);
            const QByteArray value = field.mid(equals + 1);
            if (key == "returned")
                report.returned = QString::fromUtf8(value);
            else if (key == "callerReferences")
                report.callerReferences = value.toInt();
            else if (key == "leaked")
                report.leaked = value.toInt();
            else if (key == "overReleased")
                report.overReleased = value.toInt();
            else if (key == "strayObjects")
                report.strayObjects = value.toInt();
        }
        run.calls.append(report);
    }
    return run;
}

// The whole run: exit, standard error byte for byte, and per call the object that came back, one
// reference for the caller (none when nothing came back), nothing leaked, nothing released twice.
void verifyRun(const HostRun& run, const QStringList& returned, const QByteArray& standardError)
{
    // A failing check returns from this function only, not from the test that called it, so
    // callers should have nothing after verifyRun that relies on its success.
    QVERIFY2(run.finished, "host did not finish");
    // Compared before the exit code, so that a bad script shows the host's own message in the
    // failure and not just the number 2.
    QCOMPARE(run.standardError, standardError);
    QCOMPARE(run.exitCode, 0);
    // Must come before the loop, which reads run.calls at every index of returned.
    QCOMPARE(run.calls.size(), returned.size());
    for (qsizetype i = 0; i < returned.size(); ++i) {
        const CallReport& call = run.calls.at(i);
        QCOMPARE(call.returned, returned.at(i));
        QCOMPARE(call.callerReferences, returned.at(i) == QLatin1String("none") ? 0 : 1);
        QCOMPARE(call.leaked, 0);
        QCOMPARE(call.overReleased, 0);
        QCOMPARE(call.strayObjects, 0);
    }
}

// Searches PATH and gives an empty string when the tool is not there; the callers check for that.
QString findTool(const QString& name)
{
    return QStandardPaths::findExecutable(name);
}

// Gives empty output on a failed start, a timeout, a crash or a non-zero exit code. Callers cannot
// tell these from a tool that printed nothing, so they must treat empty output as a failure.
QByteArray runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// Symbol names as readelf prints them, without a version suffix.
QString bareSymbol(const QByteArray& name)
{
    // Cuts at the first @, which covers both the @ and the @@ form: "name@@V1" and "name@V1" both
    // become "name".
    const qsizetype at = name.indexOf('@');
    return QString::fromLatin1(at < 0 ? name : name.left(at));
}

} // namespace

// Qt Test fills a table from the slot ending in _data and then runs the slot of the same name once
// per row.
class TestKeyboardShim : public QObject
{
    Q_OBJECT

private slots:
    void answersWithAListedSource_data()
    {
        // Values streamed into a row must follow this order and these types. testVariable counts
        // only when testVariableSet is true; the two together tell an absent variable from an
        // empty one.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("testVariableSet");
        QTest::addColumn<QString>("testVariable");
        QTest::addColumn<QStringList>("returned");
        QTest::addColumn<QByteArray>("standardError");

        QTest::newRow("listed current source comes back silently")
            << script("--keyboard %1 --keyboard %2 --current %2 --layout %1 --call", {us, german}) << false << QString()
            << QStringList {german} << QByteArray();
        // The layout source is deliberately the second one listed: falling back to the first would
        // give us instead of german.
        QTest::newRow("listed layout source stands in for an unlisted current source") << script(
            "--keyboard %1 --keyboard %2 --unselectable-keyboard %3 --current %3 --layout %2 --call",
            {us, german, kotoeri}) << false << QString() << QStringList {german} << notice(kotoeri, german);
        // dvorak is select-capable but disabled, so being the layout source does not help it, and
        // the choice falls to us, installed first.
        QTest::newRow("first listed source when neither current nor layout source is listed") << script(
            "--keyboard %1 --keyboard %2 --unselectable-keyboard %3 --keyboard %4 --disable %4"
            " --current %3 --layout %4 --call",
            {us, german, kotoeri, dvorak}) << false << QString() << QStringList {us} << notice(kotoeri, us);
        // The palette is enabled and select-capable, so its category alone keeps it out of the
        // list.
        QTest::newRow("a palette source is not in the keyboard list")
            << script("--keyboard %1 --palette %2 --current %2 --layout %2 --call", {us, emoji}) << false << QString()
            << QStringList {us} << notice(emoji, us);
        QTest::newRow("missing current source takes the listed layout source")
            << script("--keyboard %1 --keyboard %2 --current none --layout %2 --call", {us, german}) << false
            << QString() << QStringList {german} << notice(QStringLiteral("(keine)"), german);
        QTest::newRow("missing current and layout source take the first listed source")
            << script("--keyboard %1 --keyboard %2 --current none --layout none --call", {us, german}) << false
            << QString() << QStringList {us} << notice(QStringLiteral("(keine)"), us);
        // Each source misses the list for a different reason: kotoeri is not select-capable, emoji
        // is not a keyboard, us is disabled. With nothing to substitute, even an unlisted current
        // source comes back.
        QTest::newRow("empty list hands back the current source silently")
            << script("--unselectable-keyboard %1 --palette %2 --keyboard %3 --disable %3 --current %1 --layout %3"
                      " --call",
                   {kotoeri, emoji, us})
            << false << QString() << QStringList {kotoeri} << QByteArray();
        // With "none" returned, verifyRun expects no reference for the caller.
        QTest::newRow("empty list hands back a missing current source silently")
            << script("--unselectable-keyboard %1 --current none --layout %1 --call", {kotoeri}) << false << QString()
            << QStringList {QStringLiteral("none")} << QByteArray();
        // us would qualify both as layout and as first listed source, so the failing list is what
        // prevents a substitution here.
        QTest::newRow("list that cannot be made hands back the current source silently") << script(
            "--keyboard %1 --unselectable-keyboard %2 --current %2 --layout %1 --list-fails --call",
            {us, kotoeri}) << false << QString() << QStringList {kotoeri} << QByteArray();
        // german is both current and layout source, so getting us shows that the variable bypasses
        // both.
        QTest::newRow("empty test variable takes the first listed source although the current one is listed")
            << script("--keyboard %1 --keyboard %2 --current %2 --layout %2 --call", {us, german}) << true
            << QStringLiteral("") << QStringList {us} << notice(german, us);
        // The notice names us twice, because the substitute is the same source as the current one.
        QTest::newRow("test variable with a value substitutes even the first listed source")
            << script("--keyboard %1 --keyboard %2 --current %1 --layout %2 --call", {us, german}) << true
            << QStringLiteral("1") << QStringList {us} << notice(us, us);
        // Four calls but three notices. The first two find french disabled and no layout source,
        // so us comes back twice; after --enable french is returned silently; after --disable the
        // layout source german takes over.
        QTest::newRow("every substitution prints its own line and each call follows the settings")
            << script("--keyboard %1 --keyboard %2 --keyboard %3 --disable %3 --current %3 --layout none --call --call"
                      " --enable %3 --call --disable %3 --layout %2 --call",
                   {us, german, french})
            << false << QString() << QStringList {us, us, french, german}
            << notice(french, us) + notice(french, us) + notice(french, german);
    }

    void answersWithAListedSource()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, testVariableSet);
        QFETCH(QString, testVariable);
        QFETCH(QStringList, returned);
        QFETCH(QByteArray, standardError);

        const HostRun run
            = runHost(plainBuild(), steps, testVariableSet ? std::optional<QString>(testVariable) : std::nullopt);
        verifyRun(run, returned, standardError);
    }

    void identifierStaysInsideItsBuffer_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("preload");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("returned");
        QTest::addColumn<QByteArray>("standardError");

        // 127 bytes and the terminating zero exactly fill a 128-byte buffer; one byte more has to
        // be cut.
        const QString fits = QString(127, u'f');
        const QString oneTooMany = QString(128, u'g');
        const QString umlauts = QString(100, u'ä'); // 200 bytes of two-byte characters
        const QString chosenLong = QString(300, u'z');

        QList<std::pair<QString, Build>> builds {{QStringLiteral("plain"), plainBuild()}};
        // The instrumented rows are added only when the build provides those paths. The
        // sanitizer's runtime stands before the shim in the preload list because it has to be
        // loaded first.
        if (TestPaths::isGiven("KEYSHIM_ASAN_HOST")) {
            // Instrumented twins: a write or read past either 128-byte buffer aborts the host.
            builds.append({QStringLiteral("address sanitizer"),
                Build {TestPaths::given("KEYSHIM_ASAN_HOST"),
                    TestPaths::given("KEYSHIM_ASAN_RUNTIME") + u':' + TestPaths::given("KEYSHIM_ASAN_LIBRARY")}});
        }
        for (const auto& [label, build] : builds) {
            // Starts a row with the build's two columns filled in; the caller streams the
            // remaining three. The label keeps row names distinct between builds, as in "127 bytes
            // fit whole, plain".
            const auto row = [&](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(name), label)))
                    << build.host << build.preload;
            };
            row("127 bytes fit whole") << script(
                "--keyboard %1 --unselectable-keyboard %2 --current %2 --call", {us, fits})
                                       << QStringList {us} << notice(fits, us);
            row("128 bytes are cut to 127")
                << script("--keyboard %1 --unselectable-keyboard %2 --current %2 --call", {us, oneTooMany})
                << QStringList {us} << notice(oneTooMany.left(127), us);
            // 63 characters take 126 bytes. The 64th would end at byte 128, and the one byte still
            // free must stay unused rather than hold half a character.
            row("multi-byte characters are cut whole")
                << script("--keyboard %1 --unselectable-keyboard %2 --current %2 --call", {us, umlauts})
                << QStringList {us} << notice(umlauts.left(63), us);
            // Only the notice is cut to 127 bytes; the host still reports the full 300 characters,
            // since the source itself is returned unchanged. This covers the identifier of the
            // chosen source, the rows above that of the missing one.
            row("long identifier of the chosen source")
                << script("--keyboard %1 --current none --call", {chosenLong}) << QStringList {chosenLong}
                << notice(QStringLiteral("(keine)"), chosenLong.left(127));
        }
    }

    void identifierStaysInsideItsBuffer()
    {
        QFETCH(QString, host);
        QFETCH(QString, preload);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, returned);
        QFETCH(QByteArray, standardError);

        const HostRun run = runHost(Build {host, preload}, steps);
        verifyRun(run, returned, standardError);
    }

    // Every Wine process gets the shim, whether or not it ever asks for an input source: loading
    // it (and the library beside it) must work and stay silent.
    void preloadIntoAnyProgramIsSilent()
    {
        const QString program = findTool(QStringLiteral("true"));
        QVERIFY(!program.isEmpty());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_PRELOAD"), TestPaths::given("KEYSHIM_LIBRARY"));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, {});
        QVERIFY(process.waitForFinished(30000));
        // The loader reports a library it cannot preload on standard error and runs the program
        // anyway, so the exit code alone would not show a shim that failed to load.
        QCOMPARE(process.readAllStandardError(), QByteArray());
        QCOMPARE(process.exitCode(), 0);
    }

    // ELF has no interposition table: the preloaded shim replaces the call by exporting its name,
    // and exports nothing else.
    void exportsOnlyTheReplacedCall()
    {
        const QString nm = findTool(QStringLiteral("nm"));
        QVERIFY(!nm.isEmpty());
        const QByteArray symbols
            = runTool(nm, {QStringLiteral("-D"), QStringLiteral("--defined-only"), TestPaths::given("KEYSHIM_LIBRARY")});
        QStringList names;
        for (const QByteArray& line : symbols.split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // A defined symbol's line has three fields: address, type letter and name. The empty
            // last line falls out here.
            if (fields.size() == 3)
                names.append(bareSymbol(fields.at(2)));
        }
        // Comparing the whole list catches an additional export as well as a missing one, and an
        // nm run that failed, which leaves the list empty.
        QCOMPARE(names, QStringList {QStringLiteral("TISCopyCurrentKeyboardInputSource")});
    }

    // The input-source library binds its own calls inside itself, so the preloaded shim, which
    // replaces one of its exported names, never receives them: no dynamic relocation of the library
    // refers to a symbol the library defines.
    void inputSourceLibraryBindsItsOwnCallsInside()
    {
        const QString readelf = findTool(QStringLiteral("readelf"));
        QVERIFY(!readelf.isEmpty());
        const QString library = TestPaths::given("KEYSHIM_INPUTSOURCE_LIBRARY");

        QSet<QString> defined;
        const QByteArray symbolTable = runTool(readelf, {QStringLiteral("-W"), QStringLiteral("--dyn-syms"), library});
        for (const QByteArray& line : symbolTable.split('\n')) {
            // Num: Value Size Type Bind Vis Ndx Name
            const QList<QByteArray> fields = line.simplified().split(' ');
            // UND marks a symbol the library imports rather than defines. The size check also
            // drops entries without a name, which have one field fewer.
            if (fields.size() >= 8 && fields.at(0).endsWith(':') && fields.at(6) != "UND")
                defined.insert(bareSymbol(fields.at(7)));
        }
        // Both names must have been found, or the final loop could pass merely because the symbol
        // table was not read properly.
        QVERIFY(defined.contains(QStringLiteral("TISCopyCurrentKeyboardInputSource")));
        QVERIFY(defined.contains(QStringLiteral("CFRelease")));

        QStringList relocated;
        const QByteArray relocations = runTool(readelf, {QStringLiteral("-W"), QStringLiteral("-r"), library});
        QVERIFY(!relocations.isEmpty());
        for (const QByteArray& line : relocations.split('\n')) {
            // Offset Info Type Symbol-value Symbol-name + Addend
            const QList<QByteArray> fields = line.simplified().split(' ');
            // Relocations without a symbol, such as relative ones, have fewer fields and are left
            // out: they are resolved inside the library and cannot be redirected by name.
            if (fields.size() >= 5 && fields.at(2).startsWith("R_"))
                relocated.append(bareSymbol(fields.at(4)));
        }
        // Guards against a parse that matched nothing, which would leave the loop below with
        // nothing to check.
        QVERIFY(!relocated.isEmpty());
        // A name in both sets would be looked up by the loader at run time, where the preloaded
        // shim's export of the same name comes first.
        for (const QString& name : relocated)
            QVERIFY2(!defined.contains(name), qPrintable(name + QStringLiteral(" is bound through the loader")));
    }
};

QUILLFERN_TEST_MAIN(TestKeyboardShim)
#include "TestKeyboardShim.moc"
