#pragma once

#include "remote/AppConfig.h"

#include <QObject>
#include <QUrl>

#include <optional>

// The one dated notice the maker can publish through the configuration document, as the notice
// banner shows it: present while it applies to today and to this application version and the
// user has not closed it. Closing stores the notice's fingerprint under "notice.dismissed"; the
// same notice stays closed across restarts, while a new notice, or one whose headline or text
// changed, shows again. Main thread only.
class RemoteNotice : public QObject
{
    Q_OBJECT
    Q_PROPERTY(std::optional<AppConfig::Notice> notice READ notice NOTIFY changed)
    Q_PROPERTY(QString dismissed READ dismissed NOTIFY changed)

public:
    static RemoteNotice& shared();

    // The notice to show now, or none: the configuration's notice when it applies and was not
    // closed. Follows the published configuration.
    std::optional<AppConfig::Notice> notice() const;
    // The fingerprint of the last notice the user closed; empty when none.
    QString dismissed() const;

    // Closes the notice shown now; nothing when none is shown.
    void dismiss();

    // Two whole numbers joined by "-": a hash of the headline and one of the text (each the empty
    // text when absent). The hash is the same in every run, so a stored fingerprint still matches
    // after a restart; nothing else of the notice enters it.
    static QString fingerprint(const AppConfig::Notice& notice);
    // The warning style: `stufe` lower-cased is exactly "warnung". Everything else, and a missing
    // `stufe`, is information.
    static bool isWarning(const AppConfig::Notice& notice);
    // The headline: `titel` when present and not empty, else `text`.
    static QString headline(const AppConfig::Notice& notice);
    // The banner's "Mehr" link: the notice's address, which has passed the page rule.
    static std::optional<QUrl> link(const AppConfig::Notice& notice);

    // Tests: reads the store again, as a new process would.
    void reloadForTesting();

signals:
    void changed();

private:
    RemoteNotice();

    QString m_dismissed;
};
