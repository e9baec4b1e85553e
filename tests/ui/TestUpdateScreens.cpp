/*
 * Runs the update banner and sheet against the shared Updater. Tests either set the updater's
 * state directly, to look at one presentation, or have it check and download from a local HTTPS
 * server. The widgets hold no state of their own choosing: they follow the updater, and their
 * buttons change it, so each test reads both sides. init() and cleanup() frame each test and each
 * data row, because updater, consent, bundle facts and workspace are shared.
 */
#include "ui/screens/shell/UpdateBanner.h"

#include "platform/Defaults.h"
#include "platform/ReduceMotion.h"
#include "platform/Timing.h"
#include "remote/AppInfo.h"
#include "remote/Consent.h"
#include "remote/HttpsFixture.h"
#include "remote/Updater.h"
#include "support/PrivateHome.h"
#include "support/RecordingWorkspace.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "ui/design/DesignButton.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/IndeterminateBar.h"
#include "ui/design/ProgressLine.h"
#include "ui/screens/shell/UpdateSheet.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using Kind = Updater::State::Kind;
using State = Updater::State;

namespace {

// An offered release for states that are only displayed. Its checksum is no real digest, so it
// cannot stand up to a download; serveRelease() is there for that. Build 300 is above the
// installed 212 that init() sets.
Release release(
    std::optional<QString> notes = QStringLiteral("Schneller."), std::optional<QString> minimumSystem = std::nullopt)
{
    Release r;
    r.version = QStringLiteral("2.0");
    r.build = QStringLiteral("300");
    r.date = QStringLiteral("2026-03-01");
    r.url = QStringLiteral("https://quillfern.app/Quillfern-2.0.dmg");
    r.sha256 = QStringLiteral("ab");
    r.notes = notes;
    r.minimumSystemVersion = minimumSystem;
    return r;
}

// isVisibleTo() asks whether a button would be seen if the parent were shown, so it also works on
// a sheet that has not been opened. The texts come in the order of the child objects, which the
// expected lists rely on.
QStringList buttons(QWidget* in)
{
    QStringList texts;
    for (DesignButton* button : in->findChildren<DesignButton*>()) {
        if (button->isVisibleTo(in))
            texts << button->text();
    }
    return texts;
}

// Passes over hidden buttons with the same text and gives null when none fits.
DesignButton* button(QWidget* in, const QString& text)
{
    for (DesignButton* candidate : in->findChildren<DesignButton*>()) {
        if (candidate->text() == text && candidate->isVisibleTo(in))
            return candidate;
    }
    return nullptr;
}

// A label that is absent or hidden gives an empty string, so a comparison with the expected text
// fails with a readable message.
QString label(QWidget* in, const QString& name)
{
    for (QLabel* candidate : in->findChildren<QLabel*>(name)) {
        if (candidate->isVisibleTo(in))
            return candidate->text();
    }
    return {};
}

// A column as the main window has it: something above, the banner, the page below.
struct Column {
    // The window is the owner: the three pointers below are its children and are deleted with it
    // when the Column goes out of scope.
    QWidget window;
    QWidget* above;
    UpdateBanner* banner;
    QWidget* page;

    Column()
    {
        auto* layout = new QVBoxLayout(&window);
        // The basis of gap(): a hidden widget takes neither height nor spacing in a box layout, so
        // without the banner the gap is 14. With a banner of height h it is 14 + h + 14.
        layout->setSpacing(14);
        above = new QWidget(&window);
        above->setFixedHeight(40);
        banner = new UpdateBanner(&window);
        page = new QWidget(&window);
        page->setMinimumHeight(200);
        layout->addWidget(above);
        layout->addWidget(banner);
        layout->addWidget(page, 1);
        window.resize(700, 400);
        // Shown right away, so that isVisible() on the banner can become true and its movement
        // runs as it does on screen.
        window.show();
    }
    // The gap between what lies above the banner and the page.
    int gap() const { return page->y() - (above->y() + above->height()); }
};

} // namespace

// The update sheet and banner over the real updater, against a local HTTPS server that stands in
// for the maker's web server.
class TestUpdateScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void eachStateHasItsPresentation_data();
    void eachStateHasItsPresentation();
    void notesAndTheSystemNote_data();
    void notesAndTheSystemNote();
    void longNotesScrollInsideTheirBox();
    void returnPressesTheStatesDefaultButton_data();
    void returnPressesTheStatesDefaultButton();
    void theWaysOut_data();
    void theWaysOut();
    void theBannerShowsOnlyWhileAReleaseIsOffered_data();
    void theBannerShowsOnlyWhileAReleaseIsOffered();
    void theBannerMovesAlsoWithReduceMotion();
    void closingTheBannerForgetsTheAnnouncementUntilTheNextCheck();
    void fromTheBannerToTheVerifiedImage();
    void screenshots();

private:
    // Usable only after the server has started, since the port is known only then. There is no
    // slash at the end; callers add their own.
    QString origin() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_https.server().port()); }
    // Publishes a feed and the image it points to. The feed's checksum is computed from the very
    // bytes that are served, so a download of them passes the updater's check. Its build, 300, is
    // newer than the installed 212.
    void serveRelease(const QByteArray& image)
    {
        const QString sha = QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex());
        const QByteArray feed = QStringLiteral(R"({"version": "2.0", "build": "300", "date": "2026-03-01",
            "url": "%1/Quillfern-2.0.dmg", "sha256": "%2", "notes": "Schneller starten."})")
                                    .arg(origin(), sha)
                                    .toUtf8();
        m_https.server().setReply(QStringLiteral("/appcast.json"), HttpsFixture::reply(200, feed));
        m_https.server().setReply(
            QStringLiteral("/Quillfern-2.0.dmg"), HttpsFixture::reply(200, image, "application/octet-stream"));
    }

    // One server for the whole class, because the server root set in initTestCase() contains its
    // port.
    HttpsFixture m_https;
    // Held by pointer so that init() can make a new one and cleanup() can end it at a chosen
    // moment.
    std::unique_ptr<TestSupport::RecordingWorkspace> m_workspace;
};

void TestUpdateScreens::initTestCase()
{
    DesignSystem::install();
    // The server has to run before origin() is asked for its port on the next line.
    QVERIFY(m_https.start());
    AppInfo::setServerRootForTesting(origin() + QLatin1Char('/'));
}

void TestUpdateScreens::cleanupTestCase()
{
    AppInfo::setServerRootForTesting(std::nullopt);
}

void TestUpdateScreens::init()
{
    // Stored values are reset before Consent and Updater reread them; a skipped build left by an
    // earlier test would otherwise hide the release.
    TestSupport::PrivateHome::reset();
    Timing::setScale(1.0);
    Consent::shared().reloadForTesting();
    Updater::shared().reloadForTesting();
    // The installed version against which the served and the made-up release are newer. The texts
    // "Version 1.0" and "Build 212" in the tables come from here.
    AppInfo::setBundleForTesting(AppInfo::BundleFacts {QStringLiteral("1.0"), QStringLiteral("212")});
    m_workspace = std::make_unique<TestSupport::RecordingWorkspace>();
}

void TestUpdateScreens::cleanup()
{
    ReduceMotion::setForTesting(true);
    // A test may end while a download is still running. Its end is awaited before the updater is
    // reset and the workspace removed, because a finished download still reveals its file through
    // the workspace.
    QTRY_VERIFY_WITH_TIMEOUT(!Updater::shared().isDownloading(), 30000);
    Updater::shared().reloadForTesting();
    m_workspace.reset();
    AppInfo::setBundleForTesting(std::nullopt);
}

void TestUpdateScreens::eachStateHasItsPresentation_data()
{
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("bar"); // "", "indeterminate" or "determinate"

    // Built from the bundle facts in init(): version 1.0, build 212. Idle shows the line by
    // itself, the up-to-date state wraps it in a sentence.
    const QString line = QStringLiteral("Version 1.0 · Vorschau (Build 212)");
    const QStringList close {QStringLiteral("Schließen")};
    // No button at all while checking or downloading: these states cannot be closed from the
    // sheet, which returnPressesTheStatesDefaultButton() confirms for the keyboard.
    QTest::newRow("checking") << State::checking() << "Suche nach Aktualisierungen…"
                              << "Einen Moment." << QStringList {} << "indeterminate";
    QTest::newRow("idle") << State::idle() << "Quillfern" << line << close << "";
    QTest::newRow("up to date") << State::upToDate() << "Quillfern ist aktuell"
                                << QStringLiteral("Du nutzt ") + line + QLatin1Char('.') << close << "";
    QTest::newRow("available") << State::available(release()) << "Version 2.0 ist da"
                               << "Du nutzt 1.0. Neu in dieser Fassung:"
                               << QStringList {QStringLiteral("Diese Version überspringen"), QStringLiteral("Später"),
                                      QStringLiteral("Laden & installieren")}
                               << "";
    // A fraction of 0 counts as "not known yet", so the moving bar is shown and not an empty one.
    // The next row, at 0.4, gets the measured bar.
    QTest::newRow("downloading without a fraction: the bar moves")
        << State::downloading(0) << "Wird geladen…"
        << "Die Prüfsumme wird nach dem Download überprüft." << QStringList {} << "indeterminate";
    QTest::newRow("downloading with a fraction")
        << State::downloading(0.4) << "Wird geladen…"
        << "Die Prüfsumme wird nach dem Download überprüft." << QStringList {} << "determinate";
    // The path is only part of the state here; no such file is needed to show the sheet.
    QTest::newRow("ready") << State::ready(QStringLiteral("/tmp/Quillfern-2.0.dmg")) << "Bereit zur Installation"
                           << "Die Prüfsumme stimmt. Das Image wurde geöffnet — zieh Quillfern auf „Programme“ und "
                              "starte es neu."
                           << QStringList {QStringLiteral("Im Finder zeigen"), QStringLiteral("Schließen")} << "";
    QTest::newRow("failed") << State::failed(QStringLiteral("Die Aktualisierungsprüfung ist fehlgeschlagen: 404"))
                            << "Das hat nicht geklappt"
                            << "Die Aktualisierungsprüfung ist fehlgeschlagen: 404"
                            << QStringList {QStringLiteral("Auf der Website nachsehen"), QStringLiteral("Schließen")}
                            << "";
}

void TestUpdateScreens::eachStateHasItsPresentation()
{
    QFETCH(State, state);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QStringList, buttons);
    QFETCH(QString, bar);
    // The state is set first: a new sheet presents whatever the updater holds when it is built.
    Updater::shared().setState(state);
    UpdateSheet sheet;
    sheet.show();
    QCOMPARE(sheet.shownTitle(), title);
    QCOMPARE(label(&sheet, QStringLiteral("updateTitle")), title);
    QCOMPARE(label(&sheet, QStringLiteral("updateText")), text);
    // The column variable named buttons hides the helper of the same name, so the helper is called
    // through the global scope.
    QCOMPARE(::buttons(&sheet), buttons);
    QCOMPARE(sheet.width(), 480);
    // Looks for the bars by type. Since the table names one kind at most, the two checks also rule
    // out that both bars are present at once.
    const bool indeterminate = !sheet.findChildren<IndeterminateBar*>().isEmpty();
    const QList<ProgressLine*> determinate = sheet.findChildren<ProgressLine*>();
    QCOMPARE(indeterminate, bar == QStringLiteral("indeterminate"));
    QCOMPARE(!determinate.isEmpty(), bar == QStringLiteral("determinate"));
    // Only the row with a known fraction has this bar, so its 0.4 can be written here directly.
    if (!determinate.isEmpty())
        QCOMPARE(determinate.first()->fraction(), 0.4);
}

void TestUpdateScreens::notesAndTheSystemNote_data()
{
    QTest::addColumn<std::optional<QString>>("notes");
    QTest::addColumn<std::optional<QString>>("minimum");
    QTest::addColumn<QString>("shownNotes");
    // A release without notes still gets a sentence, so the box in the sheet is never blank.
    QTest::newRow("no notes") << std::optional<QString>() << std::optional<QString>()
                              << "Fehlerkorrekturen und Verbesserungen.";
    QTest::newRow("notes and a minimum system") << std::optional<QString>(QStringLiteral("Neu: Overlay."))
                                                << std::optional<QString>(QStringLiteral("15.0")) << "Neu: Overlay.";
}

void TestUpdateScreens::notesAndTheSystemNote()
{
    QFETCH(std::optional<QString>, notes);
    QFETCH(std::optional<QString>, minimum);
    QFETCH(QString, shownNotes);
    Updater::shared().setState(State::available(release(notes, minimum)));
    UpdateSheet sheet;
    // The sheet is not shown in this test; label() still finds the text because it uses
    // isVisibleTo().
    QCOMPARE(label(&sheet, QStringLiteral("updateNotes")), shownNotes);
    auto* note = sheet.findChild<QWidget*>(QStringLiteral("systemNote"));
    // The note is left out altogether when no minimum is given, so the lookup must return null.
    QCOMPARE(note != nullptr, minimum.has_value());
    if (note) {
        QCOMPARE(note->findChild<QLabel*>()->text(), QStringLiteral("Benötigt macOS 15.0 oder neuer"));
        // A note only: the download stays on offer.
        QVERIFY(button(&sheet, QStringLiteral("Laden & installieren"))->isEnabled());
    }
}

void TestUpdateScreens::longNotesScrollInsideTheirBox()
{
    QString notes;
    // Forty lines are far more than 180 pixels can hold, so the box has to scroll.
    for (int i = 1; i <= 40; ++i)
        notes += QStringLiteral("- Verbesserung Nummer %1\n").arg(i);
    Updater::shared().setState(State::available(release(notes)));
    UpdateSheet sheet;
    sheet.show();
    auto* scroll = sheet.findChild<QScrollArea*>(QStringLiteral("updateNotesScroll"));
    QCOMPARE(scroll->height(), 180);
    // The scroll range is worked out during layout, which may need the event loop, while the box's
    // height is fixed from the start.
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
    // The buttons stay inside the sheet.
    DesignButton* download = button(&sheet, QStringLiteral("Laden & installieren"));
    // The button sits in nested widgets, so its rectangle is moved into the sheet's coordinates
    // before it is compared. If the notes stretched the sheet's content, the button would fall
    // outside.
    QVERIFY(sheet.rect().contains(QRect(download->mapTo(&sheet, QPoint(0, 0)), download->size())));
}

void TestUpdateScreens::returnPressesTheStatesDefaultButton_data()
{
    QTest::addColumn<State>("state");
    QTest::addColumn<bool>("closes");
    // The updater's kind after the key. Closing a finished state puts the updater back to idle; a
    // running one must keep its kind.
    QTest::addColumn<Kind>("after");
    QTest::newRow("idle: Schließen") << State::idle() << true << Kind::idle;
    QTest::newRow("up to date: Schließen") << State::upToDate() << true << Kind::idle;
    QTest::newRow("ready: Schließen") << State::ready(QStringLiteral("/tmp/x.dmg")) << true << Kind::idle;
    QTest::newRow("failed: Schließen") << State::failed(QStringLiteral("kaputt")) << true << Kind::idle;
    QTest::newRow("checking: nothing") << State::checking() << false << Kind::checking;
    QTest::newRow("downloading: nothing") << State::downloading(0) << false << Kind::downloading;
}

void TestUpdateScreens::returnPressesTheStatesDefaultButton()
{
    QFETCH(State, state);
    QFETCH(bool, closes);
    QFETCH(Kind, after);
    Updater::shared().setState(state);
    UpdateSheet sheet;
    QSignalSpy finished(&sheet, &QDialog::finished);
    sheet.show();
    // The key goes to the sheet and not to a button, so the sheet itself has to find the default
    // button of its state.
    QTest::keyClick(&sheet, Qt::Key_Return);
    QCOMPARE(finished.size(), closes ? 1 : 0);
    // Escape leaves a running check or download alone as well.
    if (!closes) {
        // QDialog closes on Escape by default. While a check or download runs, the sheet has to
        // hold that back.
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QCOMPARE(finished.size(), 0);
    }
    // Reads the updater as well as the dialog: a sheet that closed without telling the updater
    // would leave it in its old state.
    QCOMPARE(Updater::shared().state().kind, after);
}

void TestUpdateScreens::theWaysOut_data()
{
    QTest::addColumn<QString>("press");
    QTest::addColumn<bool>("skipped");
    QTest::newRow("Später") << "Später" << false;
    QTest::newRow("Diese Version überspringen") << "Diese Version überspringen" << true;
}

void TestUpdateScreens::theWaysOut()
{
    QFETCH(QString, press);
    QFETCH(bool, skipped);
    // Set before the column exists, so the banner must announce a release that was already on
    // offer when it was built.
    Updater::shared().setState(State::available(release()));
    Column column;
    QVERIFY(column.banner->isAnnouncing());
    // The banner opens and keeps the sheet; sheet() gives it out for the checks that follow.
    button(column.banner, QStringLiteral("Ansehen"))->click();
    UpdateSheet* sheet = column.banner->sheet();
    QVERIFY(sheet && sheet->isVisible());
    QCOMPARE(sheet->shownTitle(), QStringLiteral("Version 2.0 ist da"));
    QCOMPARE(label(sheet, QStringLiteral("updateNotes")), QStringLiteral("Schneller."));

    button(sheet, press)->click();
    // Both ways out end the offer for now: the updater is idle and neither sheet nor announcement
    // remains. They differ only in what is stored below.
    QCOMPARE(Updater::shared().state(), State::idle());
    QVERIFY(!column.banner->showingSheet());
    QVERIFY(!column.banner->isAnnouncing());
    // Skipping stores the release's build, "300", and not its version "2.0". Later leaves the key
    // unset, so the same release can be offered again.
    QCOMPARE(Defaults::shared().string(QStringLiteral("update.skippedBuild")),
        skipped ? std::optional<QString>(QStringLiteral("300")) : std::nullopt);
}

// The six states other than available, each used in the test as the one before the offer and the
// one after it.
void TestUpdateScreens::theBannerShowsOnlyWhileAReleaseIsOffered_data()
{
    QTest::addColumn<State>("state");
    QTest::newRow("idle") << State::idle();
    QTest::newRow("checking") << State::checking();
    QTest::newRow("up to date") << State::upToDate();
    QTest::newRow("downloading") << State::downloading(0);
    QTest::newRow("ready") << State::ready(QStringLiteral("/tmp/x.dmg"));
    QTest::newRow("failed") << State::failed(QStringLiteral("kaputt"));
}

void TestUpdateScreens::theBannerShowsOnlyWhileAReleaseIsOffered()
{
    QFETCH(State, state);
    Updater::shared().setState(state);
    Column column;
    QVERIFY(column.banner->isHidden());
    QCOMPARE(column.gap(), 14); // no empty gap where the banner would be

    Updater::shared().setState(State::available(release()));
    // The banner slides in: presence() runs up to 1.0 over time, so its end value has to be
    // awaited.
    QTRY_COMPARE(column.banner->presence(), 1.0);
    QVERIFY(column.banner->isVisible());
    QCOMPARE(label(column.banner, QStringLiteral("updateBannerTitle")), QStringLiteral("Quillfern 2.0 ist verfügbar"));
    // The visible gap is 14 + banner + 14, so passing 54 means that the banner has grown to more
    // than 26 pixels.
    QTRY_VERIFY(column.gap() > 14 + 40);

    Updater::shared().setState(state);
    // Hidden at the end of the movement, not at the change of state. Only then does the layout
    // drop the second spacing and the gap return to 14.
    QTRY_VERIFY(column.banner->isHidden());
    QTRY_COMPARE(column.gap(), 14);
}

void TestUpdateScreens::theBannerMovesAlsoWithReduceMotion()
{
    QVERIFY(ReduceMotion::isOn());
    Column column;
    Updater::shared().setState(State::available(release()));
    // Read directly after the change, before the event loop runs: a banner that jumped into place
    // would already be at 1.0. The check on the way out, above 0.0, does the same for leaving.
    QVERIFY(column.banner->presence() < 1.0);
    QTRY_COMPARE(column.banner->presence(), 1.0);
    Updater::shared().setState(State::idle());
    QVERIFY(column.banner->presence() > 0.0);
    QTRY_VERIFY(column.banner->isHidden());
}

void TestUpdateScreens::closingTheBannerForgetsTheAnnouncementUntilTheNextCheck()
{
    // Only the feed is used here. The few bytes are needed for a valid checksum, but nothing
    // downloads them.
    serveRelease("image");
    Column column;
    // check() is a coroutine; waitFor() runs an event loop until it is done, so the state can be
    // read on the next line.
    QCoro::waitFor(Updater::shared().check(true));
    QCOMPARE(Updater::shared().state().kind, Kind::available);
    QTRY_COMPARE(column.banner->presence(), 1.0);

    column.banner->findChild<DesignButton*>(QStringLiteral("updateBannerClose"))->click();
    QCOMPARE(Updater::shared().state(), State::idle());
    QTRY_VERIFY(column.banner->isHidden());
    // Closing is not skipping: no build is stored, and that is why the second check below can
    // bring the same release back.
    QVERIFY(!Defaults::shared().contains(QStringLiteral("update.skippedBuild")));

    QCoro::waitFor(Updater::shared().check(true));
    QTRY_VERIFY(column.banner->isVisible());
}

void TestUpdateScreens::fromTheBannerToTheVerifiedImage()
{
    const QByteArray image(64 * 1024, 'q');
    serveRelease(image);
    Column column;
    QCoro::waitFor(Updater::shared().check(true));
    QTRY_VERIFY(column.banner->isVisible());
    button(column.banner, QStringLiteral("Ansehen"))->click();
    UpdateSheet* sheet = column.banner->sheet();
    QVERIFY(sheet);

    QList<QString> titles;
    // Records the sheet's title at each change of state. Passing the sheet as context ends the
    // connection with it. Slots run in the order in which they were connected, so this one comes
    // after those the sheet connected when it was built.
    const auto watch
        = connect(&Updater::shared(), &Updater::stateChanged, sheet, [&] { titles << sheet->shownTitle(); });
    QTest::keyClick(sheet, Qt::Key_Return); // "Laden & installieren"
    // The kind is already downloading when the key has been delivered; the transfer itself then
    // runs through the event loop.
    QCOMPARE(Updater::shared().state().kind, Kind::downloading);
    // The banner goes; the sheet stays and follows the download.
    QVERIFY(column.banner->showingSheet());
    QTRY_VERIFY(column.banner->isHidden());
    // The same object as before: hiding the banner must not close or rebuild the sheet it opened.
    QCOMPARE(column.banner->sheet(), sheet);
    QTRY_COMPARE_WITH_TIMEOUT(Updater::shared().state().kind, Kind::ready, 30000);
    // The lambda refers to the local list and the sheet, and the rest of the test changes the
    // state again, so it is cut off here.
    disconnect(watch);
    QCOMPARE(titles.first(), QStringLiteral("Wird geladen…"));
    QCOMPARE(sheet->shownTitle(), QStringLiteral("Bereit zur Installation"));

    // The updater showed the verified image; the sheet shows it again on request.
    const QString file = Updater::shared().state().file;
    // One entry, before a button was pressed: the updater revealed the file itself when the
    // checksum matched. The button then adds the second.
    QCOMPARE(m_workspace->revealedFiles, QStringList {file});
    button(sheet, QStringLiteral("Im Finder zeigen"))->click();
    QCOMPARE(m_workspace->revealedFiles, (QStringList {file, file}));
    QVERIFY(sheet->isVisible());

    // From here on the sheet pointer is not used again, as closing gives the sheet up. The file
    // name was copied earlier, because the idle state no longer describes a download.
    button(sheet, QStringLiteral("Schließen"))->click();
    QCOMPARE(Updater::shared().state(), State::idle());
    QVERIFY(!column.banner->showingSheet());
    QVERIFY(QFileInfo::exists(file)); // the image stays where the updater put it

    // From a failure, the sheet points to the web site.
    Updater::shared().setState(State::failed(QStringLiteral("kaputt")));
    // A sheet of its own, without a banner, since a failure is not announced there. Its button
    // must open the server root, which in these tests is the local server.
    UpdateSheet failed;
    button(&failed, QStringLiteral("Auf der Website nachsehen"))->click();
    QCOMPARE(m_workspace->openedUrls, QList<QUrl> {AppInfo::serverRoot()});
}

void TestUpdateScreens::screenshots()
{
    const QList<QPair<QString, State>> states {
        {QStringLiteral("checking"), State::checking()},
        {QStringLiteral("up-to-date"), State::upToDate()},
        {QStringLiteral("available"),
            State::available(
                release(QStringLiteral("Spiele starten schneller.\nDas Overlay zeigt die Bildrate.\nKleinere "
                                       "Fehler wurden behoben."),
                    QStringLiteral("14.0")))},
        {QStringLiteral("downloading"), State::downloading(0.6)},
        {QStringLiteral("ready"), State::ready(QStringLiteral("/home/du/Downloads/Quillfern-2.0.dmg"))},
        {QStringLiteral("failed"),
            State::failed(QStringLiteral("Die heruntergeladene Datei stimmt nicht mit der veröffentlichten Prüfsumme "
                                         "überein und wurde deshalb verworfen."))},
    };
    for (const auto& [name, state] : states) {
        // Set before the pictures are taken, because the factory below passes nothing to the
        // sheet; it reads the shared updater.
        Updater::shared().setState(state);
        TestSupport::saveScreenshots(
            QStringLiteral("update-sheet-") + name, [] { return new UpdateSheet; }, QSize());
    }
    Updater::shared().setState(State::available(release()));
    TestSupport::saveScreenshots(
        QStringLiteral("update-banner"),
        [] {
            // The banner is placed in a holder with margins and a stretch below, so it keeps its
            // own height and is not pulled to the 120 of the picture.
            auto* holder = new QWidget;
            auto* layout = new QVBoxLayout(holder);
            layout->setContentsMargins(20, 20, 20, 20);
            layout->addWidget(new UpdateBanner(holder));
            layout->addStretch(1);
            return holder;
        },
        QSize(700, 120));
}

QUILLFERN_TEST_MAIN(TestUpdateScreens)
#include "TestUpdateScreens.moc"
