#include "programs/LogLines.h"

#include "engine/EngineManager.h"

#include <QFile>
#include <QStringDecoder>

namespace {

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case u'\u0085':
    case u'\u2028':
    case u'\u2029':
        return true;
    default:
        return false;
    }
}

} // namespace

namespace LogLines {

QStringList split(QStringView text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text[i]))
            continue;
        if (i > start)
            lines.append(text.sliced(start, i - start).toString());
        start = i + 1;
    }
    return lines;
}

std::optional<QString> readLog(const QString& name)
{
    const std::optional<QString> logs = EngineManager::logsDirectory();
    if (!logs)
        return std::nullopt;
    QFile file(*logs + QLatin1Char('/') + name + QStringLiteral(".log"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString cleanLogTail(const QString& name, int lines)
{
    if (lines <= 0)
        return {};
    const std::optional<QString> text = readLog(name);
    if (!text)
        return {};

    QStringList kept;
    for (const QString& line : split(*text)) {
        if (line.startsWith(QLatin1String("[mvk-")) || line.startsWith(QLatin1Char('\t'))
            || line.contains(QLatin1String("fixme:")))
            continue;
        kept.append(line);
    }
    if (kept.size() > lines)
        kept = kept.sliced(kept.size() - lines);
    return kept.join(QLatin1Char('\n'));
}

} // namespace LogLines
