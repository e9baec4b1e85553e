/*
 * Mirrors the shared RemoteNotice model in a one-line banner. A change signal runs refresh(),
 * which copies the notice and what is derived from it into members, updates the child widgets and
 * then tells the Presence object whether the banner should be there. Closing only dismisses the
 * notice in the model; the banner reacts when the model reports a change. The members outlast the
 * notice, since the paint code still needs them on the way out.
 */
#include "ui/screens/shell/RemoteNoticeBanner.h"

#include "platform/Workspace.h"
#include "remote/RemoteNotice.h"
#include "ui/design/DesignButton.h"
#include "ui/design/Presence.h"
#include "ui/design/Shapes.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"

#include <QHBoxLayout>
#include <QPainter>

RemoteNoticeBanner::RemoteNoticeBanner(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("noticeBanner"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 9, 14, 9);
    row->setSpacing(10);
    m_icon = new SymbolView(QStringLiteral("info.circle"), 13, Palette::accent, this);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_headline = new TextLabel(
        QString(), Typography::system(12.5, QFont::Medium), Foreground::primary, TextLabel::Lines::one, this);
    m_headline->setObjectName(QStringLiteral("noticeHeadline"));
    row->addWidget(m_headline, 0, Qt::AlignVCenter);
    m_more = new DesignButton(QStringLiteral("Mehr"), DesignButton::Style::link, this);
    m_more->setTextFont(Typography::system(12.5));
    m_more->setUnderlinedOnHover(true);
    // Reads m_link at click time, so this one connection serves later notices too.
    connect(m_more, &DesignButton::clicked, this, [this] {
        if (m_link)
            Workspace::shared().openUrl(*m_link);
    });
    row->addWidget(m_more, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    row->addStretch(1);
    m_close = new DesignButton(QString(), DesignButton::Style::borderless, this);
    m_close->setSymbol(QStringLiteral("xmark"));
    m_close->setTextFont(Typography::system(10, QFont::DemiBold));
    m_close->setForeground(Foreground::tertiary);
    m_close->setToolTip(QStringLiteral("Hinweis ausblenden"));
    m_close->setAccessibleName(QStringLiteral("Hinweis ausblenden"));
    connect(m_close, &DesignButton::clicked, this, [] { RemoteNotice::shared().dismiss(); });
    row->addWidget(m_close, 0, Qt::AlignVCenter);

    const bool shown = RemoteNotice::shared().notice().has_value();
    setVisible(shown);
    // Has to exist before refresh(), which looks it up with Presence::of(). The visibility is
    // settled first, so a banner without a notice starts hidden.
    new Presence(this, QPointF(0, -6));
    connect(&RemoteNotice::shared(), &RemoteNotice::changed, this, &RemoteNoticeBanner::refresh);
    refresh();
}

void RemoteNoticeBanner::refresh()
{
    const std::optional<AppConfig::Notice> notice = RemoteNotice::shared().notice();
    if (!notice) {
        // The last notice stays drawn while the banner leaves.
        Presence::of(this)->setPresent(false);
        return;
    }
    m_notice = notice;
    m_warning = RemoteNotice::isWarning(*notice);
    m_link = RemoteNotice::link(*notice);
    m_icon->setSymbolName(m_warning ? QStringLiteral("exclamationmark.triangle") : QStringLiteral("info.circle"));
    m_icon->setColor(m_warning ? Palette::warn : Palette::accent);
    m_headline->setText(RemoteNotice::headline(*notice));
    // Qt tooltips treat text that looks like HTML as rich text, hence the detour through
    // plainToolTip(); a notice without a body passes an empty string.
    m_headline->setToolTip(TextLabel::plainToolTip(notice->text.value_or(QString())));
    m_more->setVisible(m_link.has_value());
    // The border colour depends on m_warning and is drawn in paintEvent(), so the child widgets'
    // own repaints would not renew it.
    update();
    Presence::of(this)->setPresent(true);
}

void RemoteNoticeBanner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A notice whose last day has passed goes when the banner is shown again.
    if (!RemoteNotice::shared().notice())
        refresh();
}

void RemoteNoticeBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Shapes::fillRounded(painter, rect(), 11, Palette::surface.in(this));
    Shapes::strokeInside(painter, rect(), 11, (m_warning ? Palette::warn.opacity(0.45) : Palette::line).in(this));
}
