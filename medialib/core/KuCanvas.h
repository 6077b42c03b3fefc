// A thin drawing layer: an image holder that owns a picture together with
// the opaque bitmap made from it, and a canvas that draws on an image or
// another picture with solid ARGB colours. Pictures are Qt images; the host
// must have made its QGuiApplication before text is drawn or measured.
#pragma once

#include <cstdint>
#include <memory>

#include <QImage>

#include "core/KuRect.h"
#include "fileio/_KuString.h"

class QPainter;

class KuImage
{
public:
    KuImage(std::unique_ptr<QImage> bitmap, bool owned);
    KuImage(const KuImage&) = delete;
    KuImage& operator=(const KuImage&) = delete;
    ~KuImage();

    // A new owned image of an area of the source, in its pixel format; the
    // area is clamped to the source. Null when no copy can be made.
    static KuImage* Cut(KuImage& source, int x, int y, int width, int height);
    // An owned image of the rectangle's size; with copy the picture's pixels
    // from its origin are copied in at the rectangle. Null on failure.
    static KuImage* FromDeviceContext(const QImage& picture, const KuRect& rect, bool copy);
    // An image of raw bits (one plane of 32, 24 or 8 bits per pixel, rows
    // padded to 4 bytes). Null for other layouts.
    static KuImage* FromBits(const KuRect& rect, int planes, int bitsPerPixel, const void* bits);

    // An opaque bitmap with transparent pixels mixed onto the ARGB
    // background; the image keeps it. 0, or 1359 when it cannot be made.
    int MakeBitmapHandle(uint32_t background, const QImage** handle);
    int Width() const;
    int Height() const;
    void Release();
    QImage* Bitmap() const { return m_bitmap.get(); }
    // The bitmap of the last MakeBitmapHandle; null before.
    const QImage* Handle() const { return m_handle.get(); }
    int LastStatus() const { return m_status; }
    void ClearStatus() { m_status = 0; }

private:
    std::unique_ptr<QImage> m_bitmap;
    bool m_owned;
    std::unique_ptr<QImage> m_handle;
    int m_status = 0;
};

class KuCanvas
{
public:
    // Over the image's picture; with drawImage the image is first drawn on
    // the canvas at (0, 0).
    KuCanvas(KuImage& image, bool drawImage);
    // Over another picture.
    explicit KuCanvas(QImage& picture);
    KuCanvas(const KuCanvas&) = delete;
    KuCanvas& operator=(const KuCanvas&) = delete;
    ~KuCanvas();

    void Release();
    void SetDash(float offset, const float* pattern, int count);
    void FillRect(uint32_t colour, const KuRect& rect);
    void FillGradient(uint32_t from, uint32_t to, const KuRect& rect);
    // The outline lies inside the rectangle: moved in by half the width.
    void DrawRectOutline(uint32_t colour, const KuRect& rect, float width);
    void DrawImageScaled(const KuRect& rect, KuImage& image);
    void DrawImageSame(const KuRect& rect, KuImage& image);
    void DrawImageAt(double x, double y, KuImage& image);
    void DrawCutAt(double x, double y, KuImage& source, const KuRect& rect);
    void DrawLine(uint32_t colour, double x1, double y1, double x2, double y2);
    // Mode 0 (a,c)-(b,c); 1 (a,c) length b; 2 (a,b) length c, horizontal;
    // 3 (c,a)-(c,b); 4 (c,a) length b; 5 (a,b) length c, vertical.
    void DrawEdge(uint32_t colour, double a, double b, double c, int mode);
    // Mode 2 straight segments, any other a cardinal spline.
    void DrawCurve(uint32_t colour, const KuFloatPoint* points, int count, int mode);
    void DrawClosedCurve(uint32_t colour, const KuFloatPoint* points, int count, float width, float tension);
    void FillClosedCurve(uint32_t colour, const KuFloatPoint* points, int count, float tension);
    void DrawXorLine(int x1, int y1, int x2, int y2);
    // Horizontal 1 right, 2 centre, else left; vertical 0 top, 1 centre,
    // else bottom; trimming 1 to 5 character, word, ellipsis, ellipsis
    // word, ellipsis path. 0, or 1 when the kind has no font.
    int DrawText(const _KuString& text, const KuRect& rect, uint32_t colour, int fontKind, int horizontal,
                 int vertical, int trimming);
    QSize MeasureText(const _KuString& text, int fontKind);
    void Scale(float sx, float sy, bool prepend);

    QPainter* Painter() const { return m_painter.get(); }

private:
    QPen Pen(uint32_t colour, float width) const;

    std::unique_ptr<QPainter> m_painter;
    float m_dashOffset = 0;
    std::unique_ptr<float[]> m_dash;
    int m_dashCount = 0;
};
