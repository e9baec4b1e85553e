#pragma once

#include <QLineEdit>

// A one-line text entry of the design. `rounded` stands on its own with a rounded border (a search
// field); `plain` has no frame of its own and sits in a row of a grouped form, whose group draws
// the frame. Text in the primary colour, placeholder in the tertiary one; keyboard focus shows an
// accent ring. Both follow the appearance.
class TextField : public QLineEdit
{
    Q_OBJECT

public:
    enum class Look { rounded, plain };

    TextField(Look look, QWidget* parent = nullptr);

    Look look() const { return m_look; }

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyColors();

    Look m_look;
};
