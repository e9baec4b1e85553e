#pragma once

#include "ui/design/Card.h"

class SymbolView;
class TextLabel;

// What a page shows when it has nothing to list: a card with a large quiet symbol, a heading, an
// explanation that keeps a readable line length (at most 460 px) and, below, the action (usually
// one or two buttons).
class EmptyStateView : public Card
{
    Q_OBJECT

public:
    EmptyStateView(const QString& symbol, const QString& title, const QString& message, QWidget* action = nullptr,
        QWidget* parent = nullptr);

    SymbolView* symbolView() const { return m_symbol; }
    TextLabel* titleLabel() const { return m_title; }
    TextLabel* messageLabel() const { return m_message; }

private:
    SymbolView* m_symbol;
    TextLabel* m_title;
    TextLabel* m_message;
};
