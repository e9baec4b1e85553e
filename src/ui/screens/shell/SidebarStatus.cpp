/*
 * Shows one dot and one label side by side and keeps no copy of their values: the getters read
 * them back from the child widgets. set() changes text, dot, label colour and accessible name
 * together, and the constructor ends with it so that a new line starts out consistent.
 */
#include "ui/screens/shell/SidebarStatus.h"

#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"

#include <QHBoxLayout>

SidebarStatus::SidebarStatus(const QString& label, StatusDot::State state, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sidebarStatus"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    m_dot = new StatusDot(state, 6, this);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_label = new TextLabel(label, Typography::system(10.5), Foreground::secondary, TextLabel::Lines::one, this);
    row->addWidget(m_label, 1, Qt::AlignVCenter);
    set(label, state);
}

QString SidebarStatus::label() const
{
    return m_label->text();
}

StatusDot::State SidebarStatus::state() const
{
    return m_dot->state();
}

void SidebarStatus::set(const QString& label, StatusDot::State state)
{
    m_label->setText(label);
    m_dot->setState(state);
    // The idle and ok states leave the label secondary.
    const bool stands = state == StatusDot::State::warn || state == StatusDot::State::bad;
    m_label->setColor(stands ? Foreground::primary : Foreground::secondary);
    setAccessibleName(label);
}
