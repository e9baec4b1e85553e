#pragma once

#include "remote/Sponsor.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <optional>

class DesignButton;
class QGraphicsOpacityEffect;
class SymbolView;
class TextLabel;

// The one place that shows advertising: the sponsor feed's current announcement as a card marked
// "ANZEIGE", with an icon tile, the headline, one sentence and a button that opens the sponsor's
// page. An info button opens a popover that says why the advertisement is there, lets the user
// hide advertisements (which turns the sponsor consent off) and links to the privacy page.
//
// The card is shown while the sponsor consent is on and the feed holds an announcement; otherwise
// it takes no room. Each time it comes on screen (also while it shows nothing) it asks the feed for
// its daily refresh. It enters and leaves with a fade and a move from below; a new announcement
// fades in over the old one; with reduce motion on, both happen at once. Every text of the
// announcement is plain text; its symbol is only ever a name in the symbol table.
class SponsorCard : public QWidget
{
    Q_OBJECT

public:
    explicit SponsorCard(QWidget* parent = nullptr);

    // The colour of an announcement's icon tile: six hexadecimal digits with any number of "#"
    // before and after them; none (the accent colour instead) for anything else.
    static std::optional<QColor> tintColor(const std::optional<QString>& tint);
    // The symbol of the icon tile: the announcement's, else "megaphone.fill".
    static QString symbolName(const Sponsor& sponsor);

    // The announcement the card shows (also while it leaves); none before the first.
    const std::optional<Sponsor>& shownSponsor() const { return m_sponsor; }
    // Whether the card is (becoming) visible.
    bool isShowingCard() const;
    bool isHovering() const;
    // The border's opacity now: 0.45 while the pointer is on the card, 0.25 otherwise.
    double borderOpacity() const;

    QWidget* panel() const { return m_panel; }
    SymbolView* tileSymbol() const { return m_symbol; }
    TextLabel* titleLabel() const { return m_title; }
    TextLabel* textLabel() const { return m_text; }
    DesignButton* actionButton() const { return m_action; }
    DesignButton* infoButton() const { return m_info; }
    // The open info popover; null while it is closed.
    QWidget* infoPopover() const { return m_popover; }
    void showInfo();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void present(const Sponsor& sponsor);

    std::optional<Sponsor> m_sponsor;
    QWidget* m_panel;
    QWidget* m_content;
    QGraphicsOpacityEffect* m_contentFade;
    QWidget* m_tile;
    SymbolView* m_symbol;
    TextLabel* m_title;
    TextLabel* m_text;
    DesignButton* m_action;
    DesignButton* m_info;
    QPointer<QWidget> m_popover;
};
