#include "platform/Gdi.h"

#include <QPainter>

namespace platform {

// A bitmap is a 32-bit picture: B, G, R and a fourth byte per pixel.
struct GdiBitmap {
    QImage image;
};

struct GdiContext {
    HWND window = nullptr;      // set for a window's context
    GdiBitmap *selected = nullptr;
    int stretchMode = COLORONCOLOR;
};

HDC GetDC(HWND window)
{
    if (!window)
        return nullptr;
    auto *dc = new GdiContext;
    dc->window = window;
    return dc;
}

HWND WindowFromDC(HDC dc) { return dc ? dc->window : nullptr; }

int ReleaseDC(HWND, HDC dc)
{
    delete dc;
    return 1;
}

HDC CreateCompatibleDC(HDC) { return new GdiContext; }

bool DeleteDC(HDC dc)
{
    delete dc;
    return dc != nullptr;
}

int SetStretchBltMode(HDC dc, int mode)
{
    if (!dc)
        return 0;
    const int old = dc->stretchMode;
    dc->stretchMode = mode;
    return old;
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height)
{
    if (width < 0 || height < 0)
        return nullptr;
    auto *b = new GdiBitmap;
    b->image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    b->image.fill(Qt::black);
    return b;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO *info, unsigned, void **bits, HANDLE, DWORD)
{
    if (!info || info->bmiHeader.biBitCount != 32 || info->bmiHeader.biCompression != BI_RGB ||
        info->bmiHeader.biWidth < 0)
        return nullptr;
    const int w = info->bmiHeader.biWidth;
    const int h = info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
    auto *b = new GdiBitmap;
    // Rows top-down, width x 4 bytes each without gaps.
    b->image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    b->image.fill(0);
    if (bits)
        *bits = w && h ? b->image.bits() : nullptr;
    return b;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    if (!dc)
        return nullptr;
    GdiBitmap *old = dc->selected;
    dc->selected = object;
    return old;
}

bool DeleteObject(HGDIOBJ object)
{
    delete object;
    return object != nullptr;
}

namespace {

bool draw(HDC dst, const QRect &target, HDC src, const QRect &source, bool blend, bool ignoreAlpha)
{
    if (!dst || !src || !src->selected || !dst->selected)
        return false;
    const QImage &from = src->selected->image;
    // The fourth byte is not read for a copy: the same bits seen as RGB32.
    const QImage view = ignoreAlpha ? QImage(from.constBits(), from.width(), from.height(), from.bytesPerLine(),
                                             QImage::Format_RGB32)
                                    : from;
    QPainter p(&dst->selected->image);
    p.setCompositionMode(blend ? QPainter::CompositionMode_SourceOver : QPainter::CompositionMode_Source);
    p.setRenderHint(QPainter::SmoothPixmapTransform, dst->stretchMode == HALFTONE);
    p.drawImage(target, view, source);
    return true;
}

}  // namespace

bool BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD)
{
    if (!src || !src->selected)
        return false;
    if (dst && dst->window) {
        // Into the window: the block becomes the presented picture.
        if (x != 0 || y != 0 || sx != 0 || sy != 0)
            return false;
        dst->window->present(src->selected->image, w, h);
        return true;
    }
    return draw(dst, QRect(x, y, w, h), src, QRect(sx, sy, w, h), false, false);
}

bool StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD)
{
    return draw(dst, QRect(x, y, w, h), src, QRect(sx, sy, sw, sh), false, true);
}

bool AlphaBlend(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, BLENDFUNCTION blend)
{
    if (blend.BlendOp != AC_SRC_OVER)
        return false;
    return draw(dst, QRect(x, y, w, h), src, QRect(sx, sy, sw, sh), true, false);
}

}  // namespace platform
