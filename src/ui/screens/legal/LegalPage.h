#pragma once

#include "ui/screens/legal/LegalDocument.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class AnimatedValue;
class CheckToggle;
class SymbolView;
class TextLabel;

// The onboarding's legal page: what the user agrees to, one row per legal document that opens
// the legal sheet at it, and the acceptance checkbox. The onboarding owns the acceptance flag, the
// sheet and the button that records the acceptance; this page only shows and binds them and never
// writes the consent. Its header follows the consent store: the texts for a renewed acceptance
// while an older version of the legal texts was accepted, else those for a first acceptance.
class LegalPage : public QWidget
{
    Q_OBJECT

public:
    // `accepted` is the checkbox's state to start from; `show` asks for the legal sheet opened at
    // a document.
    LegalPage(bool accepted, std::function<void(LegalDocument)> show, QWidget* parent = nullptr);

    CheckToggle* acceptance() const { return m_acceptance; }

    // One document row: a plain button with the document symbol, title, detail and a chevron,
    // on a rounded panel that brightens under the pointer.
    class DocumentRow : public QAbstractButton
    {
    public:
        DocumentRow(LegalDocument document, const QString& title, const QString& detail,
            std::function<void(LegalDocument)> show, QWidget* parent = nullptr);

        LegalDocument document() const { return m_document; }
        bool isHovering() const { return m_hovering; }
        // 0 at rest, 1 under the pointer; moves with the quick animation.
        double hoverProgress() const;

        QSize sizeHint() const override;

    protected:
        void paintEvent(QPaintEvent* event) override;
        void enterEvent(QEnterEvent* event) override;
        void leaveEvent(QEvent* event) override;

    private:
        void setHovering(bool hovering);

        LegalDocument m_document;
        bool m_hovering = false;
        AnimatedValue* m_hover;
        SymbolView* m_symbol;
    };

signals:
    void acceptedChanged(bool accepted);

private:
    void updateHeader();

    TextLabel* m_title;
    TextLabel* m_explanation;
    CheckToggle* m_acceptance;
};
