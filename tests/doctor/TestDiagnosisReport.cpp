/*
 * Checks the text report on the machine and its settings: which label/value rows it has, what they
 * say, and how rows and findings are laid out. Tests store a setting, a file or an override, then
 * build the rows anew and pick one by its label, because a list of rows keeps the values it was
 * built with. The rows draw on state shared by the whole process, namely the defaults, the
 * singletons, the bundle and display overrides and the default locale. That state therefore has to
 * be reset between tests, and a reload has to follow the store it reads.
 */
#include "doctor/DiagnosisReport.h"

#include "doctor/Doctor.h"
#include "engine/EngineManager.h"
#include "planning/HardwareProfile.h"
#include "platform/Defaults.h"
#include "platform/Displays.h"
#include "prefix/ShaderCache.h"
#include "remote/AppInfo.h"
#include "remote/Consent.h"
#include "remote/RemoteConfig.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QDir>

#include <sys/resource.h>

using Row = DiagnosisReport::TechnicalRow;

namespace {

// The value of the row with this label; fails the test when there is none.
QString valueOf(const QList<Row>& rows, const QString& label)
{
    for (const Row& row : rows) {
        if (row.label == label)
            return row.value;
    }
    // qFail() records the failure but does not leave this function, and the QFAIL macro would not
    // fit because it returns without a value. The caller therefore goes on with a null string
    // after a missing row.
    QTest::qFail(qPrintable(QStringLiteral("no row ") + label), __FILE__, __LINE__);
    return {};
}

// Needs quillfernDirectory() to yield a value, since the result is dereferenced directly. The
// "file:" rows of the settings table are written below this folder.
QString dataRoot()
{
    return *EngineManager::quillfernDirectory();
}

} // namespace

// Qt Test calls init() before and cleanup() after every test function, and again for every row of
// a data table. A stored setting in one row of settingsAndStateShowInTheirRows therefore cannot
// reach the next row.
class TestDiagnosisReport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void reportLaysOutRowsAndFindings();
    void rowsComeInTheirOrder();
    void settingsAndStateShowInTheirRows_data();
    void settingsAndStateShowInTheirRows();
    void displayRateGivesTheEvenFrameRates();
    void sizesOfTheCachesAreWholeMegabytes();
    void configurationRowNamesWhenAndWhichStand();
    void reportWithoutFindingsEndsWithTheLogsFolder();
};

void TestDiagnosisReport::init()
{
    // The order matters: the home is reset first, so that the two singletons reload from the fresh
    // store. Reloading first would leave them with what the previous test had stored, for example
    // the artwork switch or the cached configuration.
    TestSupport::PrivateHome::reset();
    Consent::shared().reloadForTesting();
    RemoteConfig::shared().reloadForTesting();
}

void TestDiagnosisReport::cleanup()
{
    // Both overrides end here and not at the end of the tests that set them, because a failed
    // QCOMPARE returns from the test function at once and would skip any statement after it.
    AppInfo::setBundleForTesting(std::nullopt);
    Displays::setForTesting(std::nullopt);
}

void TestDiagnosisReport::reportLaysOutRowsAndFindings()
{
    // Labels are padded by characters, not bytes: "Gleichmäßige Bildraten" has 22 characters and
    // 24 bytes in UTF-8; a label beyond 24 characters keeps its length and gets no padding.
    const QList<Row> rows {
        {QStringLiteral("Chip"), QStringLiteral("Apple M2 Pro")},
        {QStringLiteral("Gleichmäßige Bildraten"), QStringLiteral("24, 30, 40, 60, 120")},
        {QStringLiteral("Shader-Zwischenspeicher"), QStringLiteral("12 MB")},
        {QStringLiteral("Ein Etikett über vierundzwanzig"), QStringLiteral("lang")},
        {QStringLiteral("Mehrzeilig"), QStringLiteral("eins\nzwei")},
    };
    // One finding per severity, so that each bracketed word of the report occurs once. The ids "a"
    // to "d" do not show up in the expected text; of these fields the report prints severity,
    // title and evidence.
    QList<Finding> findings;
    findings.append({QStringLiteral("a"), Severity::blocker, QStringLiteral("Rosetta fehlt"),
        QStringLiteral("arch -x86_64 schlug fehl"), {}, {}, {}, {}});
    findings.append({QStringLiteral("b"), Severity::problem, QStringLiteral("Schriften fehlen"),
        QStringLiteral("3 von 11"), {}, {}, {}, {}});
    // The evidence is empty on purpose: the report still writes its line, which then consists of
    // the four spaces of indentation.
    findings.append({QStringLiteral("c"), Severity::hint, QStringLiteral("Wenig Platz"), QString(), {}, {}, {}, {}});
    findings.append({QStringLiteral("d"), Severity::fine, QStringLiteral("Engine läuft"), QStringLiteral("wine-8.0"),
        {}, {}, {}, {}});

    // Labels are filled up to 24 characters and followed by one space, so "Chip" gets 20 + 1
    // spaces and its value starts in the 26th character. The label of 31 characters keeps just the
    // one space. A value with a line feed is passed through as it is, so its second line "zwei"
    // starts at the left edge.
    const QString expected = QStringLiteral("Quillfern-Diagnosebericht\n"
                                            "=========================\n"
                                            "Chip                     Apple M2 Pro\n"
                                            "Gleichmäßige Bildraten   24, 30, 40, 60, 120\n"
                                            "Shader-Zwischenspeicher  12 MB\n"
                                            "Ein Etikett über vierundzwanzig lang\n"
                                            "Mehrzeilig               eins\n"
                                            "zwei\n"
                                            "\n"
                                            "Befunde\n"
                                            "-------------------------\n"
                                            "[Blockiert] Rosetta fehlt\n"
                                            "    arch -x86_64 schlug fehl\n"
                                            "[Problem] Schriften fehlen\n"
                                            "    3 von 11\n"
                                            "[Hinweis] Wenig Platz\n"
                                            "    \n"
                                            "[In Ordnung] Engine läuft\n"
                                            "    wine-8.0");
    QCOMPARE(DiagnosisReport::report(rows, findings), expected);

    // Without findings the rows end the text, without a line feed.
    QCOMPARE(DiagnosisReport::report(rows.mid(0, 1), {}),
        QStringLiteral("Quillfern-Diagnosebericht\n=========================\nChip                     Apple M2 Pro"));
}

// Compares the labels as one list, so a row that is missing, added or moved fails the test. The
// same number of rows, 27, is part of the line count in
// reportWithoutFindingsEndsWithTheLogsFolder().
void TestDiagnosisReport::rowsComeInTheirOrder()
{
    // Must be set before the rows are built. It fixes version and build number, which gives the
    // first row a text that can be written down here.
    AppInfo::setBundleForTesting(AppInfo::BundleFacts {QStringLiteral("1.4"), QStringLiteral("212")});
    const QList<Row> rows = DiagnosisReport::technicalRows();
    QStringList labels;
    for (const Row& row : rows)
        labels << row.label;
    QCOMPARE(labels,
        QStringList({"Quillfern", "macOS", "Chip", "CPU-Kerne", "GPU-Kerne", "Arbeitsspeicher", "Bildwiederholrate",
            "Gleichmäßige Bildraten", "Leistungsprofil", "Grafikübersetzung", "Grafikkarten-Kennung", "D3DMetal",
            "Wine-Binary", "Energiemodus", "Bildratendeckel", "Anzeige im Spiel", "Texturspeicher", "MetalFX",
            "Metal-4-Backend", "Dateizugriffs-Grenze", "Startbeschleuniger", "Shader-Zwischenspeicher",
            "Windows-Programme", "Titelbilder", "Konfiguration", "Datenordner", "Protokolle"}));

    // The machine's own facts, as the hardware profile reads them.
    QCOMPARE(valueOf(rows, "Quillfern"), QStringLiteral("Version 1.4 · Vorschau (Build 212)"));
    // These values differ from machine to machine, so the expected texts are put together from the
    // same HardwareProfile calls. What the comparison pins down is the wording around the numbers,
    // such as "(4P/4E)" or " GB".
    QCOMPARE(valueOf(rows, "Chip"), HardwareProfile::chipName());
    QCOMPARE(valueOf(rows, "CPU-Kerne"),
        QStringLiteral("%1 (%2P/%3E)")
            .arg(HardwareProfile::totalCores())
            .arg(HardwareProfile::performanceCores())
            .arg(HardwareProfile::efficiencyCores()));
    QCOMPARE(valueOf(rows, "Arbeitsspeicher"), QString::number(HardwareProfile::memoryGB()) + " GB");
    QCOMPARE(valueOf(rows, "Texturspeicher"), QString::number(HardwareProfile::memoryTexturePercent()) + " %");

    rlimit limit {};
    // Limits belong to the process, so the test can ask for the very numbers that the row shows:
    // first the soft limit, then the hard one. The cast to quint64 prints an unlimited value as
    // its plain number.
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    QCOMPARE(valueOf(rows, "Dateizugriffs-Grenze"),
        QString::number(quint64(limit.rlim_cur)) + " von " + QString::number(quint64(limit.rlim_max)));
    QCOMPARE(valueOf(rows, "Datenordner"), QDir::homePath() + "/.local/share/Quillfern");
    QCOMPARE(valueOf(rows, "Protokolle"), QDir::homePath() + "/.local/share/Quillfern/Logs");
}

// Each row stores at most one value and names one report row with its expected text. Pairs such as
// "absent" and "off" show which reading a setting has when nothing is stored.
void TestDiagnosisReport::settingsAndStateShowInTheirRows_data()
{
    QTest::addColumn<QString>("key"); // a defaults key, or "file:<path under the data root>"
    QTest::addColumn<QVariant>("value"); // absent: nothing stored
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("expected");

    // Default-constructed, so isValid() is false. It has to be a QVariant because a streamed value
    // must have the type its column was declared with.
    const QVariant nothing;
    QTest::newRow("power mode absent") << "perf.powerMode" << nothing << "Energiemodus"
                                       << "Automatisch";
    QTest::newRow("power mode balanced") << "perf.powerMode" << QVariant("balanced") << "Energiemodus"
                                         << "Ausgewogen";
    QTest::newRow("power mode maximum") << "perf.powerMode" << QVariant("maximum") << "Energiemodus"
                                        << "Volle Leistung";
    // A stored text that is none of the known modes reads like an absent one, "Automatisch".
    QTest::newRow("power mode of another text") << "perf.powerMode" << QVariant("turbo") << "Energiemodus"
                                                << "Automatisch";
    QTest::newRow("no manual cap") << "perf.fpscap.manual" << nothing << "Bildratendeckel"
                                   << "nach Energiemodus";
    // Stores the switch for a manual cap but no cap. The row then says "aus" and no longer "nach
    // Energiemodus".
    QTest::newRow("manual cap of 0") << "perf.fpscap.manual" << QVariant(true) << "Bildratendeckel"
                                     << "aus";
    QTest::newRow("profile absent") << "perf.profile" << nothing << "Leistungsprofil"
                                    << "Bewährt";
    QTest::newRow("profile experimental") << "perf.profile" << QVariant("experimental") << "Leistungsprofil"
                                          << "Experimentell";
    QTest::newRow("backend wined3d") << "perf.backend" << QVariant("wined3d") << "Grafikübersetzung"
                                     << "Standard (sofort einsatzbereit)";
    QTest::newRow("identity absent") << "perf.identity" << nothing << "Grafikkarten-Kennung"
                                     << "Automatisch (empfohlen)";
    QTest::newRow("identity GeForce") << "perf.identity" << QVariant("geForceRTX") << "Grafikkarten-Kennung"
                                      << "GeForce RTX — schaltet DLSS frei";
    QTest::newRow("identity Radeon") << "perf.identity" << QVariant("radeon") << "Grafikkarten-Kennung"
                                     << "Radeon — schaltet FSR frei";
    QTest::newRow("overlay absent") << "perf.overlay" << nothing << "Anzeige im Spiel"
                                    << "Aus";
    QTest::newRow("overlay detailed") << "perf.overlay" << QVariant("detailed") << "Anzeige im Spiel"
                                      << "Ausführlich";
    QTest::newRow("overlay of the app") << "perf.overlay" << QVariant("quillfern") << "Anzeige im Spiel"
                                        << "Quillfern-Anzeige";
    // MetalFX counts as on when nothing is stored, so turning it off needs a stored false. That is
    // why both cases are listed.
    QTest::newRow("MetalFX by default") << "perf.metalfx" << nothing << "MetalFX"
                                        << "an";
    QTest::newRow("MetalFX off") << "perf.metalfx" << QVariant(false) << "MetalFX"
                                 << "aus";
    QTest::newRow("Metal 4 on") << "perf.metal4" << QVariant(true) << "Metal-4-Backend"
                                << "an (experimentell)";
    QTest::newRow("no toolkit imported") << "file:d3dmetal.version" << nothing << "D3DMetal"
                                         << "nicht importiert";
    // The file ends with a line feed that must not reach the report, since it would break the row
    // into two lines.
    QTest::newRow("toolkit imported") << "file:d3dmetal.version" << QVariant("3.0b2\n") << "D3DMetal"
                                      << "3.0b2";
    QTest::newRow("no engine") << "file:WineCX/Wine Crossover 26.1.0.app/Contents/Resources/wine/bin/wine" << nothing
                               << "Wine-Binary"
                               << "fehlt";
    // The same path as in the case before, now with a file in place, which turns "fehlt" into
    // "vorhanden".
    QTest::newRow("engine in place") << "file:WineCX/Wine Crossover 26.1.0.app/Contents/Resources/wine/bin/wine"
                                     << QVariant("#!/bin/sh\n") << "Wine-Binary"
                                     << "vorhanden";
    // With an invalid value the test stores nothing, so the key of this row and of the two below
    // is not used.
    QTest::newRow("no programs") << "" << nothing << "Windows-Programme"
                                 << "0 eingetragen";
    QTest::newRow("server never warmed") << "" << nothing << "Startbeschleuniger"
                                         << "kalt";
    QTest::newRow("GPU cores unknown on this machine") << "" << nothing << "GPU-Kerne"
                                                       << "unbekannt";
}

// Puts the value where the key points, then builds the rows and compares the one named by the
// label.
void TestDiagnosisReport::settingsAndStateShowInTheirRows()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, label);
    QFETCH(QString, expected);

    // The prefix is five characters long, so mid(5) leaves the relative path:
    // "file:d3dmetal.version" is written to "d3dmetal.version" under the data root. Without a
    // value the file is simply not created.
    if (key.startsWith(QLatin1String("file:"))) {
        if (value.isValid())
            TestSupport::writeFile(dataRoot() + '/' + key.mid(5), value.toString().toUtf8());
    } else if (value.typeId() == QMetaType::Bool) {
        // Booleans are handled before the general case, which would store them as the text "true"
        // or "false".
        Defaults::shared().setBool(key, value.toBool());
    } else if (value.isValid()) {
        Defaults::shared().setString(key, value.toString());
    }
    // The expected "unbekannt" holds just where no core count can be read. On other machines the
    // case is skipped, because the count cannot be overridden from this table.
    if (label == QLatin1String("GPU-Kerne") && HardwareProfile::gpuCores())
        QSKIP("this machine reports a GPU core count");

    QCOMPARE(valueOf(DiagnosisReport::technicalRows(), label), expected);
}

void TestDiagnosisReport::displayRateGivesTheEvenFrameRates()
{
    // No display with a rate: the ladder for an unknown rate.
    Displays::setForTesting(QList<Displays::Mode> {{0, 1920, 1080}});
    // A rate of 0 stands for a display that reports none. The ladder expected for it contains 45
    // and 90, which do not divide 120, so it cannot be mistaken for the one of a 120 Hz display.
    QList<Row> rows = DiagnosisReport::technicalRows();
    QCOMPARE(valueOf(rows, "Bildwiederholrate"), QStringLiteral("unbekannt"));
    QCOMPARE(valueOf(rows, "Gleichmäßige Bildraten"), QStringLiteral("30, 40, 45, 60, 90, 120"));

    // The fastest display decides.
    Displays::setForTesting(QList<Displays::Mode> {{59.94, 1920, 1080}, {119.88, 2560, 1440}});
    // 119.88 is rounded to 120, and the slower display stands first in the list to show that
    // position does not decide. The frame rates are 120 divided by 5, 4, 3, 2 and 1, so each frame
    // stays for a whole number of refreshes.
    rows = DiagnosisReport::technicalRows();
    QCOMPARE(valueOf(rows, "Bildwiederholrate"), QStringLiteral("120 Hz"));
    QCOMPARE(valueOf(rows, "Gleichmäßige Bildraten"), QStringLiteral("24, 30, 40, 60, 120"));
}

void TestDiagnosisReport::sizesOfTheCachesAreWholeMegabytes()
{
    // With no cache written yet the row is still there and says 0.
    QCOMPARE(valueOf(DiagnosisReport::technicalRows(), "Shader-Zwischenspeicher"), QStringLiteral("0 MB"));

    // 2.5 MiB and 1 MiB in two games' caches: 3.5 rounds to the even 4.
    const QString cache = *ShaderCache::root();
    // Multiplied before it is halved, so the integer arithmetic is exact: 2621440 bytes.
    TestSupport::writeFile(cache + "/game.exe/shaders.bin", QByteArray(5 * 1048576 / 2, 'x'));
    // A hidden file in a second game's folder. It has to be counted, since 2.5 MiB alone could not
    // show as 4 MB.
    TestSupport::writeFile(cache + "/other.exe/.hidden", QByteArray(1048576, 'x'));
    QCOMPARE(valueOf(DiagnosisReport::technicalRows(), "Shader-Zwischenspeicher"), QStringLiteral("4 MB"));

    // The artwork switch off shows "aus" however large the artwork cache is.
    QVERIFY(valueOf(DiagnosisReport::technicalRows(), "Titelbilder").startsWith(QStringLiteral("an · ")));
    QCOMPARE(valueOf(DiagnosisReport::technicalRows(), "Titelbilder"), QStringLiteral("an · 0 MB zwischengespeichert"));
    // Nothing turns the switch on again in this test; the reset and reload in init() do that for
    // the next one.
    Consent::shared().setGameArtworkEnabled(false);
    QCOMPARE(valueOf(DiagnosisReport::technicalRows(), "Titelbilder"), QStringLiteral("aus"));
}

void TestDiagnosisReport::configurationRowNamesWhenAndWhichStand()
{
    QCOMPARE(valueOf(DiagnosisReport::technicalRows(), "Konfiguration"),
        QStringLiteral("eingebaute Werte (noch nicht geladen)"));

    // The expected texts pass this date through dateAndTime(), so the first comparisons hold in
    // whatever locale the tests run.
    const QDateTime loaded(QDate(2025, 3, 12), QTime(14, 5), Qt::LocalTime);
    // Date and content are stored under separate keys, and RemoteConfig has already read the store
    // in init(). The new values count once it reloads. The content "{}" has no "stand", so the row
    // ends after the date.
    Defaults::shared().setDate(QStringLiteral("config.cacheDate"), loaded);
    Defaults::shared().setData(QStringLiteral("config.cache"), QByteArrayLiteral("{}"));
    RemoteConfig::shared().reloadForTesting();
    QCOMPARE(valueOf(DiagnosisReport::technicalRows(), "Konfiguration"),
        QStringLiteral("geladen ") + DiagnosisReport::dateAndTime(loaded));

    Defaults::shared().setData(QStringLiteral("config.cache"), QByteArrayLiteral(R"({"stand": "2025-03 Frühling"})"));
    RemoteConfig::shared().reloadForTesting();
    QCOMPARE(valueOf(DiagnosisReport::technicalRows(), "Konfiguration"),
        QStringLiteral("geladen ") + DiagnosisReport::dateAndTime(loaded)
            + QStringLiteral(" · Stand 2025-03 Frühling"));

    // The date with its short month name and the time in hours and minutes, as the locale writes them.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The three texts are collected before any of them is compared. A failing comparison would
    // return at once and leave a foreign default locale to the tests that follow.
    const QString german = DiagnosisReport::dateAndTime(loaded);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString american = DiagnosisReport::dateAndTime(loaded);
    QLocale::setDefault(QLocale::c()); // its short time carries seconds
    const QString plain = DiagnosisReport::dateAndTime(loaded);
    QLocale::setDefault(QLocale::system());
    QCOMPARE(german, QStringLiteral("12. März 2025, 14:05"));
    QCOMPARE(plain, QStringLiteral("12 Mar 2025, 14:05"));
    // Just the start is compared, because the space and the day-period mark after the minutes
    // depend on the locale data in use.
    QVERIFY2(american.startsWith(QStringLiteral("Mar 12, 2025, 2:05")), qPrintable(american));
}

void TestDiagnosisReport::reportWithoutFindingsEndsWithTheLogsFolder()
{
    // A precondition for the rest: with a finding the text would go on after the rows with an
    // empty line and the section "Befunde".
    QVERIFY(Doctor::shared().findings().isEmpty());
    const QString report = DiagnosisReport::report();
    const QStringList lines = report.split(QLatin1Char('\n'));
    // The heading, its ruler and the 27 rows. The count also shows that no value brings a line
    // feed of its own.
    QCOMPARE(lines.size(), 29);
    QCOMPARE(lines.at(0), QStringLiteral("Quillfern-Diagnosebericht"));
    QCOMPARE(lines.at(1), QString(25, QLatin1Char('=')));
    // Every value begins in the 26th character.
    const QList<Row> rows = DiagnosisReport::technicalRows();
    // Two lines stand above the rows, hence i + 2. Characters 0 to 23 hold the padded label,
    // character 24 the separating space, and the value must begin at 25 with something visible. A
    // label of more than 24 characters would fail here.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QCOMPARE(lines.at(i + 2).left(24).trimmed(), rows.at(i).label);
        QCOMPARE(lines.at(i + 2).at(24), QLatin1Char(' '));
        QVERIFY(lines.at(i + 2).size() > 25 && !lines.at(i + 2).at(25).isSpace());
    }
    // The label has 10 characters and 15 spaces follow, which makes the 25 before the value. No
    // line feed may come after the folder.
    QVERIFY(report.endsWith(
        QStringLiteral("Protokolle               ") + QDir::homePath() + "/.local/share/Quillfern/Logs"));
}

// The test class carries Q_OBJECT inside a .cpp file, so the output of moc has to be included
// after it for the program to link.
QUILLFERN_TEST_MAIN(TestDiagnosisReport)
#include "TestDiagnosisReport.moc"
