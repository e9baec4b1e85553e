#pragma once

#include <QString>

// POSIX extended regular expressions, as `pgrep -f` reads its pattern.
namespace ExtendedRegex {

// `text` as a pattern that matches exactly that text: every character with a meaning of its own
// (. [ ] ( ) * + ? { } | ^ $ and the backslash) is preceded by a backslash, everything else is kept.
// Patterns built from file names or other outside text go through here, so a name such as
// "Game (x64) [v1.2].exe" is looked for literally and never changes what the pattern matches.
QString escape(const QString& text);

} // namespace ExtendedRegex
