#pragma once

#include "ui/design/StatusDot.h"

#include <QWidget>

class TextLabel;

// One line of the sidebar's "Zustand" footer: a small status dot and a label on one line. The
// label stands out (primary colour) for a warning or a fault and is quieter otherwise. Read by
// screen readers as the label alone.
class SidebarStatus : public QWidget
{
    Q_OBJECT

public:
    SidebarStatus(const QString& label, StatusDot::State state, QWidget* parent = nullptr);

    QString label() const;
    StatusDot::State state() const;
    void set(const QString& label, StatusDot::State state);

    TextLabel* labelView() const { return m_label; }

private:
    StatusDot* m_dot;
    TextLabel* m_label;
};
