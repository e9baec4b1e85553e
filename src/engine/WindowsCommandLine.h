#pragma once

#include <QString>
#include <QStringList>

// Windows command lines as the Microsoft C runtime splits them.
namespace WindowsCommandLine {

// Splits the one-line argument text of a Windows program into the separate arguments handed to the
// Wine loader. Only spaces and tabs separate; double quotes group and are removed; backslashes are
// literal unless they precede a double quote (then each pair gives one backslash, and an odd one
// makes the quote literal); two double quotes inside quotes give one literal quote; an unterminated
// quote runs to the end. A quoted empty pair gives an empty argument; a blank line gives none.
// The text is read as user-perceived characters, so a quote or space carrying a combining mark is
// an ordinary character.
QStringList arguments(const QString& line);

} // namespace WindowsCommandLine
