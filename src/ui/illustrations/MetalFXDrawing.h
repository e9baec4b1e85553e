#pragma once

#include <QList>
#include <QPair>
#include <QRectF>
#include <QWidget>

// The MetalFX bridge: a two-column table whose left column lists what the game asks for (DLSS
// features) and whose right column, in the accent colour, what answers it, joined by arrows.
class MetalFXDrawing : public QWidget
{
    Q_OBJECT

public:
    using Row = QPair<QString, QString>;

    static QList<Row> standardRows();

    explicit MetalFXDrawing(QList<Row> rows, QWidget* parent = nullptr);

    QList<Row> rows() const { return m_rows; }

    struct Geometry {
        QRectF askHeader;
        QRectF answerHeader;
        QList<QRectF> leftChips;
        QList<QRectF> arrows;
        QList<QRectF> rightChips;
    };
    Geometry geometry(const QSizeF& size) const;

    // A chip's text: 10 px, one line, shrinking to no less than 80 % before it is cut.
    static constexpr double minimumTextScale = 0.8;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<Row> m_rows;
};
