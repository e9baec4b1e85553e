/*
 * Fills the card's content column once, at construction, from top to bottom: symbol, title,
 * message and the optional action.
 */
#include "ui/design/EmptyStateView.h"

#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"

#include <QVBoxLayout>

EmptyStateView::EmptyStateView(
    const QString& symbol, const QString& title, const QString& message, QWidget* action, QWidget* parent)
    : Card(30, 11, false, parent)
{
    QVBoxLayout* column = contentLayout();
    column->setSpacing(12);
    m_symbol = new SymbolView(symbol, 26, Foreground::tertiary);
    column->addWidget(m_symbol, 0, Qt::AlignLeft);
    m_title = new TextLabel(title, Typography::system(17, QFont::DemiBold), Foreground::primary);
    column->addWidget(m_title);
    m_message = new TextLabel(message, Typography::font(TextStyle::body), Foreground::secondary);
    m_message->setMaximumWidth(460);
    column->addWidget(m_message);
    if (action) {
        // The holder adds 4 px above the action to the column's spacing of 12, 16 in all. Without
        // an action no holder is made, so no empty gap remains below the message.
        auto* holder = new QWidget();
        auto* padded = new QVBoxLayout(holder);
        padded->setContentsMargins(0, 4, 0, 0);
        padded->addWidget(action, 0, Qt::AlignLeft);
        column->addWidget(holder);
    }
}
