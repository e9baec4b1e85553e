#pragma once

#include <QWidget>

class AnimatedValue;
class QAbstractButton;
class SymbolView;
class TextField;

// The games page's search: a capsule 210 pixels wide with the magnifying glass, a plain text field
// with the placeholder "Suchen" and, while there is text, a button that empties it. The glass and
// the capsule's edge take the accent colour while the field has the keyboard focus. Every change
// of the text is announced at once; there is no submit step.
class SearchField : public QWidget
{
    Q_OBJECT

public:
    static constexpr int fieldWidth = 210;

    explicit SearchField(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    bool isFocused() const { return m_focused; }

    TextField* field() const { return m_field; }
    QAbstractButton* clearButton() const { return m_clear; }

    QSize sizeHint() const override;

signals:
    void textChanged(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setFocused(bool focused);
    void followText(const QString& text);

    TextField* m_field;
    SymbolView* m_glass;
    QAbstractButton* m_clear;
    AnimatedValue* m_focus;
    bool m_focused = false;
};
