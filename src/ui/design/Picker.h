#pragma once

#include <QComboBox>

// The desktop's pop-up picker, changed only by a deliberate choice. A plain QComboBox takes the
// mouse wheel without having the focus: scrolling a page past it would step through its entries and
// store each one. This one takes the focus only by click or Tab, and while it does not have it a
// wheel turn goes on to the page around it, which scrolls.
class Picker : public QComboBox
{
    Q_OBJECT

public:
    explicit Picker(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};
