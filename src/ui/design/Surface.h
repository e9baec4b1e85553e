#pragma once

#include "ui/design/Palette.h"

#include <QMarginsF>
#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;
class FloatShadow;

// The richer panel: a fill, a rim light, optionally a 3-pixel coloured strip along the leading
// edge whose ends follow the rounded corners, and, when raised, a stronger fill, a stronger rim
// and a floating shadow that reaches beyond the panel without taking room in the layout.
//
// A widget cannot draw outside its parent, so the shadow of a raised panel is cut where the
// parent ends: the parent leaves shadowReach() free around it (its layout margins or spacing).
class Surface : public QWidget
{
    Q_OBJECT

public:
    Surface(int padding, double radius, bool raised, std::optional<DesignColor> edge = std::nullopt,
        QWidget* parent = nullptr);
    ~Surface() override;

    QVBoxLayout* contentLayout() const { return m_layout; }
    void addContent(QWidget* widget);

    bool isRaised() const { return m_raised; }
    std::optional<DesignColor> edge() const { return m_edge; }
    double rimStrength() const { return m_raised ? 1.25 : 1.0; }
    // How far the floating shadow reaches beyond a raised panel on each side.
    static QMarginsF shadowReach();
    // True while the floating shadow is drawn (raised panels only).
    bool hasShadow() const;
    // Hides the floating shadow for a while (a panel fading out) and shows it again.
    void setShadowShown(bool shown);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_layout;
    double m_radius;
    bool m_raised;
    std::optional<DesignColor> m_edge;
    QPointer<FloatShadow> m_shadow;
};
