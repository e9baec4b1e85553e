#pragma once

#include "ui/design/Palette.h"

#include <QAbstractButton>
#include <QFont>

#include <optional>

// The push buttons of the design, drawn in code so that they look alike on every desktop:
//   prominent  filled with the tint, white label: the one main action of a page or card;
//   bordered   a quiet surface fill inside a hairline border, primary label;
//   link       no frame, the label in the tint; underlined while the pointer is on it;
//   plain      no frame, the label (often a lone symbol) in the label colour.
// A button may carry a symbol before its text. The large size is taller, with larger text. A
// disabled button is drawn faint and takes no clicks. The label is plain text: an "&" in it is
// drawn as it is and makes no keyboard mnemonic, so outside text can name no shortcut.
class ActionButton : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Style { prominent, bordered, link, plain };
    enum class Size { regular, large };

    ActionButton(const QString& label, Style style, Size size = Size::regular, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString& label);

    Style style() const { return m_style; }
    Size controlSize() const { return m_size; }

    // The symbol drawn before the text; an empty name draws none.
    void setSymbol(const QString& symbol);
    QString symbol() const { return m_symbol; }
    // The fill of a prominent button and the text of a link (default: the accent colour).
    void setTint(DesignColor tint);
    // The label's colour of a plain button (default: the primary label colour).
    void setLabelColor(DesignColor color);
    // The label's font; each style and size has its own default.
    void setLabelFont(const QFont& font);
    // Extra room left and right of the label.
    void setHorizontalPadding(int padding);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    int controlHeight() const;
    double symbolSize() const;
    QColor labelColor() const;

    QString m_label;
    Style m_style;
    Size m_size;
    QString m_symbol;
    DesignColor m_tint = Palette::accent;
    DesignColor m_labelColor = Foreground::primary;
    QFont m_font;
    int m_padding;
    bool m_keyboardFocus = false;
};
