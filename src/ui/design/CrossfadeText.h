#pragma once

#include "ui/design/Palette.h"

#include <QFont>
#include <QWidget>

#include <optional>

class AnimatedValue;

// A wrapping plain text that, when its text changes, fades the old text out while the new one
// fades in (at once with reduce motion on). No text at all takes no room.
class CrossfadeText : public QWidget
{
    Q_OBJECT

public:
    CrossfadeText(const QFont& font, DesignColor color, QWidget* parent = nullptr);

    std::optional<QString> text() const { return m_text; }
    void setText(std::optional<QString> text);
    // 1 once the current text is fully shown.
    double progress() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int textHeight(const std::optional<QString>& text, int width) const;

    QFont m_font;
    DesignColor m_color;
    std::optional<QString> m_text;
    std::optional<QString> m_previous;
    AnimatedValue* m_fade;
};
