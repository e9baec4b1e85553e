/*
 * Keeps the user's list of Windows programs in memory and in a JSON file, and fills it by
 * searching the program prefix. The constructor loads the file; after that each change copies the
 * list, edits the copy, hands it to setPrograms, which signals only a real difference, and then
 * saves. A scan searches on a worker and merges its finds into the list as it stands when the
 * search ends. Records are matched by path without case when they are added or merged, and by id
 * when they are updated, removed or marked as used.
 */
#include "programs/ProgramLibrary.h"

#include "engine/EngineManager.h"
#include "engine/QuillfernError.h"
#include "platform/FileWorkPool.h"
#include "platform/JsonCoding.h"
#include "platform/JsonStoreFile.h"
#include "prefix/BottleManager.h"
#include "programs/ProgramScanner.h"

#include <QCollator>
#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QJsonArray>
#include <QLocale>
#include <QSet>

#include <algorithm>

ProgramLibrary::ProgramLibrary()
{
    load();
}

// Built on the first call, which is also when the list file is read.
ProgramLibrary& ProgramLibrary::shared()
{
    static ProgramLibrary instance;
    return instance;
}

std::optional<QString> ProgramLibrary::listFile()
{
    const std::optional<QString> root = EngineManager::quillfernDirectory();
    if (!root)
        return std::nullopt;
    return *root + QStringLiteral("/programs.json");
}

// Only a QuillfernError becomes "no prefix"; any other exception passes through and is caught in
// scan().
std::optional<QString> ProgramLibrary::programHost()
{
    // The prefix manager's program prefix, as it stands; the prefix itself is neither created nor
    // repaired here.
    try {
        return BottleManager::programHost();
    } catch (const QuillfernError&) {
        return std::nullopt;
    }
}

// Fills the list directly and emits no signal. The flag set here goes with every later save, so
// that a file that was not fully understood is kept beside.
void ProgramLibrary::load()
{
    m_programs.clear();
    m_keepUnreadable = false;
    const std::optional<QString> file = listFile();
    if (!file)
        return;
    const JsonStoreFile::Read stored = JsonStoreFile::read(*file, QJsonValue::Array);
    // Also an empty list file is kept beside: the list is the user's own.
    m_keepUnreadable = stored.exists && !stored.document;
    if (!stored.document)
        return;
    // The list is the user's own: an entry that does not decode costs that entry, and the file
    // is kept beside before the next save drops it for good.
    for (const QJsonValue& value : stored.document->array()) {
        // Of three entries with one broken, two are loaded and the flag is set.
        if (const std::optional<WindowsProgram> program = WindowsProgram::fromJson(value))
            m_programs.append(*program);
        else
            m_keepUnreadable = true;
    }
}

void ProgramLibrary::save()
{
    const std::optional<QString> file = listFile();
    if (!file)
        return;
    QJsonArray array;
    for (const WindowsProgram& program : std::as_const(m_programs))
        array.append(program.toJson());
    // A failed write is ignored: the list in memory stays and the next save tries again.
    JsonStoreFile::write(*file, JsonCoding::encodePretty(array), m_keepUnreadable);
}

// An equal list is dropped without a signal. The signal goes out before the callers save, so a
// slot sees the new list while the file may still hold the old one.
void ProgramLibrary::setPrograms(QList<WindowsProgram> programs)
{
    if (programs == m_programs)
        return;
    m_programs = std::move(programs);
    emit programsChanged();
}

void ProgramLibrary::setScanning(bool scanning)
{
    if (scanning == m_isScanning)
        return;
    m_isScanning = scanning;
    emit isScanningChanged();
}

void ProgramLibrary::setActivity(std::optional<QString> activity)
{
    if (activity == m_activity)
        return;
    m_activity = std::move(activity);
    emit activityChanged();
}

// Used programs come first, the latest on top; those never used follow by name in the order of the
// user's locale. The sort is stable, so equal entries keep their list order.
QList<WindowsProgram> ProgramLibrary::visible() const
{
    QList<WindowsProgram> shown;
    for (const WindowsProgram& program : m_programs) {
        if (!program.hidden)
            shown.append(program);
    }
    QCollator collator {QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(shown.begin(), shown.end(), [&collator](const WindowsProgram& a, const WindowsProgram& b) {
        if (a.lastUsedAt && b.lastUsedAt)
            return *a.lastUsedAt > *b.lastUsedAt;
        // Exactly one of the two has a time here, and that one goes first.
        if (a.lastUsedAt || b.lastUsedAt)
            return a.lastUsedAt.has_value();
        return collator.compare(a.name, b.name) < 0;
    });
    return shown;
}

int ProgramLibrary::hiddenCount() const
{
    return int(std::count_if(
        m_programs.cbegin(), m_programs.cend(), [](const WindowsProgram& program) { return program.hidden; }));
}

QCoro::Task<> ProgramLibrary::scan()
{
    // The flag is set before the first suspension, so a second call during a running search
    // returns at once instead of starting another.
    if (m_isScanning)
        co_return;
    setScanning(true);
    setActivity(QStringLiteral("Windows-Umgebung wird durchsucht…"));

    try {
        if (const std::optional<QString> prefix = programHost()) {
            // The worker's lambda captures its own copy of the path, and the same path is used for
            // the merge, so finds and file checks refer to one prefix.
            const QString folder = *prefix;
            QFuture<QList<WindowsProgram>> searching
                = FileWorkPool::run([folder] { return ProgramScanner::scan(folder); });
            const QList<WindowsProgram> found = co_await searching;
            merge(found, folder);
        }
    } catch (...) {
        // Nothing here reports a failure: a scan that could not finish changes nothing.
    }

    // Reached after success, failure and a missing prefix alike; if the flag stayed set, no later
    // scan would start.
    setScanning(false);
    setActivity(std::nullopt);
}

// Hidden records stay in the list and their paths count as known, so a program the user removed is
// not brought back by the next scan.
void ProgramLibrary::merge(const QList<WindowsProgram>& found, const QString& prefix)
{
    // The list as it stands now: records added or removed during the search count.
    const QList<WindowsProgram> before = m_programs;
    QList<WindowsProgram> merged = before;

    // Only discovered records can go, when their name is excluded or their file is gone. What the
    // user added stays even if its file is missing.
    merged.removeIf([&prefix](const WindowsProgram& program) {
        if (!program.discovered)
            return false;
        if (ProgramScanner::isExcluded(program.name))
            return true;
        return !QFileInfo::exists(ProgramScanner::fileURL(program.windowsPath, prefix));
    });

    // Paths compare without case; one set of them, rather than a search of the list per find.
    QSet<QString> known;
    known.reserve(merged.size() + found.size());
    for (const WindowsProgram& existing : std::as_const(merged))
        known.insert(existing.windowsPath.toLower());
    for (const WindowsProgram& program : found) {
        const QString key = program.windowsPath.toLower();
        if (known.contains(key))
            continue;
        // Also catches repeats within the finds: "C:\Games\A.exe" and "c:\games\a.exe" give one
        // record, the first.
        known.insert(key);
        merged.append(program);
    }

    if (merged == before)
        return;
    setPrograms(std::move(merged));
    save();
}

// A path already listed gets no second record: the stored one is shown again and keeps its id,
// name and last use.
void ProgramLibrary::add(const WindowsProgram& program)
{
    QList<WindowsProgram> programs = m_programs;
    const QString key = program.windowsPath.toLower();
    const auto known = std::find_if(programs.begin(), programs.end(),
        [&key](const WindowsProgram& existing) { return existing.windowsPath.toLower() == key; });
    if (known != programs.end()) {
        known->hidden = false;
        // Goes one way only: a find the user adds becomes the user's own, which merge() no longer
        // drops, but a find never turns a user's record back into a discovered one.
        if (!program.discovered)
            known->discovered = false;
    } else {
        programs.append(program);
    }
    setPrograms(std::move(programs));
    save();
}

// Replaces the whole record of the same id, so the caller must pass every field as it should be
// stored. An unknown id changes nothing and is not added.
void ProgramLibrary::update(const WindowsProgram& program)
{
    QList<WindowsProgram> programs = m_programs;
    const auto stored = std::find_if(programs.begin(), programs.end(),
        [&program](const WindowsProgram& existing) { return existing.id == program.id; });
    if (stored == programs.end())
        return;
    *stored = program;
    setPrograms(std::move(programs));
    save();
}

void ProgramLibrary::remove(const WindowsProgram& program)
{
    QList<WindowsProgram> programs = m_programs;
    // A discovered program is only hidden, since deleting its record would let the next scan add
    // it again. A program the user added is deleted.
    if (program.discovered) {
        const auto stored = std::find_if(programs.begin(), programs.end(),
            [&program](const WindowsProgram& existing) { return existing.id == program.id; });
        if (stored != programs.end())
            stored->hidden = true;
    } else {
        programs.removeIf([&program](const WindowsProgram& existing) { return existing.id == program.id; });
    }
    setPrograms(std::move(programs));
    save();
}

void ProgramLibrary::unhideAll()
{
    QList<WindowsProgram> programs = m_programs;
    for (WindowsProgram& program : programs)
        program.hidden = false;
    setPrograms(std::move(programs));
    save();
}

// Sets the time on the stored record, not on the caller's copy, so older values in that copy
// overwrite nothing. In visible() the program then moves ahead of those used earlier.
void ProgramLibrary::markUsed(const WindowsProgram& program)
{
    QList<WindowsProgram> programs = m_programs;
    const auto stored = std::find_if(programs.begin(), programs.end(),
        [&program](const WindowsProgram& existing) { return existing.id == program.id; });
    if (stored == programs.end())
        return;
    stored->lastUsedAt = QDateTime::currentDateTimeUtc();
    setPrograms(std::move(programs));
    save();
}
