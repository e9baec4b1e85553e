#pragma once

#include "doctor/DiagnosisReport.h"
#include "doctor/Finding.h"
#include "doctor/FixJournal.h"
#include "doctor/Troubleshooting.h"
#include "ui/design/Palette.h"
#include "ui/screens/diagnosis/ActionLabel.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <optional>

class AdvancedSection;
class Card;
class DesignButton;
class FindingRow;
class GuideRow;
class QLabel;
class QVBoxLayout;
class Section2;
class StatementCard;
class SupportReport;
class SymbolView;
class TextLabel;
struct AppConfig;

// The page "Diagnose": the face of the diagnosis engine. It examines the environment by itself the
// first time it is opened in a run, sums the result up in one card with "Alles reparieren" and
// "Prüfen", lists the findings with their repairs, offers the troubleshooting guides for reading
// up, shows the journal of changes the repairs made with an undo per change, and gives the
// technical details and the report the support asks for.
//
// Every repair, every undo and every examination but the first runs because the user pressed a
// button; the window's own actions (the logs folder and the guides' steps) go out through
// `perform`. The page follows the diagnosis, the undo journal and the game list; which rows are
// open and the copy confirmation are its own and start afresh whenever the window builds the page.
// Main thread only.
class DoctorScreen : public QWidget
{
    Q_OBJECT

public:
    explicit DoctorScreen(PerformAction perform, QWidget* parent = nullptr);
    ~DoctorScreen() override;

    // Which rows are open: a finding by its id, a guide by "guide-" and its id, so that a finding
    // and a guide of the same id open apart.
    const QSet<QString>& expanded() const { return m_expanded; }
    void toggle(const QString& key);
    static QString guideKey(const QString& guideID) { return QStringLiteral("guide-") + guideID; }

    // The report button shows "Kopiert" for 1.8 s after a copy.
    bool isCopied() const { return m_copied; }

    // The summary card for the worst severity of the findings; before the first examination
    // (`lastRun` absent) "Noch nicht geprüft" without a message.
    static QString summaryTitle(Severity worst, bool examined);
    static QString summaryMessage(
        Severity worst, qsizetype findings, qsizetype actionable, const std::optional<QDateTime>& lastRun);
    static QString summarySymbol(Severity worst);
    static DesignColor summaryTint(Severity worst);
    // "Führt aus: " and the titles of the remedies, joined by ", ".
    static QString repairAllHelp(const QList<Finding>& actionable);
    // The guides the page lists: all of them, but none about the Steam client while the
    // configuration switches the Steam client off.
    static QList<Troubleshooting::Guide> guides(const AppConfig& config);
    // "<n> MB Sicherungen" for more than 1 MB of backups; absent otherwise.
    static std::optional<QString> backupText(double megabytes);
    // The symbol of a journal entry's operation.
    static QString operationSymbol(const FixJournal::Operation& operation);
    // The journal lists this many of the newest entries.
    static constexpr int journalLimit = 12;

    // Parts, for tests.
    StatementCard* summaryCard() const { return m_summary; }
    // Present only while there is something to repair or the complete repair runs.
    DesignButton* repairAllButton() const { return m_repairAll; }
    DesignButton* checkButton() const { return m_check; }
    // The sentence on the last repair; hidden while there is none.
    QWidget* fixResult() const { return m_fixResult; }
    TextLabel* fixResultLabel() const { return m_fixText; }
    SymbolView* fixResultSymbol() const { return m_fixSymbol; }
    Section2* findingsSection() const { return m_findingsSection; }
    QList<FindingRow*> findingRows() const;
    AdvancedSection* guidesSection() const { return m_guidesSection; }
    QList<GuideRow*> guideRows() const { return m_guideRows; }
    Section2* journalSection() const { return m_journalSection; }
    AdvancedSection* technicalSection() const { return m_technicalSection; }
    // The technical rows as shown.
    const QList<DiagnosisReport::TechnicalRow>& shownRows() const { return m_shownRows; }
    DesignButton* reportButton() const { return m_report; }
    SupportReport* supportReport() const { return m_supportReport; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildSummary(QVBoxLayout* page);
    void buildGuides(QVBoxLayout* page);
    void buildTechnical(QVBoxLayout* page);

    void updateSummary();
    void updateFixResult();
    void updateFindings();
    void updateRunning();
    void updateJournal();
    void updateTechnicalRows();

    void openGuidePage(const QString& guideID);
    void undo(const FixJournal::Entry& entry);
    void copyReport();

    PerformAction m_perform;
    QSet<QString> m_expanded;
    bool m_copied = false;
    // The entry whose undo failed last, with the reason; shown under that entry.
    std::optional<std::pair<QUuid, QString>> m_undoFailure;

    StatementCard* m_summary;
    DesignButton* m_repairAll;
    DesignButton* m_check;
    QWidget* m_fixResult;
    SymbolView* m_fixSymbol;
    TextLabel* m_fixText;

    Section2* m_findingsSection;
    QVBoxLayout* m_findingList;
    QHash<QString, FindingRow*> m_findingRows;
    QStringList m_findingOrder;

    AdvancedSection* m_guidesSection;
    QList<GuideRow*> m_guideRows;

    Section2* m_journalSection;
    TextLabel* m_backups;
    Card* m_journalCard;

    AdvancedSection* m_technicalSection;
    Card* m_technicalCard;
    QList<DiagnosisReport::TechnicalRow> m_shownRows;
    DesignButton* m_report;
    SupportReport* m_supportReport;
};
