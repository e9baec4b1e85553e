/*
 * Drives the error sheet the way a user would and checks what it shows for an alert and what
 * leaves it. Apart from the screenshots, a test builds an AppAlert with alert(), wraps it in
 * Sheet, which renders the widget, and then finds child widgets by object name to read or click
 * them. Effects leave by two routes: troubleshooting actions and dismissal reach the callbacks
 * recorded in Sheet, while opened URLs, revealed files and clipboard text land in the
 * RecordingWorkspace that init() creates afresh. Object names and German texts are therefore part
 * of the contract, and renaming one in the sheet breaks a test here.
 */
#include "support/RecordingWorkspace.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"

#include "doctor/Doctor.h"
#include "engine/EngineManager.h"
#include "platform/Timing.h"
#include "remote/AppInfo.h"
#include "ui/design/DesignButton.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/IconLabel.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/screens/diagnosis/ErrorSheet.h"
#include "ui/screens/diagnosis/SupportReport.h"

#include <QAbstractButton>
#include <QSignalSpy>

#include <memory>

namespace {

using Kind = Troubleshooting::Action::Kind;

// The title is fixed because theGuideComesFromTheAlert() compares it literally. QString() passed
// as details is a present but empty value, unlike std::nullopt, and the footer table relies on
// that difference.
AppAlert alert(const QString& message, std::optional<QString> details = std::nullopt,
    std::optional<QString> logName = std::nullopt, std::optional<QString> guideID = std::nullopt)
{
    return AppAlert {QUuid::createUuid(), QStringLiteral("Etwas ist schiefgelaufen"), message, std::move(details),
        std::move(logName), std::move(guideID)};
}

// Searches all descendants and returns null when none has that name and type. Tests use the null
// result to prove that a control is absent, so a misspelt name would make such a check pass for
// the wrong reason.
template <typename T> T* child(const QWidget* parent, const char* name)
{
    return parent->findChild<T*>(QString::fromLatin1(name));
}

// The sheet with what it hands to the window recorded.
struct Sheet {
    // Kept in the order of the clicks; tests compare the whole list, so an extra or repeated
    // action fails too.
    QList<Troubleshooting::Action> performed;
    // A counter rather than a flag, so closing twice would show.
    int dismissed = 0;
    // Declared last and so destroyed first: the callbacks write to the two members above, which
    // must outlive the widget.
    std::unique_ptr<ErrorSheet> sheet;

    // The callbacks capture this, so a Sheet has to stay where it was constructed; a moved one
    // would go on recording into the old object.
    explicit Sheet(const AppAlert& alert)
    {
        sheet = std::make_unique<ErrorSheet>(
            alert, [this](const Troubleshooting::Action& a) { performed << a; }, [this] { ++dismissed; });
        // No test calls show() on the sheet, so the later checks of visibility, width and position
        // rest on this rendering.
        TestSupport::render(sheet.get());
    }

    DesignButton* button(const char* name) const { return child<DesignButton>(sheet.get(), name); }
    QString headingText() const { return child<IconLabel>(sheet.get(), "stepsHeading")->text(); }
};

} // namespace

class TestErrorSheet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void theGuideComesFromTheAlert_data();
    void theGuideComesFromTheAlert();
    void aCaseNothingCanSolveSaysSo();
    void withoutAGuideTwoStepsHelpMostly();
    void footerOffersWhatTheAlertCarries_data();
    void footerOffersWhatTheAlertCarries();
    void stepsAndReturnGoToTheWindow();
    void theSupportReportEndsWithTheFailure();
    void screenshots();

private:
    // Exists only between init() and cleanup(), so each data row starts with empty recordings and
    // can compare exact lists.
    std::unique_ptr<TestSupport::RecordingWorkspace> m_workspace;
};

void TestErrorSheet::init()
{
    DesignSystem::setForcedScheme(Scheme::light);
    // Shortens the waits a test sits through; the copied state in
    // theSupportReportEndsWithTheFailure() has to lapse before its polling gives up.
    Timing::setScale(0.01);
    m_workspace = std::make_unique<TestSupport::RecordingWorkspace>();
}

// Qt Test calls this after every data row, also when the row failed, so a failing check cannot
// carry its settings into the next one.
void TestErrorSheet::cleanup()
{
    m_workspace.reset();
    Timing::setScale(1);
    DesignSystem::setForcedScheme(std::nullopt);
}

void TestErrorSheet::theGuideComesFromTheAlert_data()
{
    QTest::addColumn<AppAlert>("alert");
    QTest::addColumn<QString>("guide"); // empty: none
    // The message contains "Steam", which in the next row leads to steam-black. Getting
    // gptk-import here shows that a known guide ID is looked at before the keywords.
    QTest::newRow("the alert's guide wins over another guide's keyword") << alert(
        QStringLiteral("Steam konnte das Toolkit nicht laden."), std::nullopt, std::nullopt,
        QStringLiteral("gptk-import")) << QStringLiteral("gptk-import");
    QTest::newRow("a guide id the table lacks: the keyword decides") << alert(QStringLiteral("Steam antwortet nicht."),
        std::nullopt, std::nullopt, QStringLiteral("gibt-es-nicht")) << QStringLiteral("steam-black");
    // The message has to stay free of keywords, or this row would no longer prove that the details
    // are searched.
    QTest::newRow("a keyword in the details counts") << alert(QStringLiteral("Es ging nicht weiter."),
        QStringLiteral("curl: Timeout nach 30 s")) << QStringLiteral("slow-start");
    QTest::newRow("nothing matches: no guide") << alert(QStringLiteral("Unbekannter Fehler.")) << QString();
}

void TestErrorSheet::theGuideComesFromTheAlert()
{
    QFETCH(AppAlert, alert);
    QFETCH(QString, guide);
    Sheet sheet(alert);
    // A missing guide is mapped to an empty string, so rows with and without a guide share one
    // column.
    QCOMPARE(sheet.sheet->guide() ? sheet.sheet->guide()->id : QString(), guide);
    QCOMPARE(sheet.sheet->size(), QSize(620, 560));
    QCOMPARE(child<TextLabel>(sheet.sheet.get(), "errorTitle")->text(), QStringLiteral("Etwas ist schiefgelaufen"));
    QCOMPARE(child<TextLabel>(sheet.sheet.get(), "errorMessage")->text(), alert.message);
    auto* mark = child<SymbolView>(sheet.sheet.get(), "errorSymbol");
    // None of the rows leads to an unsolvable guide, which would have another symbol and colour;
    // aCaseNothingCanSolveSaysSo() covers that.
    QCOMPARE(mark->symbolName(), QStringLiteral("exclamationmark.triangle.fill"));
    QCOMPARE(mark->color(), SystemColors::orange);
    // With a guide its cause and steps, its page in the footer; without one the fallback.
    QCOMPARE(bool(sheet.button("guidePage")), !guide.isEmpty());
    QCOMPARE(bool(child<TextLabel>(sheet.sheet.get(), "guideCause")), !guide.isEmpty());
    QCOMPARE(bool(sheet.button("fallbackLogs")), guide.isEmpty());
    QCOMPARE(sheet.headingText(), guide.isEmpty() ? QStringLiteral("Das hilft meistens") : QStringLiteral("Das hilft"));
    if (!guide.isEmpty()) {
        // Looked up by the expected ID instead of being taken from the sheet, so the texts are
        // checked against the guide table. The comparison of IDs above has already ruled out an
        // unknown one.
        const Troubleshooting::Guide shown = *Troubleshooting::guide(guide);
        QCOMPARE(child<TextLabel>(sheet.sheet.get(), "guideCause")->text(), shown.cause);
        // The lists are compared in order, so the labels must come out of findChildren() in the
        // same order as the guide's steps.
        QStringList steps;
        for (const TextLabel* step : sheet.sheet->findChildren<TextLabel*>(QStringLiteral("stepText")))
            steps << step->text();
        QStringList expected;
        for (const Troubleshooting::Step& step : shown.steps)
            expected << step.text;
        QCOMPARE(steps, expected);
        QTest::mouseClick(sheet.button("guidePage"), Qt::LeftButton);
        QCOMPARE(m_workspace->openedUrls, QList<QUrl> {shown.helpURL()});
    }
}

void TestErrorSheet::aCaseNothingCanSolveSaysSo()
{
    Sheet sheet(alert(
        QStringLiteral("Das Spiel verweigert den Start."), std::nullopt, std::nullopt, QStringLiteral("anticheat")));
    QVERIFY(!sheet.sheet->guide()->isSolvable);
    auto* mark = child<SymbolView>(sheet.sheet.get(), "errorSymbol");
    QCOMPARE(mark->symbolName(), QStringLiteral("hand.raised.fill"));
    QCOMPARE(mark->color(), Foreground::secondary);
    QCOMPARE(child<IconLabel>(sheet.sheet.get(), "unsolvableNote")->text(),
        QStringLiteral("Dafür gibt es keine Lösung — das liegt nicht an einer Einstellung, die sich ändern ließe."));
    QCOMPARE(sheet.headingText(), QStringLiteral("Was du stattdessen tun kannst"));
    // Steps are numbered all the same; only those with an action have a button.
    const QList<Troubleshooting::Step>& steps = sheet.sheet->guide()->steps;
    QCOMPARE(sheet.sheet->findChildren<QWidget*>(QStringLiteral("stepNumber")).size(), steps.size());
    // The lambda returns the action field itself, which counts as true when the step carries an
    // action of whatever kind.
    const auto withAction = std::count_if(steps.cbegin(), steps.cend(), [](const auto& s) { return s.action; });
    QCOMPARE(sheet.sheet->findChildren<DesignButton*>(QStringLiteral("actionButton")).size(), withAction);
}

void TestErrorSheet::withoutAGuideTwoStepsHelpMostly()
{
    Sheet sheet(alert(QStringLiteral("Unbekannter Fehler.")));
    // The two fallback buttons take different routes: the log goes to the window as an action,
    // while the help page is opened directly and shows up in the workspace.
    QTest::mouseClick(sheet.button("fallbackLogs"), Qt::LeftButton);
    QCOMPARE(sheet.performed, QList<Troubleshooting::Action> {Troubleshooting::Action::of(Kind::openLogs)});
    QTest::mouseClick(sheet.button("fallbackHelp"), Qt::LeftButton);
    QCOMPARE(m_workspace->openedUrls, QList<QUrl> {AppInfo::help()});
    // The sheet closes only through the window: neither step dismisses it.
    QCOMPARE(sheet.dismissed, 0);
    QCOMPARE(sheet.button("fallbackLogs")->text(),
        QStringLiteral("Protokoll ansehen — dort steht der ursprüngliche Fehler"));
}

void TestErrorSheet::footerOffersWhatTheAlertCarries_data()
{
    QTest::addColumn<AppAlert>("alert");
    QTest::addColumn<bool>("details");
    QTest::addColumn<bool>("log");
    QTest::newRow("details and a log") << alert(
        QStringLiteral("Fehler."), QStringLiteral("exit 3"), QStringLiteral("steam-install"))
                                       << true << true;
    QTest::newRow("details, a log and a guide: the fullest footer") << alert(QStringLiteral("Fehler."),
        QStringLiteral("exit 3"), QStringLiteral("engine-download"), QStringLiteral("engine-download"))
                                                                     << true << true;
    // An engaged but empty string has to behave like no details at all: no toggle and no copy
    // button.
    QTest::newRow("empty details: none") << alert(QStringLiteral("Fehler."), QString()) << false << false;
    QTest::newRow("neither") << alert(QStringLiteral("Fehler.")) << false << false;
}

void TestErrorSheet::footerOffersWhatTheAlertCarries()
{
    QFETCH(AppAlert, alert);
    QFETCH(bool, details);
    QFETCH(bool, log);
    Sheet sheet(alert);
    // Every action of the footer is readable in full at the sheet's fixed size.
    for (const char* name : {"showLog", "guidePage", "reportProblem", "close", "repairAll"}) {
        // Which buttons exist depends on the alert and its guide, so a missing one is skipped
        // here. The reportProblem and close buttons are clicked further down and so must exist in
        // every row.
        const DesignButton* button = sheet.button(name);
        if (!button)
            continue;
        QVERIFY2(button->isVisible(), name);
        // A button narrower than its size hint has been squeezed by the layout and can no longer
        // show its whole label.
        QVERIFY2(button->width() >= button->sizeHint().width(), name);
        // mapTo() converts the button's corner to sheet coordinates; its own pos() is relative to
        // its direct parent, which need not be the sheet.
        QVERIFY2(sheet.sheet->rect().contains(QRect(button->mapTo(sheet.sheet.get(), QPoint()), button->size())), name);
    }
    QCOMPARE(bool(sheet.sheet->detailsToggle()), details);
    QCOMPARE(bool(sheet.sheet->copyButton()), details);
    QCOMPARE(bool(sheet.button("showLog")), log);
    if (details) {
        // The details widget exists from the start and is merely hidden, so this call does not
        // meet a null pointer when there are details.
        QVERIFY(sheet.sheet->details()->isHidden());
        QTest::mouseClick(sheet.sheet->detailsToggle(), Qt::LeftButton);
        QVERIFY(sheet.sheet->details()->isVisible());
        QCOMPARE(child<TextLabel>(sheet.sheet.get(), "detailsText")->text(), *alert.details);
    }
    if (log) {
        QTest::mouseClick(sheet.button("showLog"), Qt::LeftButton);
        // The alert carries the bare log name and the suffix is added: "steam-install" becomes
        // steam-install.log in the logs directory.
        QCOMPARE(m_workspace->revealedFiles,
            QStringList {*EngineManager::logsDirectory() + u'/' + *alert.logName + QStringLiteral(".log")});
    }
    // "Problem melden" works whatever the alert carries: the report with the message as the
    // user's words, and a mail draft.
    QTest::mouseClick(sheet.button("reportProblem"), Qt::LeftButton);
    // Polls because the report need not be on the clipboard yet when the click returns.
    QTRY_COMPARE(m_workspace->clipboard.size(), 1);
    QVERIFY(m_workspace->clipboard.first().contains(alert.message));
    // Exactly one URL, the mail draft: the guide button was only measured above, not clicked.
    QCOMPARE(m_workspace->openedUrls.size(), 1);
    QCOMPARE(sheet.dismissed, 0);
    QTest::mouseClick(sheet.button("close"), Qt::LeftButton);
    QCOMPARE(sheet.dismissed, 1);
}

void TestErrorSheet::stepsAndReturnGoToTheWindow()
{
    Sheet sheet(alert(
        QStringLiteral("Der Import ist fehlgeschlagen."), std::nullopt, std::nullopt, QStringLiteral("gptk-import")));
    QList<Troubleshooting::Action> offered;
    for (const Troubleshooting::Step& step : sheet.sheet->guide()->steps) {
        if (step.action)
            offered << *step.action;
    }
    // Without this check a guide that has no actions would let the comparison below pass with two
    // empty lists.
    QVERIFY(!offered.isEmpty());
    for (DesignButton* button : sheet.sheet->findChildren<DesignButton*>(QStringLiteral("actionButton")))
        QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(sheet.performed, offered);

    // Emptied so that the Return key's action is compared alone.
    sheet.performed.clear();
    // The key goes to the sheet and not to the button, which tests that Return triggers the repair
    // without the button being clicked.
    QTest::keyClick(sheet.sheet.get(), Qt::Key_Return);
    QCOMPARE(sheet.performed, QList<Troubleshooting::Action> {Troubleshooting::Action::of(Kind::repairAll)});
    QCOMPARE(sheet.button("repairAll")->text(), QStringLiteral("Automatisch reparieren"));
}

void TestErrorSheet::theSupportReportEndsWithTheFailure()
{
    // Two lines of details, so the comparison also shows that the line break survives in the
    // report.
    const AppAlert failure = alert(QStringLiteral("Steam ließ sich nicht installieren."),
        QStringLiteral("SteamSetup.exe endete mit 2\nletzte Zeile"), QStringLiteral("steam-install"));
    Sheet sheet(failure);
    QTest::mouseClick(sheet.sheet->detailsToggle(), Qt::LeftButton);
    QTest::mouseClick(sheet.sheet->copyButton(), Qt::LeftButton);
    QTRY_COMPARE(m_workspace->clipboard.size(), 1);
    const QString text = m_workspace->clipboard.first();
    // Built from the sheet's own rows and the current findings, so content that varies between
    // machines cancels out and just the failure section has to be spelled out.
    const QString report = DiagnosisReport::report(sheet.sheet->supportReport()->rows(), Doctor::shared().findings());
    QCOMPARE(text,
        report + QStringLiteral("\n\nFehler\n======\nSteam ließ sich nicht installieren.\n\n")
            + QStringLiteral("SteamSetup.exe endete mit 2\nletzte Zeile"));
    // The expected text comes from the same report function, so this literal heading is what shows
    // that the function returned a real report.
    QVERIFY(text.startsWith(QStringLiteral("Quillfern-Diagnosebericht\n")));
    QVERIFY(sheet.sheet->isCopied());
    QCOMPARE(sheet.sheet->copyButton()->text(), QStringLiteral("Kopiert"));
    // The copied state ends by itself; QTRY_VERIFY keeps the event loop running until then, after
    // which the button has its normal label again.
    QTRY_VERIFY(!sheet.sheet->isCopied());
    QCOMPARE(sheet.sheet->copyButton()->text(), QStringLiteral("Bericht für den Support kopieren"));
}

void TestErrorSheet::screenshots()
{
    const auto guided = TestSupport::saveScreenshots(QStringLiteral("ErrorSheet"),
        [] {
            // The factory hands out a parentless sheet and keeps no pointer to it. Its callbacks
            // are empty, which suits a sheet that nobody clicks.
            auto* sheet
                = new ErrorSheet(alert(QStringLiteral("Die Windows-Engine konnte nicht heruntergeladen werden."),
                                     QStringLiteral("HTTP 503 von https://example.org/engine.tar.xz\n"
                                                    "curl: (22) The requested URL returned error: 503"),
                                     QStringLiteral("engine-download"), QStringLiteral("engine-download")),
                    {}, {});
            sheet->setShowDetails(true);
            return sheet;
        },
        {620, 560});
    // Both halves of the returned pair must differ; the two calls below save their pictures
    // without such a check.
    QVERIFY(guided.first != guided.second);
    TestSupport::saveScreenshots(QStringLiteral("ErrorSheet-unsolvable"),
        [] {
            return new ErrorSheet(alert(QStringLiteral("Das Spiel verweigert den Start."), std::nullopt, std::nullopt,
                                      QStringLiteral("anticheat")),
                {}, {});
        },
        {620, 560});
    // These details stay folded, in contrast to the first screenshot, where setShowDetails() opens
    // them.
    TestSupport::saveScreenshots(QStringLiteral("ErrorSheet-fallback"),
        [] { return new ErrorSheet(alert(QStringLiteral("Unbekannter Fehler."), QStringLiteral("exit 1")), {}, {}); },
        {620, 560});
}

// The Q_OBJECT class is defined in a .cpp, so its moc output has to be included after it, as the
// next line does.
QUILLFERN_TEST_MAIN(TestErrorSheet)
#include "TestErrorSheet.moc"
