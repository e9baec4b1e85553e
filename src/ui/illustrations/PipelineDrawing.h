#pragma once

#include <QList>
#include <QRectF>
#include <QWidget>

// The translation chain: stations from left to right, each a badge with a symbol over a title and
// a subtitle, joined by small chevrons. The third station is highlighted in the accent colour,
// whatever its texts.
class PipelineDrawing : public QWidget
{
    Q_OBJECT

public:
    struct Station {
        QString title;
        QString symbol;
        QString subtitle;
    };

    // The game, Rosetta, D3DMetal (highlighted) and the GPU.
    static QList<Station> standardStations();
    static constexpr int highlightedPosition = 2;

    explicit PipelineDrawing(QList<Station> stations, QWidget* parent = nullptr);

    QList<Station> stations() const { return m_stations; }

    // Where the parts lie in an area of `size`: one badge per station, one chevron between each
    // pair of neighbours.
    struct Geometry {
        QList<QRectF> columns;
        QList<QRectF> badges;
        QList<QRectF> chevrons;
    };
    Geometry geometry(const QSizeF& size) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<Station> m_stations;
};
