#pragma once

#include <QAbstractButton>

class QVBoxLayout;

// A checkbox with a label of any content beside it: a text that wraps onto as many lines as it
// needs, or a column of title and explanation. A click anywhere on the label toggles it, except on
// parts that take clicks themselves (selectable text). Keyboard: Space toggles, focus shows as a
// ring around the box.
class CheckToggle : public QAbstractButton
{
    Q_OBJECT

public:
    // A text label in the body style.
    explicit CheckToggle(const QString& text, QWidget* parent = nullptr);
    // An empty label: the caller fills labelLayout().
    explicit CheckToggle(QWidget* parent = nullptr);

    QVBoxLayout* labelLayout() const { return m_labelLayout; }

    // The box's place, for tests that click it.
    QRect boxRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    QVBoxLayout* m_labelLayout;
};
