#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

// What earlier sessions taught about one game: how long its last start took, the learned
// frame-rate ceiling with its reason, and the risky switches turned off because the game failed to
// start with them, with the two ways back: lifting the blocks and forgetting what was learned.
// The section takes no room while there is nothing to show (no start time, no session, no block;
// a ceiling alone does not count).
//
// It reads the stored values whenever it is refreshed, and refreshes itself when the crash guard
// changes the game's blocks or the monitor records a start time. Each of its buttons changes the
// stored values, then calls `changed` (the sheet rebuilds its plan).
class LearnedSection : public QWidget
{
    Q_OBJECT

public:
    LearnedSection(const QString& appID, std::function<void()> changed, QWidget* parent = nullptr);

    // Reads the values again and redraws.
    void refresh();

    // "Aus 1 beobachteter Sitzung", "Aus 3 beobachteten Sitzungen".
    static QString subtitle(int sessions);
    // "Letzter Start: 4.2 s vom Knopf bis zum laufenden Prozess."
    static QString launchText(double seconds);
    // "Gelernter Bildratendeckel: 45 Bilder/s — <reason>." (without " — <reason>" when none).
    static QString ceilingText(int ceiling, const std::optional<QString>& reason);
    // "„<title>“ ist für dieses Spiel abgeschaltet, weil es damit zweimal nicht startete."
    static QString blockText(const QString& title);

private:
    QString m_appID;
    std::function<void()> m_changed;
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
};
