#include "ui/design/Shadows.h"

#include "ui/design/Shapes.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>
#include <vector>

namespace {

int g_made = 0;
bool g_keepFinished = true;

// The design's blur radius is twice the standard deviation of the Gaussian; it fades out within
// three deviations.
double sigmaFor(double blur)
{
    return blur / 2.0;
}

int padFor(double blur)
{
    return int(std::ceil(3.0 * sigmaFor(blur))) + 1;
}

// Blurs the alpha channel of a premultiplied image in place, first along rows, then along columns,
// and colours every pixel `color` at the blurred alpha.
void blurAlpha(QImage& image, double sigma, const QColor& color)
{
    if (sigma <= 0.01)
        return;
    const int radius = int(std::ceil(3.0 * sigma));
    std::vector<double> kernel(size_t(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        kernel[size_t(i + radius)] = std::exp(-(i * i) / (2 * sigma * sigma));
        sum += kernel[size_t(i + radius)];
    }
    for (double& k : kernel)
        k /= sum;

    const int w = image.width(), h = image.height();
    std::vector<double> alpha(size_t(w * h)), tmp(size_t(w * h));
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[size_t(y * w + x)] = qAlpha(line[x]);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double v = 0;
            for (int i = -radius; i <= radius; ++i) {
                const int xi = std::clamp(x + i, 0, w - 1);
                v += alpha[size_t(y * w + xi)] * kernel[size_t(i + radius)];
            }
            tmp[size_t(y * w + x)] = v;
        }
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            double v = 0;
            for (int i = -radius; i <= radius; ++i) {
                const int yi = std::clamp(y + i, 0, h - 1);
                v += tmp[size_t(yi * w + x)] * kernel[size_t(i + radius)];
            }
            const int a = std::clamp(int(std::lround(v)), 0, 255);
            line[x] = qRgba(color.red() * a / 255, color.green() * a / 255, color.blue() * a / 255, a);
        }
    }
}

struct Piece {
    QImage image; // device pixels
    int pad = 0; // logical pixels of blur around the shape
    int corner = 0; // logical pixels of each corner region of the shape
};

// The blurred shadow of a small rounded square: its corners, edges and centre are stretched
// over the real panel (nine pieces).
const Piece& pieceFor(double radius, double blur, double opacity, const QColor& color, double dpr)
{
    static QHash<QString, Piece> cache;
    const QString key
        = QStringLiteral("%1|%2|%3|%4|%5").arg(radius).arg(blur).arg(opacity).arg(dpr).arg(color.rgb(), 0, 16);
    auto it = cache.find(key);
    if (it != cache.end())
        return *it;

    Piece piece;
    piece.pad = padFor(blur);
    piece.corner = int(std::ceil(radius * 1.53)) + 1;
    const int inner = 2 * piece.corner + 1;
    const int logical = inner + 2 * piece.pad;
    QImage image(int(std::ceil(logical * dpr)), int(std::ceil(logical * dpr)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        QColor fill = color;
        fill.setAlphaF(float(opacity));
        p.fillPath(Shapes::roundedRect(QRectF(piece.pad, piece.pad, inner, inner), radius), fill);
    }
    blurAlpha(image, sigmaFor(blur) * dpr, color);
    image.setDevicePixelRatio(dpr);
    piece.image = image;
    ++g_made;
    return *cache.insert(key, piece);
}

// Stretches the nine pieces of `piece` over the targets between the columns `xt` and rows `yt`.
void drawPieces(QPainter& painter, const Piece& piece, const double xt[4], const double yt[4], double dpr)
{
    const double p = piece.pad, c = piece.corner;
    // Source rectangles in device pixels of the piece; targets in logical pixels around `shape`.
    const double s = dpr;
    const double full = piece.image.width() / s;
    const double xs[4] = {0, p + c, full - p - c, full};
    const double ys[4] = {0, p + c, full - p - c, full};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const QRectF target(QPointF(xt[col], yt[row]), QPointF(xt[col + 1], yt[row + 1]));
            if (target.width() <= 0 || target.height() <= 0)
                continue;
            double sx0 = xs[col], sx1 = xs[col + 1], sy0 = ys[row], sy1 = ys[row + 1];
            // Corner pieces cut short keep their outer part.
            if (col == 0)
                sx1 = sx0 + target.width();
            if (col == 2)
                sx0 = sx1 - target.width();
            if (row == 0)
                sy1 = sy0 + target.height();
            if (row == 2)
                sy0 = sy1 - target.height();
            const QRectF source(QPointF(sx0 * s, sy0 * s), QPointF(sx1 * s, sy1 * s));
            painter.drawImage(target, piece.image, source);
        }
}

} // namespace

namespace Shadows {

QMarginsF reach(const Layer& layer)
{
    const double pad = padFor(layer.blur);
    return {pad - layer.offset.x(), pad - layer.offset.y(), pad + layer.offset.x(), pad + layer.offset.y()};
}

void paintRoundedRect(QPainter& painter, const QRectF& rect, double radius, const Layer& layer)
{
    // A layer faded out entirely (the hovered shadow of a panel at rest) costs nothing.
    if (layer.opacity <= 0 || rect.isEmpty() || painter.opacity() <= 0)
        return;
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const Piece& piece = pieceFor(radius, layer.blur, layer.opacity, layer.color, dpr);
    const QRectF shape = rect.translated(layer.offset);
    const double p = piece.pad, c = piece.corner;
    // When the panel is smaller than two corners, the corners meet in the middle.
    const double cw = std::min(p + c, p + shape.width() / 2), ch = std::min(p + c, p + shape.height() / 2);
    const double xt[4] = {shape.left() - p, shape.left() - p + cw, shape.right() + p - cw, shape.right() + p};
    const double yt[4] = {shape.top() - p, shape.top() - p + ch, shape.bottom() + p - ch, shape.bottom() + p};

    // Stretching nine pieces with smooth scaling costs far more than copying one finished image,
    // and a panel's shadow is drawn again whenever anything beneath it repaints (the drifting
    // window background, every few seconds). So the finished shadow of a panel size is kept, for
    // the sub-pixel position it is drawn at, where the painter only moves (no scaling, no pixel
    // ratio). The painter's own transform is what is undone below; a widget's offset in the
    // window it paints into stays as it is (whole pixels).
    const QTransform moved = painter.combinedTransform();
    if (g_keepFinished && dpr == 1.0 && moved.type() <= QTransform::TxTranslate) {
        const QPointF origin = moved.map(QPointF(xt[0], yt[0]));
        const QPoint whole(int(std::floor(origin.x())), int(std::floor(origin.y())));
        const QPointF phase = origin - QPointF(whole);
        const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                                .arg(radius)
                                .arg(layer.blur)
                                .arg(layer.opacity)
                                .arg(layer.color.rgba(), 0, 16)
                                .arg(xt[3] - xt[0])
                                .arg(yt[3] - yt[0])
                                .arg(phase.x())
                                .arg(phase.y())
                                .arg(dpr)
                                + (painter.testRenderHint(QPainter::Antialiasing) ? QStringLiteral("|a") : QString());
        static QCache<QString, QImage> finished(24 * 1024 * 1024);
        QImage* image = finished.object(key);
        if (!image) {
            const QSize size(int(std::ceil(phase.x() + xt[3] - xt[0])), int(std::ceil(phase.y() + yt[3] - yt[0])));
            auto made = std::make_unique<QImage>(size, QImage::Format_ARGB32_Premultiplied);
            made->fill(Qt::transparent);
            {
                QPainter into(made.get());
                // Drawn as the caller would draw it (antialiased piece edges or not).
                into.setRenderHints(painter.renderHints());
                into.setRenderHint(QPainter::SmoothPixmapTransform);
                into.translate(phase.x() - xt[0], phase.y() - yt[0]);
                drawPieces(into, piece, xt, yt, dpr);
            }
            const qsizetype cost = std::max<qsizetype>(1, made->sizeInBytes());
            image = made.get();
            if (!finished.insert(key, made.release(), cost))
                image = nullptr; // larger than the whole store: drawn directly below
        }
        if (image) {
            painter.save();
            painter.resetTransform();
            painter.drawImage(whole, *image);
            painter.restore();
            return;
        }
    }
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    drawPieces(painter, piece, xt, yt, dpr);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

int imagesMadeForTesting()
{
    return g_made;
}

void setKeepingFinishedForTesting(bool keep)
{
    g_keepFinished = keep;
}

} // namespace Shadows
