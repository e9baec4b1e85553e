/*
 * Holds what is known about each anti-cheat system as switch tables over one enum: name,
 * explanation, other ways to play, and the files, folders and words that give it away. The
 * recognition functions go through the systems in case order, look up these same tables and return
 * the first hit, so a table entry affects both what is shown and what is found. Nothing here
 * touches the disk: a game's files are looked up in an index handed in by the caller. A new system
 * needs an entry in each switch and a decision in stopsLaunch().
 */
#include "planning/AntiCheat.h"

#include "steam/FileIndexQuery.h"

namespace {

// The streaming client that brings a Windows PC's picture to this machine.
const QUrl streamingClient(QStringLiteral("https://moonlight-stream.org/"));
// The game's edition for phones and tablets.
const QUrl mobileEdition(QStringLiteral("https://playvalorant.com/"));

// The streaming route has the same ID, title and link for each system that offers it; only the
// explanation differs.
PlayRoute streamRoute(const QString& detail)
{
    return PlayRoute {QStringLiteral("stream"), QStringLiteral("Von einem eigenen Windows-PC streamen"),
        PlayRoute::Feasibility::needsHardware, detail, streamingClient};
}

// Works on a copy because remove() changes the string in place. Only the plain space goes; hyphens
// and tabs stay and still count in a comparison.
QString withoutSpaces(const QString& text)
{
    return QString(text).remove(QLatin1Char(' '));
}

} // namespace

QString AntiCheatFinding::id() const
{
    // Built from system and subject alone, so two findings that differ only in their evidence
    // share an ID.
    return RawValue::toString(antiCheat) + QLatin1Char('-') + subject;
}

AntiCheatFinding AntiCheatFinding::forGame(AntiCheat antiCheat, const QString& gameName)
{
    // Shows the first file of the table, not the one actually found: a game recognised by its
    // "BattlEye" folder still gets "beclient_x64.dll" as evidence. value(0) yields an empty string
    // for an empty list where an index access would be out of range.
    return AntiCheatFinding {antiCheat, gameName, markerFiles(antiCheat).value(0)};
}

AntiCheatFinding AntiCheatFinding::forInstaller(AntiCheat antiCheat, const QString& fileName)
{
    return AntiCheatFinding {antiCheat, fileName, fileName};
}

// More than a label: resolveAntiCheat() compares typed names with these, so rewording one changes
// which input is understood.
QString displayName(AntiCheat antiCheat)
{
    // No default branch, here and in the switches below, so that a compiler that checks enum
    // switches can point out a missing system. The return after the switch serves only values
    // outside the enum.
    switch (antiCheat) {
    case AntiCheat::vanguard:
        return QStringLiteral("Riot Vanguard");
    case AntiCheat::easyAntiCheat:
        return QStringLiteral("Easy Anti-Cheat");
    case AntiCheat::battlEye:
        return QStringLiteral("BattlEye");
    case AntiCheat::gameGuard:
        return QStringLiteral("nProtect GameGuard");
    case AntiCheat::faceit:
        return QStringLiteral("FACEIT Anti-Cheat");
    }
    return {};
}

QString why(AntiCheat antiCheat)
{
    // The backticks and double asterisks in these texts are Markdown marks, so a view that shows
    // them as plain text would print them as they are.
    switch (antiCheat) {
    case AntiCheat::vanguard:
        return QStringLiteral(
            "Vanguard besteht aus zwei Teilen. `vgc.exe` ist ein gewöhnliches Windows-Programm — das liefe unter einer "
            "Übersetzung. `vgk.sys` ist ein Kerneltreiber, und der wird beim **Systemstart** geladen, vor allem "
            "anderen. Wine bildet die Win32-Schnittstellen im Benutzerbereich nach; einen NT-Kernel, in den sich ein "
            "Treiber laden ließe, gibt es darin nicht. Dazu kommt der Teil, an dem auch ein nachgebauter Kernel "
            "scheitern würde: Vanguard verlangt eine **TPM-2.0-Attestierung mit Secure Boot** — eine "
            "hardwaregestützte Signatur über die gesamte Bootkette, die Riot gegenprüft. Diese Signatur kann nur ein "
            "echtes TPM erzeugen. Genau das zu erkennen ist Vanguards Zweck.");
    case AntiCheat::easyAntiCheat:
        return QStringLiteral(
            "Easy Anti-Cheat lädt im Kernelmodus einen Windows-Treiber (`EasyAntiCheat.sys`). Unter Wine gibt es "
            "keinen Windows-Kernel, in den er sich laden ließe. Für Linux gibt es seit 2021 ein Benutzermodus-Modul, "
            "das Entwickler freischalten können — für macOS existiert das nicht.");
    case AntiCheat::battlEye:
        return QStringLiteral(
            "BattlEye arbeitet wie Easy Anti-Cheat mit einem Kerneltreiber (`BEDaisy.sys`) und prüft zusätzlich, ob "
            "der Prozess in einer Übersetzungsschicht läuft. Beides scheitert unter Wine aus demselben Grund: Es gibt "
            "keinen NT-Kernel.");
    case AntiCheat::gameGuard:
        return QStringLiteral(
            "nProtect GameGuard hängt sich in den Windows-Kernel ein, um Speicherzugriffe anderer Prozesse zu "
            "überwachen. Diese Einhängepunkte existieren unter Wine nicht.");
    case AntiCheat::faceit:
        return QStringLiteral(
            "Der FACEIT-Client bringt einen eigenen Kerneltreiber mit und verlangt wie Vanguard Secure Boot und TPM "
            "2.0. Ohne beides startet der Client nicht — unabhängig davon, ob das Spiel selbst liefe.");
    }
    return {};
}

// The routes come in the order in which they should be offered, each with a stable `id`. A route
// without a link carries std::nullopt, so a reader has to test `url` first.
QList<PlayRoute> routes(AntiCheat antiCheat)
{
    switch (antiCheat) {
    // These three are the systems for which stopsLaunch() returns false. The first text tells the
    // player that the game is still started, so moving a system from one group to the other means
    // changing both places.
    case AntiCheat::easyAntiCheat:
    case AntiCheat::battlEye:
    case AntiCheat::gameGuard:
        return {
            PlayRoute {QStringLiteral("einzelspieler"), QStringLiteral("Einzelspieler und Koop über LAN"),
                PlayRoute::Feasibility::works,
                QStringLiteral("Der Kerneltreiber wird nur für die offiziellen Mehrspielerserver verlangt. "
                               "Kampagne, Übungsmodus und oft auch eigene Server laufen ohne ihn — Quillfern "
                               "startet das Spiel deshalb weiterhin."),
                std::nullopt},
            streamRoute(QStringLiteral("Für den Mehrspielermodus derselbe Weg wie bei Vanguard: Sunshine auf dem PC, "
                                       "Moonlight auf dem Mac.")),
        };
    // Streaming comes first because it is the way to the league itself; the second route does
    // without the extra client and therefore without the league.
    case AntiCheat::faceit:
        return {
            streamRoute(QStringLiteral("FACEIT verlangt Secure Boot und TPM 2.0 auf echter Hardware. Der PC erfüllt "
                                       "das, der Mac zeigt das Bild.")),
            PlayRoute {QStringLiteral("offiziell"), QStringLiteral("Auf den offiziellen Servern spielen"),
                PlayRoute::Feasibility::works,
                QStringLiteral("Das Spiel selbst läuft unter Umständen — nur die FACEIT-Liga verlangt den "
                               "Zusatzclient. Auf den Standardservern wird er nicht gebraucht."),
                std::nullopt},
        };
    // Here the routes differ in how soon they can be used: two need other hardware, and the mobile
    // edition is only announced. Its Feasibility value and its text have to change together once
    // it is available.
    case AntiCheat::vanguard:
        return {
            streamRoute(QStringLiteral(
                "Der einzige Weg, der heute zu einer echten Partie führt. Das Spiel läuft auf echter Windows-Hardware "
                "— "
                "Vanguard sieht genau das, was es sehen will —, und der Mac zeigt nur Bild und Ton. Mit Sunshine auf "
                "dem PC und Moonlight auf dem Mac im selben Netzwerk sind Verzögerungen unter 10 ms erreichbar, also "
                "unterhalb dessen, was ein 144-Hz-Bildschirm überhaupt auflöst. Kein Ban-Risiko: Fernspiel ist "
                "erlaubt, weil nichts am Spielrechner verändert wird.")),
            PlayRoute {QStringLiteral("mobile"), QStringLiteral("Valorant Mobile als iOS-App auf dem Mac"),
                PlayRoute::Feasibility::announced,
                QStringLiteral(
                    "Das wird der lokale Weg. Valorant Mobile erschien im August 2025 in China; die weltweite Fassung "
                    "ist angekündigt. Sobald sie im App Store steht, läuft sie auf Apple Silicon **nativ** — Macs mit "
                    "M-Chip führen iPhone- und iPad-Apps direkt aus, ohne Übersetzung und ohne Vanguard, weil die "
                    "mobile Fassung ein anderes, serverseitiges Anti-Cheat benutzt. Ob Riot die App für den Mac "
                    "freigibt, entscheidet Riot; die technische Voraussetzung ist auf diesem Rechner erfüllt."),
                mobileEdition},
            PlayRoute {QStringLiteral("konsole"), QStringLiteral("PlayStation 5 oder PS Portal"),
                PlayRoute::Feasibility::needsHardware,
                QStringLiteral("Valorant läuft auf der PS5 mit eigenem, konsolenseitigem Anti-Cheat. Über "
                               "PlayStation Cloud Gaming lässt es sich auch auf eine PS Portal streamen. "
                               "Getrennter Fortschritt vom PC-Konto und getrenntes Matchmaking."),
                std::nullopt},
        };
    }
    return {};
}

// The first entry has a second role as the evidence that forGame() shows, so the order matters
// there. For recognition any one file is enough, which is why a name shared with unrelated
// software would cause false hits.
QStringList markerFiles(AntiCheat antiCheat)
{
    switch (antiCheat) {
    case AntiCheat::vanguard:
        return {QStringLiteral("vgk.sys"), QStringLiteral("vgc.exe"), QStringLiteral("vgtray.exe"),
            QStringLiteral("vgm.sys")};
    case AntiCheat::easyAntiCheat:
        return {QStringLiteral("easyanticheat_x64.dll"), QStringLiteral("easyanticheat.sys"),
            QStringLiteral("easyanticheat_launcher.exe"), QStringLiteral("start_protected_game.exe")};
    case AntiCheat::battlEye:
        return {QStringLiteral("beclient_x64.dll"), QStringLiteral("bedaisy.sys"), QStringLiteral("beservice_x64.exe")};
    case AntiCheat::gameGuard:
        return {QStringLiteral("gameguard.des"), QStringLiteral("gg.sys"), QStringLiteral("npggnt.des")};
    case AntiCheat::faceit:
        return {QStringLiteral("faceit.sys"), QStringLiteral("faceitservice.exe")};
    }
    return {};
}

// Written as the folders are spelled; the lookup lowers them first. Easy Anti-Cheat has two
// entries because the names are compared whole, so "EasyAntiCheat" does not cover
// "EasyAntiCheat_EOS".
QStringList markerDirectories(AntiCheat antiCheat)
{
    switch (antiCheat) {
    case AntiCheat::vanguard:
        return {QStringLiteral("Riot Vanguard")};
    case AntiCheat::easyAntiCheat:
        return {QStringLiteral("EasyAntiCheat"), QStringLiteral("EasyAntiCheat_EOS")};
    case AntiCheat::battlEye:
        return {QStringLiteral("BattlEye")};
    case AntiCheat::gameGuard:
        return {QStringLiteral("GameGuard")};
    case AntiCheat::faceit:
        return {QStringLiteral("FACEIT AC")};
    }
    return {};
}

// These must be in lower case: the search lowers the file name but not the hint, so a capital
// letter here would never match. Spaces are kept as well, hence both "riot client" and
// "riotclient".
QStringList installerHints(AntiCheat antiCheat)
{
    switch (antiCheat) {
    case AntiCheat::vanguard:
        return {QStringLiteral("valorant"), QStringLiteral("vanguard"), QStringLiteral("riot client"),
            QStringLiteral("riotclient")};
    case AntiCheat::easyAntiCheat:
        return {QStringLiteral("easyanticheat")};
    case AntiCheat::battlEye:
        return {QStringLiteral("battleye")};
    case AntiCheat::gameGuard:
        return {QStringLiteral("gameguard")};
    case AntiCheat::faceit:
        return {QStringLiteral("faceit")};
    }
    return {};
}

// A system not named here counts as one that lets the game start, so a new one that blocks the
// launch has to be added by hand.
bool stopsLaunch(AntiCheat antiCheat)
{
    return antiCheat == AntiCheat::vanguard || antiCheat == AntiCheat::faceit;
}

std::optional<AntiCheat> detectAntiCheat(const FileIndexQuery& index)
{
    // One system's files and folders are both checked before the next system's turn. A game with a
    // "Riot Vanguard" folder and a "bedaisy.sys" is therefore reported as Vanguard, although the
    // other hit is a file.
    for (AntiCheat antiCheat : RawValue::allCases<AntiCheat>()) {
        for (const QString& name : markerFiles(antiCheat)) {
            if (index.containsFile(name.toLower()))
                return antiCheat;
        }
        for (const QString& folder : markerDirectories(antiCheat)) {
            if (index.containsDirectory(folder.toLower()))
                return antiCheat;
        }
    }
    return std::nullopt;
}

// A plain search for parts of the name: "Install VALORANT.exe" becomes "install valorant.exe",
// contains "valorant" and gives Vanguard. A hint inside a longer word matches too, so short or
// common words do not belong in the table.
std::optional<AntiCheat> detectAntiCheat(const QString& fileName)
{
    const QString lowered = fileName.toLower();
    for (AntiCheat antiCheat : RawValue::allCases<AntiCheat>()) {
        for (const QString& hint : installerHints(antiCheat)) {
            if (lowered.contains(hint))
                return antiCheat;
        }
    }
    return std::nullopt;
}

std::optional<AntiCheat> resolveAntiCheat(const QString& text)
{
    // Stored values take this path and need no normalising; the loop below is for names written by
    // hand.
    if (const std::optional<AntiCheat> exact = RawValue::fromString<AntiCheat>(text))
        return exact;
    const QString wanted = withoutSpaces(text.toLower());
    for (AntiCheat antiCheat : RawValue::allCases<AntiCheat>()) {
        // Both comparisons are needed because hyphens are kept. "EASYANTICHEAT" matches only the
        // lowered raw value, since the display name turns into "easyanti-cheat"; "Riot Vanguard"
        // matches only the display name, as "riotvanguard". An empty text equals neither and gives
        // none.
        if (wanted == withoutSpaces(displayName(antiCheat).toLower())
            || wanted == RawValue::toString(antiCheat).toLower())
            return antiCheat;
    }
    return std::nullopt;
}
