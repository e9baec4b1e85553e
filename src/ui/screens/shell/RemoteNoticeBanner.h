#pragma once

#include "remote/AppConfig.h"

#include <QUrl>
#include <QWidget>

#include <optional>

class DesignButton;
class SymbolView;
class TextLabel;

// The maker's dated notice as one line on every page: an icon for its level, the headline, a
// "Mehr" link when the notice has an address, and a close button. Shown while the notice model has
// a notice to show (it applies today and to this version, and was not closed); takes no room
// otherwise. It slides in from a few pixels above its place while it fades in, and leaves the same
// way. Closing stores the notice as closed. Every text of the notice is shown as plain text.
class RemoteNoticeBanner : public QWidget
{
    Q_OBJECT

public:
    explicit RemoteNoticeBanner(QWidget* parent = nullptr);

    // The notice shown (also while it fades out); none before the first.
    const std::optional<AppConfig::Notice>& shownNotice() const { return m_notice; }
    bool isWarning() const { return m_warning; }

    SymbolView* icon() const { return m_icon; }
    TextLabel* headline() const { return m_headline; }
    // Hidden when the notice has no address.
    DesignButton* moreButton() const { return m_more; }
    DesignButton* closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Reads the notice model again: shows, changes or removes the banner.
    void refresh();

    std::optional<AppConfig::Notice> m_notice;
    std::optional<QUrl> m_link;
    bool m_warning = false;
    SymbolView* m_icon;
    TextLabel* m_headline;
    DesignButton* m_more;
    DesignButton* m_close;
};
