#pragma once

#include "ui/design/Palette.h"

#include <QFont>
#include <QPushButton>

#include <optional>

// The window's buttons, in the four looks its screens use, each with an optional symbol before the
// title. The symbol and the title are laid out the same way everywhere a button carries both (page
// header, toolbar, tool rows), so the one place that builds such a label is this class.
//
// - borderedProminent: filled in the tint (the accent unless set), white title; the main action.
// - bordered: a quiet raised fill with a hairline border; the ordinary push button.
// - borderless: title and symbol only, in the foreground colour (secondary unless set).
// - link: title only, in the tint (the accent unless set), with a pointing-hand cursor.
//
// A disabled button is drawn faded. Keyboard focus shows an accent ring. As a push button it takes
// part in a dialog's default-button handling (Return presses the default one); a surface that is no
// dialog marks its default action and presses it for Return through pressDefault.
//
// The title is plain text: an "&" in it is drawn as it is and makes no keyboard mnemonic, so text
// from outside (a sponsor's action) can claim no key.
class RepeatingPhase;

class DesignButton : public QPushButton
{
    Q_OBJECT

public:
    enum class Style { borderedProminent, bordered, borderless, link };
    enum class ControlSize { small, regular, large };

    DesignButton(const QString& title, Style style, QWidget* parent = nullptr);
    DesignButton(const QString& title, Style style, ControlSize size, QWidget* parent = nullptr);

    Style style() const { return m_style; }

    // Sets the title as plain text. Hides QAbstractButton::setText, which would make "&x" a
    // shortcut for Alt+X; the accessible name keeps every "&" too, unless the caller has given the
    // button a name of its own.
    void setText(const QString& text);

    // A design symbol name ("plus", "folder") drawn before the title; empty for none.
    void setSymbol(const QString& symbol);
    QString symbol() const { return m_symbol; }

    // While spinning, a small turning ring in the title's colour stands where the symbol would (the
    // label of work under way: "Läuft…", "Repariert…"). It stands still under reduce motion.
    void setSpinning(bool spinning);
    bool isSpinning() const { return m_spinning; }

    void setControlSize(ControlSize size);
    ControlSize controlSize() const { return m_controlSize; }

    // The fill of a prominent button, the title of a link.
    void setTint(DesignColor tint);
    // A destructive link is drawn in the bad colour.
    void setDestructive(bool destructive);
    bool isDestructive() const { return m_destructive; }
    // The title and symbol of a borderless button.
    void setForeground(DesignColor color);
    // Replaces the font of the control size (link and borderless buttons take the caption or
    // callout style of the text around them).
    void setTextFont(const QFont& font);
    // Room added left and right of the label, beyond what the control size gives.
    void setExtraHorizontalPadding(int padding);
    // A link underlined while the pointer is on it, as links inside running text are.
    void setUnderlinedOnHover(bool underlined);

    void setDefaultAction(bool isDefault) { m_defaultAction = isDefault; }
    bool isDefaultAction() const { return m_defaultAction; }
    // Presses the first default-action button inside `surface` that is visible there and enabled;
    // false when there is none.
    static bool pressDefault(QWidget* surface);

    // Whether the button marks the keyboard focus now: it came by Tab or a shortcut, and no mouse
    // press has happened on the button since.
    bool showsKeyboardFocus() const { return hasFocus() && m_keyboardFocus; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QFont titleFont() const;
    double symbolSize() const;
    // Space around the label inside the button's shape.
    QMargins padding() const;
    double cornerRadius() const;
    // Width and height of symbol plus title.
    QSizeF labelSize() const;
    // A symbol or the spinning ring stands before the title.
    bool hasMark() const { return m_spinning || !m_symbol.isEmpty(); }

    Style m_style;
    ControlSize m_controlSize = ControlSize::regular;
    QString m_symbol;
    std::optional<DesignColor> m_tint;
    std::optional<DesignColor> m_foreground;
    std::optional<QFont> m_font;
    int m_extraPadding = 0;
    bool m_underlinedOnHover = false;
    bool m_destructive = false;
    bool m_defaultAction = false;
    bool m_spinning = false;
    RepeatingPhase* m_turn = nullptr;
    bool m_hovered = false;
    bool m_keyboardFocus = false;
};
