#pragma once

#include "ui/design/Palette.h"

#include <QWidget>

class QVBoxLayout;
class SymbolView;
class TextLabel;

// A card that states one fact or offer: an icon tile in the tint colour, a title, an optional
// message, an optional trailing control (a button, a toggle) and optional detail underneath (a
// choice, a slider, a note). The prominent variant has a solid tile with a white symbol, the
// stronger fill and a border in the tint colour.
class StatementCard : public QWidget
{
    Q_OBJECT

public:
    StatementCard(const QString& symbol, const QString& title, const QString& message, DesignColor tint, bool prominent,
        QWidget* trailing = nullptr, QWidget* detail = nullptr, QWidget* parent = nullptr);

    // Changes what the card states; the trailing control and the detail stay where they are, so a
    // card that follows a model keeps its buttons (and their focus) across changes.
    void setStatement(
        const QString& symbol, const QString& title, const QString& message, DesignColor tint, bool prominent);

    bool isProminent() const { return m_prominent; }
    DesignColor tint() const { return m_tint; }
    SymbolView* symbolView() const { return m_symbol; }
    TextLabel* titleLabel() const { return m_title; }
    // Absent when the message is empty.
    TextLabel* messageLabel() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DesignColor m_tint;
    bool m_prominent;
    SymbolView* m_symbol;
    TextLabel* m_title;
    TextLabel* m_message;
    QWidget* m_tile;
};
