#include "NativeRenderer.h"

#include <cstring>

namespace g {

using namespace platform;

NativeRenderer::NativeRenderer(HWND window) : m_window(window)
{
    m_windowDc = GetDC(window);
    m_backDc = CreateCompatibleDC(m_windowDc);
    SetStretchBltMode(m_backDc, HALFTONE);
    resize();
}

NativeRenderer::~NativeRenderer()
{
    for (LayerResources &r : m_layers) {
        DeleteDC(r.dc);
        DeleteObject(r.dib);
    }
    DeleteDC(m_backDc);
    DeleteObject(m_backBitmap);
    ReleaseDC(m_window, m_windowDc);
}

void NativeRenderer::setupLayers(const LayerList &layers)
{
    for (Layer *layer : layers) {
        LayerResources r;
        r.layer = layer;
        r.dc = CreateCompatibleDC(m_windowDc);
        BITMAPINFO info{};
        info.bmiHeader.biSize = 40;
        info.bmiHeader.biWidth = layer->image.width;
        info.bmiHeader.biHeight = -layer->image.height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        r.dib = CreateDIBSection(r.dc, &info, DIB_RGB_COLORS, &r.bits, nullptr, 0);
        SelectObject(r.dc, r.dib);
        r.width = layer->image.width;
        r.height = layer->image.height;
        r.format = layer->image.format;
        m_layers.push_back(r);
    }
}

long NativeRenderer::render()
{
    for (LayerResources &r : m_layers) {
        Layer *layer = r.layer;
        if (!layer->visible)
            continue;
        // The section holds four bytes a pixel: three-byte and YUV pictures
        // would be read past their end, so they are not drawn.
        const int32_t format = layer->image.format;
        const bool fourBytes = format == Rgba8 || format == Bgra8 || format == Bgrx8;
        if (!fourBytes || !r.bits)
            continue;
        if (layer->image.pixelsChanged) {
            // A picture bigger than the section made for it is cut to it.
            const size_t bytes = size_t(r.width) * size_t(r.height) * 4;
            if (layer->image.pixels && bytes && layer->image.width == r.width && layer->image.height == r.height)
                std::memcpy(r.bits, layer->image.pixels, bytes);
            layer->image.pixelsChanged = 0;
        }
        const int x = int(layer->x), y = int(layer->y), w = int(layer->w), h = int(layer->h);
        if (format == Rgba8 || format == Bgra8) {
            const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
            AlphaBlend(m_backDc, x, y, w, h, r.dc, 0, 0, r.width, r.height, blend);
        } else {
            StretchBlt(m_backDc, x, y, w, h, r.dc, 0, 0, r.width, r.height, SRCCOPY);
        }
    }
    return BitBlt(m_windowDc, 0, 0, m_backWidth, m_backHeight, m_backDc, 0, 0, SRCCOPY) ? 1 : 0;
}

void NativeRenderer::resize()
{
    RECT rc{};
    GetClientRect(m_window, &rc);
    m_backWidth = rc.right - rc.left;
    m_backHeight = rc.bottom - rc.top;
    HBITMAP bitmap = CreateCompatibleBitmap(m_windowDc, m_backWidth, m_backHeight);
    SelectObject(m_backDc, bitmap);
    DeleteObject(m_backBitmap);
    m_backBitmap = bitmap;
}

}  // namespace g
