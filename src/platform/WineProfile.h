#pragma once

#include <QMap>
#include <QString>

// The Windows user of every prefix, whose profile "drive_c/users/<name>" holds the programs' and
// games' user data (AppData/Local, AppData/Roaming, Saved Games). The game engine fixes the name
// "crossover". Debian's Wine instead names the user, and the profile folder it creates when it
// boots a prefix, after the USER variable of the Wine process; so every prefix environment passes
// through apply(), and the profile is the same whoever is logged in.
namespace WineProfile {

// "crossover".
QString userName();

// Makes the Wine processes started with `environment` take userName() as their Windows user.
void apply(QMap<QString, QString>& environment);

} // namespace WineProfile
