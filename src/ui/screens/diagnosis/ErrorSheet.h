#pragma once

#include "app/AppAlert.h"
#include "doctor/Troubleshooting.h"
#include "ui/design/Palette.h"
#include "ui/screens/diagnosis/ActionLabel.h"

#include <QDialog>

#include <functional>
#include <optional>

class DesignButton;
class SupportReport;
class SymbolView;

// Where every failed action of the window ends up: the sheet explains the failure with its
// troubleshooting guide (why it happens, what helps, the guide's steps as buttons), or with two
// generally useful steps when no guide fits; it shows the technical details with a button that
// copies a support report, and a footer with the log, the guide's web page, a problem report,
// closing, and the complete automatic repair (Return).
//
// The sheet starts no work of its own beyond opening web pages, revealing the log, writing the
// clipboard and composing a problem report; every other action goes to the window through
// `perform`, which closes the sheet for all but opening an address, copying a text and showing the
// logs. "Schließen" calls `dismiss`.
class ErrorSheet : public QDialog
{
    Q_OBJECT

public:
    ErrorSheet(const AppAlert& alert, PerformAction perform, std::function<void()> dismiss, QWidget* parent = nullptr);

    const AppAlert& alert() const { return m_alert; }
    // The guide the sheet explains the failure with: the alert's own, else the one its words point
    // to; none for the fallback steps.
    const std::optional<Troubleshooting::Guide>& guide() const { return m_guide; }
    static std::optional<Troubleshooting::Guide> guideFor(const AppAlert& alert);

    // The header's symbol and colour: a raised hand in the secondary colour for a case nothing can
    // solve, an orange triangle otherwise.
    static QString symbol(const std::optional<Troubleshooting::Guide>& guide);
    static DesignColor color(const std::optional<Troubleshooting::Guide>& guide);

    // What "Bericht für den Support kopieren" puts on the clipboard: the diagnosis report, then
    // the "Fehler" block with the message and the details.
    static QString supportText(const QString& report, const AppAlert& alert);

    // The technical details are open (there are none without details).
    bool showsDetails() const { return m_showDetails; }
    void setShowDetails(bool show);
    // The copy button shows "Kopiert" for 2 s after a copy.
    bool isCopied() const { return m_copied; }

    // Parts, for tests. Null when the sheet does not show them.
    DesignButton* detailsToggle() const { return m_detailsToggle; }
    QWidget* details() const { return m_details; }
    DesignButton* copyButton() const { return m_copy; }
    SupportReport* supportReport() const { return m_report; }

private:
    void copySupportReport();

    AppAlert m_alert;
    std::optional<Troubleshooting::Guide> m_guide;
    PerformAction m_perform;
    std::function<void()> m_dismiss;
    bool m_showDetails = false;
    bool m_copied = false;
    DesignButton* m_detailsToggle = nullptr;
    QWidget* m_details = nullptr;
    DesignButton* m_copy = nullptr;
    SupportReport* m_report;
};
