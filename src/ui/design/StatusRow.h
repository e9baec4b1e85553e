#pragma once

#include "ui/design/Palette.h"

#include <QWidget>

#include <optional>

class TextLabel;

// A status line: a small dot in the state's colour, the label and an optional quieter detail,
// each cut to one line. Read by screen readers as one element combining both texts.
class StatusRow : public QWidget
{
    Q_OBJECT

public:
    enum class State { ok, warn, bad, neutral };

    StatusRow(
        const QString& label, State state, std::optional<QString> detail = std::nullopt, QWidget* parent = nullptr);

    static DesignColor colorOf(State state);

    State state() const { return m_state; }
    void setState(State state);
    void setLabel(const QString& label);
    void setDetail(std::optional<QString> detail);

    TextLabel* labelView() const { return m_label; }
    TextLabel* detailView() const { return m_detail; }

private:
    void updateAccessibleName();

    State m_state;
    QWidget* m_dot;
    TextLabel* m_label;
    TextLabel* m_detail;
};
