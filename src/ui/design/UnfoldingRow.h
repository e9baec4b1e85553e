#pragma once

#include "ui/design/Palette.h"

#include <QWidget>

#include <optional>

class AnimatedValue;
class QAbstractButton;
class QHBoxLayout;
class QVBoxLayout;

// A row that unfolds: a head over the row's whole width that is one plain button, a chevron at the
// head's trailing end that turns a quarter while the row is unfolded, and a detail part below the
// head that fades in when the row unfolds and out when it folds (at once under reduce motion).
//
// The row's ground is a rounded shape whose fill moves from a resting to a raised fill while the
// pointer is on the row or the row is unfolded, and whose outline a subclass may colour. Whether
// the row is unfolded is set from outside: pressing the head only emits headPressed, so that the
// owner decides (a page that keeps the set of open rows, or the row itself).
//
// The owner fills headContent() (a row with 11 px between its parts, left of the chevron) and
// detailLayout() (a column, 13 px from the sides and 14 px from the bottom).
class UnfoldingRow : public QWidget
{
    Q_OBJECT

public:
    UnfoldingRow(double radius, DesignColor restingFill, DesignColor raisedFill, QWidget* parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    bool isHovering() const { return m_hovering; }

    QAbstractButton* head() const { return m_head; }
    QHBoxLayout* headContent() const { return m_headContent; }
    // Hidden while folded.
    QWidget* detail() const { return m_detail; }
    QVBoxLayout* detailLayout() const { return m_detailLayout; }

    // The chevron's turn in degrees: 0 folded, 90 unfolded, between while it turns.
    double chevronAngle() const;
    // How far the raised fill is shown: 0 resting, 1 raised.
    double raise() const;

signals:
    void headPressed();

protected:
    // The outline drawn inside the row's edge; none unless a subclass gives one.
    virtual std::optional<DesignColor> outline() const { return std::nullopt; }
    // Called after the row was folded or unfolded, before it repaints.
    virtual void expansionChanged() { }

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    double m_radius;
    DesignColor m_restingFill;
    DesignColor m_raisedFill;
    bool m_expanded = false;
    bool m_hovering = false;
    QAbstractButton* m_head;
    QHBoxLayout* m_headContent;
    QWidget* m_detail;
    QVBoxLayout* m_detailLayout;
    AnimatedValue* m_turn;
    AnimatedValue* m_raise;
};

// A short word on a capsule of its colour at 13 % opacity, in the caption-2 font, semibold, in the
// colour itself: a state or a kind that belongs to a row ("reparierbar", "funktioniert").
class CapsuleBadge : public QWidget
{
    Q_OBJECT

public:
    CapsuleBadge(const QString& text, DesignColor color, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    DesignColor color() const { return m_color; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    DesignColor m_color;
};
