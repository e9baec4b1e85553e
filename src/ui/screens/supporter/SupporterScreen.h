#pragma once

#include <QWidget>

class DesignButton;

// The page of the "Unterstützen" screen: Quillfern is free; a contribution, once or monthly, is
// made on the maker's website; what a contributor can count on, with a link to the terms. The
// page handles no payment and stores nothing: its two buttons open web pages.
class SupporterScreen : public QWidget
{
    Q_OBJECT

public:
    explicit SupporterScreen(QWidget* parent = nullptr);

    // Opens the support page (the configured one, else the built-in "unterstuetzen.html").
    DesignButton* supportButton() const { return m_support; }
    // Opens "nutzungsbedingungen.html" at the maker's server, whatever the configuration says.
    DesignButton* termsButton() const { return m_terms; }
    // The two ways to contribute, side by side: the one-off first (highlighted), the monthly second.
    QList<QWidget*> tierCards() const { return m_tiers; }

private:
    DesignButton* m_support;
    DesignButton* m_terms;
    QList<QWidget*> m_tiers;
};
