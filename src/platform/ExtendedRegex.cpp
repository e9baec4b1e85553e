/*
 * Escapes text one character at a time, so "a+b" becomes "a\+b".
 */
#include "platform/ExtendedRegex.h"

namespace ExtendedRegex {

QString escape(const QString& text)
{
    static const QString special = QStringLiteral("\\.[]()*+?{}|^$");
    QString escaped;
    // Enough even when every character needs a backslash.
    escaped.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (special.contains(c))
            escaped.append(QLatin1Char('\\'));
        escaped.append(c);
    }
    return escaped;
}

} // namespace ExtendedRegex
