#pragma once

#include "ui/design/Palette.h"

#include <QAbstractButton>

class AnimatedValue;

// The push buttons of the design, drawn in code in four styles:
//   prominent  filled in the tint (the accent unless told), white text: the step's main action
//   standard   a quiet bordered button
//   link       text only, in the tint (the bad colour when destructive)
//   plain      a symbol only, in the secondary colour, brighter under the pointer
// Large buttons are taller, for the footers of full pages. A disabled button is drawn faded and
// cannot be pressed.
//
// A button may be its surface's default action: the surface presses it for Return or Enter
// (pressDefault) while it is visible and enabled. Keyboard focus shows as an accent ring.
class DesignButton : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Style { prominent, standard, link, plain };
    enum class Size { regular, large };

    DesignButton(const QString& text, Style style, Size size = Size::regular, QWidget* parent = nullptr);

    Style style() const { return m_style; }
    Size controlSize() const { return m_size; }

    // A symbol before the text, or alone when the text is empty.
    void setSymbol(const QString& symbol);
    QString symbol() const { return m_symbol; }
    // The fill of a prominent button, the text of a link.
    void setTint(DesignColor tint);
    // A destructive link is drawn in the bad colour.
    void setDestructive(bool destructive);
    bool isDestructive() const { return m_destructive; }

    void setDefaultAction(bool isDefault) { m_default = isDefault; }
    bool isDefaultAction() const { return m_default; }

    // Presses the first default-action button inside `surface` that is visible there and enabled;
    // false when there is none.
    static bool pressDefault(QWidget* surface);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QColor textColor() const;

    Style m_style;
    Size m_size;
    QString m_symbol;
    DesignColor m_tint = Palette::accent;
    bool m_destructive = false;
    bool m_default = false;
    AnimatedValue* m_hover;
};
