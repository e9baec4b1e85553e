#pragma once

#include "ui/screens/legal/LegalDocument.h"

#include <QAbstractButton>
#include <QDialog>
#include <QMap>
#include <QDialog>
#include <QPointer>

class CheckToggle;
class DesignButton;
class QTextEdit;

// The legal sheet: the five legal texts, each rendered from its Markdown resource, with a button
// that opens the selected text's web page, and the user's consent settings: four switches that
// take effect at once, the revocation of the consent, the problem report and "Fertig". Opens at
// `initial` every time it is shown. Switching artwork off also clears the artwork cache.
//
// Revoking asks first; "Widerrufen" withdraws the legal acceptance and resets the network switches
// (the artwork switch keeps its value), then closes the sheet. The root view then shows the
// onboarding at once, in place of the main window.
class LegalView : public QDialog
{
    Q_OBJECT

public:
    explicit LegalView(LegalDocument initial = LegalDocument::terms, QWidget* parent = nullptr);

    LegalDocument selection() const { return m_selection; }
    void setSelection(LegalDocument document);

    // The document column's text as the reader sees it.
    QString shownText() const;
    QTextEdit* documentView() const { return m_document; }
    // The list row of a document.
    QAbstractButton* listRow(LegalDocument document) const { return m_rows.value(document); }
    // The consent switches, by their titles.
    CheckToggle* toggle(const QString& title) const;
    // The revoke confirmation while it is shown.
    QDialog* revokeConfirmation() const { return m_confirm; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showRevokeConfirmation();
    void syncToggles();

    LegalDocument m_selection;
    QMap<LegalDocument, QAbstractButton*> m_rows;
    QTextEdit* m_document;
    QMap<QString, CheckToggle*> m_toggles;
    QPointer<QDialog> m_confirm;
};
