// The drawing calls the GDI renderer makes, over QImage and QPainter: device
// contexts that select one bitmap, compatible bitmaps, top-down 32-bit DIB
// sections, and the three block copies. A device context from GetDC targets
// its window: a copy into it presents the window.
#pragma once

#include "platform/NativeWindow.h"
#include "platform/WinTypes.h"

namespace platform {

struct GdiBitmap;
struct GdiContext;
using HDC = GdiContext *;
using HBITMAP = GdiBitmap *;
using HGDIOBJ = GdiBitmap *;

struct BITMAPINFOHEADER {
    DWORD biSize;
    int32_t biWidth;
    int32_t biHeight;  // negative: rows top-down
    uint16_t biPlanes;
    uint16_t biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    DWORD bmiColors[1];
};

struct BLENDFUNCTION {
    BYTE BlendOp;
    BYTE BlendFlags;
    BYTE SourceConstantAlpha;
    BYTE AlphaFormat;
};

constexpr DWORD BI_RGB = 0;
constexpr unsigned DIB_RGB_COLORS = 0;
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr int HALFTONE = 4;
constexpr int COLORONCOLOR = 3;
constexpr BYTE AC_SRC_OVER = 0;
constexpr BYTE AC_SRC_ALPHA = 1;

HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
// The window of a context from GetDC; null for memory contexts.
HWND WindowFromDC(HDC dc);
HDC CreateCompatibleDC(HDC dc);
bool DeleteDC(HDC dc);
int SetStretchBltMode(HDC dc, int mode);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// Only 32-bit, uncompressed sections; null for anything else.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO *info, unsigned usage, void **bits, HANDLE section,
                         DWORD offset);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
bool DeleteObject(HGDIOBJ object);

bool BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop);
bool StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop);
// Source colours are taken as already multiplied by their alpha.
bool AlphaBlend(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, BLENDFUNCTION blend);

}  // namespace platform
