#pragma once

#include "doctor/Finding.h"
#include "doctor/Probe.h"
#include "platform/SharedFlight.h"
#include "prefix/SteamGame.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The diagnosis engine: examines the whole environment on request, keeps the findings of the last
// examination, runs one repair or every repair there is in a fixed order, examines again after
// each repair and words the outcome as one German sentence for the diagnosis page.
//
// Main thread only: every operation runs there and every published change happens there. The
// examination itself (Probe) runs on the tool pool; a repair runs on the main thread, and only the
// child processes it starts are awaited without blocking it. The operations report only through
// the published state and never throw.
class Doctor : public QObject
{
    Q_OBJECT
    // The findings of the last examination, most severe first.
    Q_PROPERTY(QList<Finding> findings READ findings NOTIFY findingsChanged)
    // An examination is under way.
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    // When the last examination ended; none before the first of this run. Only moves forward.
    Q_PROPERTY(std::optional<QDateTime> lastRun READ lastRun NOTIFY lastRunChanged)
    // The id of the remedy being run, alone or within the complete repair.
    Q_PROPERTY(std::optional<QString> runningRemedy READ runningRemedy NOTIFY runningRemedyChanged)
    // The German sentence on the last repair or complete repair, until the next one or until the
    // page dismisses it.
    Q_PROPERTY(std::optional<QString> lastFixResult READ lastFixResult NOTIFY lastFixResultChanged)
    // The sentence in lastFixResult tells of a failure: the repair, or at least one repair of the
    // complete repair, threw. False while there is no sentence.
    Q_PROPERTY(bool lastFixFailed READ lastFixFailed NOTIFY lastFixResultChanged)
    // The complete repair is under way.
    Q_PROPERTY(bool isFixingAll READ isFixingAll NOTIFY isFixingAllChanged)

public:
    using Severity = ::Severity;
    using Finding = ::Finding;
    using Remedy = ::Remedy;

    // At most this many remedies run in one complete repair.
    static constexpr int repairAllLimit = 25;

    static Doctor& shared();

    const QList<Finding>& findings() const { return m_findings; }
    bool isRunning() const { return m_examination.isRunning(); }
    const std::optional<QDateTime>& lastRun() const { return m_lastRun; }
    const std::optional<QString>& runningRemedy() const { return m_runningRemedy; }
    const std::optional<QString>& lastFixResult() const { return m_lastFixResult; }
    bool lastFixFailed() const { return m_lastFixFailed; }
    bool isFixingAll() const { return m_isFixingAll; }

    // The findings that carry a remedy, in list order.
    QList<Finding> actionable() const;
    // The most severe severity among the findings; `fine` without findings.
    Severity worstSeverity() const;

    // One examination of the environment for these games (the installed Steam games): the findings
    // are replaced whole and lastRun set. Returns at once, changing nothing and without waiting,
    // while an examination is under way.
    QCoro::Task<> run(QList<SteamGame> games);

    // Runs one remedy (normally one of the current findings'), examines again and words the outcome
    // into lastFixResult: gone, less severe, unchanged, or the failure with its text. A failing
    // remedy is not followed by an examination. The verdict always rests on an examination that
    // began after the remedy ended: one already under way is waited for and followed by a new one.
    QCoro::Task<> apply(Remedy remedy, QList<SteamGame> games);

    // The complete repair: examines first when none has ended yet, then again and again runs the
    // first remedy not yet tried in repair order (Rosetta, the engine, the quarantine mark and the
    // prefix first, then by severity), examining after each, until none is left or 25 have run, and
    // sums the outcome up in lastFixResult. Returns at once while a complete repair is under way.
    QCoro::Task<> applyAll(QList<SteamGame> games);

    // The page has shown the sentence and dismisses it.
    void clearLastFixResult();

    // The catalogue: the findings with their remedies for one examination result, most severe
    // first (stable, so findings of equal severity keep the catalogue's order). No side effects.
    static QList<Finding> assemble(const Probe::Result& result, const QList<SteamGame>& games, const QString& prefix);

    // Tests: a diagnosis engine of its own, apart from the shared one, starting from nothing.
    static std::unique_ptr<Doctor> createForTesting() { return std::unique_ptr<Doctor>(new Doctor); }
    // Tests: `examine` stands in for the examination (locations, probe and catalogue) while set.
    using Examination = std::function<QCoro::Task<QList<Finding>>(QList<SteamGame>)>;
    void setExamineForTesting(Examination examine);
    // Tests: forgets the findings and results of earlier tests. Only while nothing runs.
    void resetForTesting();

signals:
    void findingsChanged();
    void isRunningChanged();
    void lastRunChanged();
    void runningRemedyChanged();
    void lastFixResultChanged();
    void isFixingAllChanged();

private:
    Doctor();

    // Starts an examination, or joins the one under way; the caller that starts it announces
    // isRunning's change at its beginning and at its end.
    QCoro::Task<> examination(QList<SteamGame> games);
    // The work of one examination: the findings and lastRun of a completed one.
    QCoro::Task<> diagnose(QList<SteamGame> games);
    // An examination whose findings are current for a verdict: waits for one under way (it may have
    // begun before the repair ended), then runs a new one, or joins one begun meanwhile.
    QCoro::Task<> diagnoseAfterRepair(QList<SteamGame> games);
    // The locations, the games' executables and the crash guard's blocks, the probe on the tool
    // pool, then the catalogue. Absent without a data root: then nothing can be examined.
    QCoro::Task<std::optional<QList<Finding>>> examine(QList<SteamGame> games);

    // True when `a` is repaired before `b` in the complete repair.
    static bool repairOrder(const Finding& a, const Finding& b);
    // The severity of the first finding whose remedy has this id.
    static std::optional<Severity> severityOfRemedy(const QList<Finding>& findings, const QString& remedyID);

    void setFindings(const QList<Finding>& findings);
    void setLastRun(const QDateTime& moment);
    void setRunningRemedy(const std::optional<QString>& id);
    void setLastFixResult(const std::optional<QString>& sentence, bool failed = false);
    void setFixingAll(bool fixing);

    QList<Finding> m_findings;
    std::optional<QDateTime> m_lastRun;
    std::optional<QString> m_runningRemedy;
    std::optional<QString> m_lastFixResult;
    bool m_lastFixFailed = false;
    bool m_isFixingAll = false;
    // The one record of an examination under way: isRunning reads it, and callers join it.
    SharedFlight<void> m_examination;

    Examination m_examineForTesting;
};
