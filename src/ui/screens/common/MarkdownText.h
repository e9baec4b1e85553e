#pragma once

#include "ui/design/Palette.h"

#include <QLabel>

// A text of our own that carries inline Markdown (strong emphasis between "**", code spans between
// backticks, emphasis between "*"): the marks become bold, monospaced and italic type and are not
// shown. Everything else is shown as it is; no markup of any kind is interpreted, so a "<" in the
// text stays a "<". Wraps onto as many lines as it needs, in a design colour that follows the
// appearance.
class MarkdownText : public QLabel
{
    Q_OBJECT

public:
    MarkdownText(const QString& markdown, const QFont& font, DesignColor color, QWidget* parent = nullptr);

    // Shows another text, read the same way.
    void setMarkdown(const QString& markdown);

    // The text as the reader sees it, without the marks.
    QString plainText() const { return m_plain; }
    // The runs of strong emphasis, in order (for tests).
    QStringList boldPassages() const { return m_bold; }

    void setColor(DesignColor color);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColor();

    DesignColor m_color;
    QString m_plain;
    QStringList m_bold;
};
