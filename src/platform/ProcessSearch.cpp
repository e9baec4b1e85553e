#include "platform/ProcessSearch.h"

#include "platform/OutsideFile.h"
#include "platform/ProcStat.h"
#include "platform/SystemTools.h"
#include "platform/ToolRun.h"

#include <QStringList>

#include <limits>

namespace {

// Whether the process has ended though its parent has not collected it yet (state Z, or X while it
// goes): pgrep still lists such a process, by its name. A status that cannot be read says nothing
// (the process may have gone since pgrep answered; the caller's next look sees that) and counts as
// running.
bool hasEnded(qint32 id)
{
    const QList<QByteArray> fields = ProcStat::fieldsFromState(ProcStat::path(id));
    if (fields.isEmpty() || fields.first().isEmpty())
        return false;
    const char state = fields.first().at(0);
    return state == 'Z' || state == 'X';
}

} // namespace

namespace ProcessSearch {

QList<qint32> ids(const QString& pattern, std::chrono::milliseconds limit, LetterCase letterCase)
{
    QStringList arguments;
    if (letterCase == LetterCase::ignored)
        arguments.append(QStringLiteral("-i"));
    // "--" keeps a pattern that begins with "-" from being read as an option.
    arguments << QStringLiteral("-f") << QStringLiteral("--") << pattern;
    const std::optional<ToolRun::Ended> ended
        = ToolRun::run(SystemTools::path(QStringLiteral("pgrep")), arguments, limit);
    // The exit status is not looked at: pgrep's 1 only says that nothing matched.
    if (!ended)
        return {};
    QList<qint32> found = idsIn(QString::fromUtf8(ended->standardOutput));
    found.removeIf(hasEnded);
    return found;
}

QList<qint32> idsIn(const QString& pgrepOutput)
{
    QList<qint32> result;
    for (const QString& line : OutsideFile::splitLines(pgrepOutput)) {
        if (const std::optional<qint32> id = decimalId(line.trimmed()))
            result.append(*id);
    }
    return result;
}

std::optional<qint32> decimalId(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        if (value > qint64(std::numeric_limits<qint32>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(value);
}

} // namespace ProcessSearch
