#pragma once

#include <QWidget>

#include <functional>

class DesignButton;

// The end of the main column: a rule, the copyright line, four links to the legal texts and the
// version line, and below them the note that the project stands on its own. Every link does the
// same: it asks for the legal sheet with all legal documents and the consent switches.
class LegalFooter : public QWidget
{
    Q_OBJECT

public:
    explicit LegalFooter(std::function<void()> showLegal, QWidget* parent = nullptr);

    // "Impressum", "Datenschutz", "Nutzungsbedingungen", "Lizenzen", in this order.
    QList<DesignButton*> links() const { return m_links; }

private:
    QList<DesignButton*> m_links;
};
