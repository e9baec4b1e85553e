#pragma once

#include <QByteArrayView>
#include <QColor>
#include <QString>
#include <QWidget>

// A Windows program's mark: a small rounded tile with the first letter of its name, tinted in the
// name's own hue, so that one name looks the same on every start and on every machine.
//
// The name hue is shared: the game artwork's placeholder and the featured game's background take
// their hue from a game's text the same way and only choose their own saturation and brightness.
class ProgramGlyph : public QWidget
{
    Q_OBJECT

public:
    ProgramGlyph(const QString& name, double size, QWidget* parent = nullptr);

    const QString& name() const { return m_name; }
    // The tile follows the name as it is typed.
    void setName(const QString& name);
    double tileSize() const { return m_size; }

    // The letter the tile shows: the name's first user-perceived character (a base letter with its
    // combining accents stays whole), upper-cased the locale-independent way; empty for no name.
    static QString initial(const QString& name);

    // djb2 over the UTF-8 bytes (h = 5381, then h × 33 + byte for each byte), wrapping modulo 2^64.
    static quint64 nameHash(QByteArrayView utf8);
    // (hash mod 360) / 360: one of 360 steps in [0, 1).
    static double hue(const QString& text);
    // The glyph's colour: the name's hue at saturation 0.42 and brightness 0.72, opaque.
    static QColor tint(const QString& name);

    // Corner radius and letter size (in pixels) of a tile `size` wide.
    static double cornerRadius(double size) { return size * 0.28; }
    static double letterSize(double size) { return size * 0.46; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    double m_size;
};
