#pragma once

#include "planning/AntiCheat.h"
#include "ui/design/Palette.h"
#include "ui/design/UnfoldingRow.h"

#include <QDialog>
#include <QWidget>

#include <optional>

class QVBoxLayout;

// Why a game (or an installer) with a kernel-mode anti-cheat system will not run, or will be
// refused in multiplayer: what was found, why the system cannot work under Wine, and the other
// routes to a real match, each of which unfolds. It changes nothing and starts nothing: its only
// actions open web pages and close the sheet ("Verstanden", Return).
class AntiCheatSheet : public QDialog
{
    Q_OBJECT

public:
    AntiCheatSheet(
        AntiCheat antiCheat, const QString& subject, const std::optional<QString>& evidence, QWidget* parent = nullptr);

    AntiCheat antiCheat() const { return m_antiCheat; }

    // Vanguard and FACEIT keep the game from running at all; the others refuse multiplayer.
    static QString title(AntiCheat antiCheat);
    static QString symbol(AntiCheat antiCheat);
    static DesignColor color(AntiCheat antiCheat);
    // The page with the whole explanation, under the maker's web server.
    static QUrl helpURL();

private:
    AntiCheat m_antiCheat;
};

// The sheet's scrolling body: the evidence card, the explanation and the routes.
class AntiCheatContent : public QWidget
{
    Q_OBJECT

public:
    AntiCheatContent(AntiCheat antiCheat, const std::optional<QString>& evidence, QWidget* parent = nullptr);
};

// One other way to play: its title and feasibility badge; pressing the row's head unfolds its detail
// and, when it has one, a link to its address. Starts folded.
class RouteRow : public UnfoldingRow
{
    Q_OBJECT

public:
    explicit RouteRow(const PlayRoute& route, QWidget* parent = nullptr);

    const PlayRoute& route() const { return m_route; }

    static QString badgeText(PlayRoute::Feasibility feasibility);
    static DesignColor badgeColor(PlayRoute::Feasibility feasibility);
    // The address's host, or "Öffnen" when it has none.
    static QString linkText(const QUrl& url);

protected:
    std::optional<DesignColor> outline() const override;

private:
    PlayRoute m_route;
};
