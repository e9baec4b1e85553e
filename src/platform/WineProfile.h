#pragma once

#include <QString>

// The Windows user of every prefix, whose profile "drive_c/users/<name>" holds the programs' and
// games' user data (AppData/Local, AppData/Roaming, Saved Games). The macOS game engine fixes the
// name; the Wine of this system names the user after the login that runs it: the USER variable of
// the Wine process's environment (every prefix environment carries the app's), else the account's
// name.
namespace WineProfile {

QString userName();

} // namespace WineProfile
