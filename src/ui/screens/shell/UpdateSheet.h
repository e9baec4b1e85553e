#pragma once

#include <QDialog>

class QVBoxLayout;

// Where the application's own update stands, with the next step: a check running, the
// application current, a new version (its notes, skip, later, download), the download running,
// the verified image ready, or a failure. The sheet keeps no state: it draws the updater's state
// and follows it while open. Every way out through a button leaves the updater idle, so the
// update banner goes with it; skipping also records the build as skipped.
//
// Return presses the state's default button ("Laden & installieren" for a new version, else
// "Schließen"); while a check or a download runs there is no button, and neither Return nor
// Escape closes the sheet. Escape, like closing the window, is "Später" or "Schließen" otherwise.
class UpdateSheet : public QDialog
{
    Q_OBJECT

public:
    explicit UpdateSheet(QWidget* parent = nullptr);

    // The title of the shown state, for tests and screen readers.
    QString shownTitle() const;

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();
    void close(bool toIdle);

    QWidget* m_body = nullptr;
    QVBoxLayout* m_layout;
    QString m_title;
};
