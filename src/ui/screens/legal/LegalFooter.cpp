#include "ui/screens/legal/LegalFooter.h"

#include "remote/AppInfo.h"
#include "ui/design/DesignButton.h"
#include "ui/design/Hairline.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

// The callback must not be empty: a click calls it unchecked, and an empty std::function throws.
LegalFooter::LegalFooter(std::function<void()> showLegal, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("legalFooter"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(7);
    column->addWidget(new Hairline(Qt::Horizontal, Palette::lineStrong.opacity(0.5), this));

    const QFont caption = Typography::font(TextStyle::caption);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    auto* copyright = new TextLabel(AppInfo::copyright(), caption, Foreground::secondary, TextLabel::Lines::one, this);
    copyright->setObjectName(QStringLiteral("copyright"));
    // Always whole: the links and the gap give way first.
    copyright->setMinimumWidth(copyright->sizeHint().width());
    row->addWidget(copyright);
    for (const QString& title : {QStringLiteral("Impressum"), QStringLiteral("Datenschutz"),
             QStringLiteral("Nutzungsbedingungen"), QStringLiteral("Lizenzen")}) {
        auto* link = new DesignButton(title, DesignButton::Style::link, this);
        link->setTextFont(caption);
        link->setTint(Foreground::secondary);
        link->setUnderlinedOnHover(true);
        // The callback is captured by value, since the parameter is gone by the time a link is
        // clicked.
        connect(link, &DesignButton::clicked, this, [showLegal] { showLegal(); });
        row->addWidget(link);
        // The list only refers to the buttons; the footer owns them as their parent.
        m_links.append(link);
    }
    // The stretch takes up the spare width and pushes the version line to the right edge.
    row->addStretch(1);
    auto* version = new TextLabel(AppInfo::versionLine(), caption, Foreground::secondary, TextLabel::Lines::one, this);
    version->setObjectName(QStringLiteral("versionLine"));
    row->addWidget(version);
    column->addLayout(row);

    auto* note = new TextLabel(
        QStringLiteral(
            "Quillfern ist ein unabhängiges Projekt und steht in keiner Verbindung zu Apple, Valve oder Microsoft."),
        Typography::font(TextStyle::caption2), Foreground::tertiary, TextLabel::Lines::wrap, this);
    note->setObjectName(QStringLiteral("independence"));
    column->addWidget(note);
}
