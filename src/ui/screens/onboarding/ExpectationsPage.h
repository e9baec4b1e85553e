#pragma once

#include "ui/design/StatusRow.h"

#include <QWidget>

// The onboarding's second page: four things a user should know before anything is downloaded,
// each a point with a symbol coloured by its state. Text only; it scrolls when the window is too
// low for it.
class ExpectationsPage : public QWidget
{
    Q_OBJECT

public:
    explicit ExpectationsPage(QWidget* parent = nullptr);

    // One point: a hairline along its top edge, the symbol in the state's colour (the secondary
    // colour for neutral), the title and the wrapping text.
    class Point : public QWidget
    {
    public:
        Point(const QString& symbol, StatusRow::State state, const QString& title, const QString& text,
            QWidget* parent = nullptr);

        StatusRow::State state() const { return m_state; }
        // The colour the symbol is drawn in.
        static DesignColor colorOf(StatusRow::State state);

    private:
        StatusRow::State m_state;
    };
};
