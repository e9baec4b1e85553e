#include "ui/design/Section2.h"

#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"

#include <QGridLayout>
#include <QVBoxLayout>

Section2::Section2(const QString& title, std::optional<QString> subtitle, QWidget* accessory, QWidget* parent)
    : QWidget(parent)
    , m_accessory(accessory)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // The heading block on the left, the accessory beside the title's line on the right; a long
    // subtitle wraps under the title and never runs under the accessory.
    auto* heading = new QGridLayout();
    heading->setContentsMargins(0, 0, 0, 0);
    heading->setHorizontalSpacing(12);
    heading->setVerticalSpacing(2);
    m_title
        = new TextLabel(title, Typography::system(15, QFont::DemiBold), Foreground::primary, TextLabel::Lines::wrap);
    heading->addWidget(m_title, 0, 0);
    if (subtitle) {
        m_subtitle = new TextLabel(*subtitle, Typography::font(TextStyle::caption), Foreground::secondary);
        heading->addWidget(m_subtitle, 1, 0);
    }
    heading->setColumnStretch(0, 1);
    if (accessory)
        heading->addWidget(accessory, 0, 1, Qt::AlignRight | Qt::AlignVCenter);
    column->addLayout(heading);

    m_content = new QVBoxLayout();
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(0);
    column->addLayout(m_content);
}

void Section2::addContent(QWidget* widget)
{
    m_content->addWidget(widget);
}
