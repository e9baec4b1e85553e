#pragma once

#include "ui/design/Palette.h"

#include <QList>
#include <QWidget>

#include <optional>

class Sparkline;
class TextLabel;

// A tile for one measured number: the title, the value (already formatted by the caller, with
// digits of equal width) with an optional unit on its baseline, a filled sparkline of the recent
// history and an optional footnote. When the value text changes, the changed characters roll
// upwards into place (at once with reduce motion on).
class MetricTile : public QWidget
{
    Q_OBJECT

public:
    MetricTile(const QString& title, const QString& value, std::optional<QString> unit, QList<double> history,
        double maximum, DesignColor color, std::optional<QString> footnote = std::nullopt, QWidget* parent = nullptr);

    void setValue(const QString& value);
    void setHistory(QList<double> history);
    void setFootnote(std::optional<QString> footnote);

    QString value() const;
    std::optional<QString> unit() const { return m_unit; }
    Sparkline* sparkline() const { return m_sparkline; }
    TextLabel* footnoteLabel() const { return m_footnote; }
    // How far the latest change of the value has rolled in (1 when it stands).
    double valueTransition() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> m_unit;
    QWidget* m_value;
    Sparkline* m_sparkline;
    TextLabel* m_footnote;
};
