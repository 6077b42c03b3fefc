#include "core/KuCanvas.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "core/KuFontManager.h"

namespace {

constexpr int kNoBitmap = 1359;

QColor Colour(uint32_t argb)
{
    return QColor::fromRgba(argb);
}

QString QtText(const _KuString& text)
{
    return QString::fromUtf16(text.data(), static_cast<int>(text.size()));
}

// A cardinal spline through the points as a path of cubic pieces.
QPainterPath Cardinal(const KuFloatPoint* points, int count, float tension, bool closed)
{
    QPainterPath path;
    if (!points || count < 2)
        return path;
    const auto at = [&](int i) {
        if (closed)
            i = (i % count + count) % count;
        else
            i = std::max(0, std::min(count - 1, i));
        return QPointF(points[i].x, points[i].y);
    };
    const double t = tension / 3.0;
    path.moveTo(at(0));
    const int segments = closed ? count : count - 1;
    for (int i = 0; i < segments; ++i) {
        const QPointF p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
        path.cubicTo(p1 + (p2 - p0) * t, p2 - (p3 - p1) * t, p2);
    }
    if (closed)
        path.closeSubpath();
    return path;
}

} // namespace

KuImage::KuImage(std::unique_ptr<QImage> bitmap, bool owned) : m_bitmap(std::move(bitmap)), m_owned(owned) {}

KuImage::~KuImage()
{
    Release();
}

KuImage* KuImage::Cut(KuImage& source, int x, int y, int width, int height)
{
    source.ClearStatus();
    const QImage* bitmap = source.Bitmap();
    if (!bitmap || bitmap->isNull())
        return nullptr;
    if (x > bitmap->width())
        x = 0;
    if (y > bitmap->height())
        y = 0;
    if (x + width > bitmap->width())
        width = bitmap->width() - x;
    if (y + height > bitmap->height())
        height = bitmap->height() - y;
    if (x < 0 || y < 0 || width <= 0 || height <= 0)
        return nullptr;
    auto copy = std::make_unique<QImage>(bitmap->copy(x, y, width, height));
    if (copy->isNull())
        return nullptr;
    return new KuImage(std::move(copy), true);
}

KuImage* KuImage::FromDeviceContext(const QImage& picture, const KuRect& rect, bool copy)
{
    const int width = rect.IntWidth(), height = rect.IntHeight();
    if (width <= 0 || height <= 0)
        return nullptr;
    auto bitmap = std::make_unique<QImage>(width, height, QImage::Format_ARGB32);
    if (bitmap->isNull())
        return nullptr;
    bitmap->fill(Qt::transparent);
    if (copy && !picture.isNull()) {
        QPainter painter(bitmap.get());
        painter.drawImage(QPoint(0, 0), picture, QRect(rect.IntX(), rect.IntY(), width, height));
    }
    auto* image = new KuImage(std::move(bitmap), true);
    const QImage* handle = nullptr;
    image->MakeBitmapHandle(0xFF0000FF, &handle);
    return image;
}

KuImage* KuImage::FromBits(const KuRect& rect, int planes, int bitsPerPixel, const void* bits)
{
    const int width = rect.IntWidth(), height = rect.IntHeight();
    if (!bits || planes != 1 || width <= 0 || height <= 0)
        return nullptr;
    QImage::Format format;
    switch (bitsPerPixel) {
    case 32:
        format = QImage::Format_ARGB32;
        break;
    case 24:
        format = QImage::Format_RGB888;
        break;
    case 8:
        format = QImage::Format_Grayscale8;
        break;
    default:
        return nullptr;
    }
    const int stride = ((width * bitsPerPixel + 31) / 32) * 4;
    const QImage view(static_cast<const uchar*>(bits), width, height, stride, format);
    auto bitmap = std::make_unique<QImage>(view.copy());
    if (bitmap->isNull())
        return nullptr;
    return new KuImage(std::move(bitmap), true);
}

int KuImage::MakeBitmapHandle(uint32_t background, const QImage** handle)
{
    if (handle)
        *handle = nullptr;
    if (!m_bitmap || m_bitmap->isNull())
        return kNoBitmap;
    auto opaque = std::make_unique<QImage>(m_bitmap->size(), QImage::Format_RGB32);
    opaque->fill(Colour(background | 0xFF000000u));
    {
        QPainter painter(opaque.get());
        painter.drawImage(0, 0, *m_bitmap);
    }
    m_handle = std::move(opaque);
    if (handle)
        *handle = m_handle.get();
    return 0;
}

int KuImage::Width() const
{
    return m_bitmap ? m_bitmap->width() : 0;
}

int KuImage::Height() const
{
    return m_bitmap ? m_bitmap->height() : 0;
}

void KuImage::Release()
{
    if (!m_owned)
        return;
    m_handle.reset();
    m_bitmap.reset();
}

KuCanvas::KuCanvas(KuImage& image, bool drawImage)
{
    QImage* bitmap = image.Bitmap();
    if (!bitmap || bitmap->isNull())
        return;
    if (drawImage) {
        // The canvas paints over the picture it shows, which is already there.
        const QImage copy = bitmap->copy();
        m_painter = std::make_unique<QPainter>(bitmap);
        m_painter->drawImage(0, 0, copy);
    } else {
        m_painter = std::make_unique<QPainter>(bitmap);
    }
    m_painter->setRenderHint(QPainter::Antialiasing, true);
}

KuCanvas::KuCanvas(QImage& picture)
{
    if (picture.isNull())
        return;
    m_painter = std::make_unique<QPainter>(&picture);
    m_painter->setRenderHint(QPainter::Antialiasing, true);
}

KuCanvas::~KuCanvas()
{
    Release();
}

void KuCanvas::Release()
{
    if (m_painter && m_painter->isActive())
        m_painter->end();
    m_painter.reset();
}

void KuCanvas::SetDash(float offset, const float* pattern, int count)
{
    m_dashOffset = offset;
    m_dash.reset();
    m_dashCount = 0;
    if (pattern && count > 0) {
        m_dash = std::make_unique<float[]>(static_cast<std::size_t>(count));
        std::memcpy(m_dash.get(), pattern, sizeof(float) * static_cast<std::size_t>(count));
        m_dashCount = count;
    }
}

QPen KuCanvas::Pen(uint32_t colour, float width) const
{
    QPen pen(Colour(colour));
    pen.setWidthF(width);
    if (m_dash) {
        QVector<qreal> pattern;
        for (int i = 0; i < m_dashCount; ++i)
            pattern.push_back(m_dash[i]);
        pen.setDashPattern(pattern);
        pen.setDashOffset(m_dashOffset);
    }
    return pen;
}

void KuCanvas::FillRect(uint32_t colour, const KuRect& rect)
{
    if (m_painter)
        m_painter->fillRect(QRectF(rect.X(), rect.Y(), rect.Width(), rect.Height()), Colour(colour));
}

void KuCanvas::FillGradient(uint32_t from, uint32_t to, const KuRect& rect)
{
    if (!m_painter)
        return;
    QLinearGradient gradient(QPointF(rect.IntX(), rect.IntY()), QPointF(KuRound(rect.Right()), KuRound(rect.Bottom())));
    gradient.setColorAt(0, Colour(from));
    gradient.setColorAt(1, Colour(to));
    gradient.setSpread(QGradient::RepeatSpread);
    m_painter->fillRect(QRectF(rect.X(), rect.Y(), rect.Width(), rect.Height()), gradient);
}

void KuCanvas::DrawRectOutline(uint32_t colour, const KuRect& rect, float width)
{
    if (!m_painter)
        return;
    m_painter->setPen(Pen(colour, width));
    m_painter->setBrush(Qt::NoBrush);
    m_painter->drawRect(QRectF(rect.X() + width / 2.0, rect.Y() + width / 2.0, rect.Width() - width,
                               rect.Height() - width));
}

void KuCanvas::DrawImageScaled(const KuRect& rect, KuImage& image)
{
    if (m_painter && image.Bitmap())
        m_painter->drawImage(QRectF(rect.X(), rect.Y(), rect.Width(), rect.Height()), *image.Bitmap());
}

void KuCanvas::DrawImageSame(const KuRect& rect, KuImage& image)
{
    if (!m_painter || !image.Bitmap())
        return;
    const QRectF area(rect.X(), rect.Y(), rect.Width(), rect.Height());
    m_painter->drawImage(area, *image.Bitmap(), area);
}

void KuCanvas::DrawImageAt(double x, double y, KuImage& image)
{
    if (m_painter && image.Bitmap())
        m_painter->drawImage(QPointF(x, y), *image.Bitmap());
}

void KuCanvas::DrawCutAt(double x, double y, KuImage& source, const KuRect& rect)
{
    const int width = rect.IntWidth() == 0 ? source.Width() : rect.IntWidth();
    const int height = rect.IntHeight() == 0 ? source.Height() : rect.IntHeight();
    std::unique_ptr<KuImage> cut(KuImage::Cut(source, rect.IntX(), rect.IntY(), width, height));
    if (cut)
        DrawImageAt(x, y, *cut);
}

void KuCanvas::DrawLine(uint32_t colour, double x1, double y1, double x2, double y2)
{
    if (!m_painter)
        return;
    m_painter->setPen(Pen(colour, 1.0f));
    m_painter->drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void KuCanvas::DrawEdge(uint32_t colour, double a, double b, double c, int mode)
{
    switch (mode) {
    case 0:
        DrawLine(colour, a, c, b, c);
        break;
    case 1:
        DrawLine(colour, a, c, a + b, c);
        break;
    case 2:
        DrawLine(colour, a, b, a + c, b);
        break;
    case 3:
        DrawLine(colour, c, a, c, b);
        break;
    case 4:
        DrawLine(colour, c, a, c, a + b);
        break;
    case 5:
        DrawLine(colour, a, b, a, b + c);
        break;
    default:
        break;
    }
}

void KuCanvas::DrawCurve(uint32_t colour, const KuFloatPoint* points, int count, int mode)
{
    if (!m_painter || !points || count < 2)
        return;
    const bool smooth = m_painter->testRenderHint(QPainter::Antialiasing);
    m_painter->setRenderHint(QPainter::Antialiasing, false);
    m_painter->setPen(Pen(colour, 1.0f));
    m_painter->setBrush(Qt::NoBrush);
    if (mode == 2) {
        std::vector<QPointF> line;
        for (int i = 0; i < count; ++i)
            line.emplace_back(points[i].x, points[i].y);
        m_painter->drawPolyline(line.data(), count);
    } else {
        m_painter->drawPath(Cardinal(points, count, 0.5f, false));
    }
    m_painter->setRenderHint(QPainter::Antialiasing, smooth);
}

void KuCanvas::DrawClosedCurve(uint32_t colour, const KuFloatPoint* points, int count, float width, float tension)
{
    if (!m_painter)
        return;
    m_painter->setPen(Pen(colour, width));
    m_painter->setBrush(Qt::NoBrush);
    m_painter->drawPath(Cardinal(points, count, tension, true));
}

void KuCanvas::FillClosedCurve(uint32_t colour, const KuFloatPoint* points, int count, float tension)
{
    if (m_painter)
        m_painter->fillPath(Cardinal(points, count, tension, true), Colour(colour));
}

void KuCanvas::DrawXorLine(int x1, int y1, int x2, int y2)
{
    if (!m_painter)
        return;
    m_painter->save();
    m_painter->setRenderHint(QPainter::Antialiasing, false);
    m_painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    m_painter->setPen(QPen(QColor(0xFF, 0xFF, 0xFF), 1));
    m_painter->drawLine(x1, y1, x2, y2);
    m_painter->restore();
}

int KuCanvas::DrawText(const _KuString& text, const KuRect& rect, uint32_t colour, int fontKind, int horizontal,
                       int vertical, int trimming)
{
    const QFont* font = KuFontManager::Instance().GetFont(fontKind);
    if (!font)
        return 1;
    if (!m_painter)
        return 0;
    int flags = Qt::TextSingleLine;
    flags |= horizontal == 1 ? Qt::AlignRight : (horizontal == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
    flags |= vertical == 0 ? Qt::AlignTop : (vertical == 1 ? Qt::AlignVCenter : Qt::AlignBottom);
    QString shown = QtText(text);
    const int width = std::max(0, rect.IntWidth());
    const QFontMetrics metrics(*font, m_painter->device());
    if (trimming == 3 || trimming == 4)
        shown = metrics.elidedText(shown, Qt::ElideRight, width);
    else if (trimming == 5)
        shown = metrics.elidedText(shown, Qt::ElideMiddle, width);
    m_painter->save();
    m_painter->setFont(*font);
    m_painter->setPen(Colour(colour));
    m_painter->setClipRect(QRectF(rect.X(), rect.Y(), rect.Width(), rect.Height()));
    m_painter->drawText(QRectF(rect.X(), rect.Y(), rect.Width(), rect.Height()), flags, shown);
    m_painter->restore();
    return 0;
}

QSize KuCanvas::MeasureText(const _KuString& text, int fontKind)
{
    if (!m_painter)
        return KuFontManager::Instance().MeasureScreenText(text, fontKind);
    return KuFontManager::Instance().MeasureKindText(text, fontKind, *m_painter);
}

void KuCanvas::Scale(float sx, float sy, bool prepend)
{
    if (!m_painter)
        return;
    QTransform scale = QTransform::fromScale(sx, sy);
    const QTransform current = m_painter->worldTransform();
    m_painter->setWorldTransform(prepend ? scale * current : current * scale);
}
