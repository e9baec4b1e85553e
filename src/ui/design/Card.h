#pragma once

#include <QWidget>

class QVBoxLayout;

// The plain rounded panel used almost everywhere: the content with `padding` on every side, the
// full width it is offered, a quiet fill and a hairline inside border (stronger fill and border
// when emphasised).
class Card : public QWidget
{
    Q_OBJECT

public:
    Card(int padding, double radius, bool emphasised, QWidget* parent = nullptr);

    // Where the caller puts the content (a vertical column, no spacing, content at the leading
    // edge).
    QVBoxLayout* contentLayout() const { return m_layout; }
    void addContent(QWidget* widget);

    int padding() const { return m_padding; }
    double radius() const { return m_radius; }
    bool isEmphasised() const { return m_emphasised; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_layout;
    int m_padding;
    double m_radius;
    bool m_emphasised;
};
