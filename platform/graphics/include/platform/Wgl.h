// The WGL and pixel-format calls of the OpenGL renderer over GLX. A window's
// device context gets an off-screen GLX surface of the window's client size;
// SwapBuffers reads the back buffer and presents it into the window like the
// other renderers' presents. The X display comes from DISPLAY: without one
// (the offscreen platform) no pixel format exists and no context is made.
// wglGetProcAddress answers only while a context is current; the ARB
// entries it offers are the three the renderer calls.
#pragma once

#include "platform/Gdi.h"
#include "platform/WinTypes.h"

#include <cstdint>

namespace platform {
namespace wgl {

struct GlContext;
using HGLRC = GlContext *;
using PROC = void (*)();

struct PIXELFORMATDESCRIPTOR {
    uint16_t nSize;
    uint16_t nVersion;
    DWORD dwFlags;
    BYTE iPixelType;
    BYTE cColorBits;
    BYTE cRedBits, cRedShift, cGreenBits, cGreenShift, cBlueBits, cBlueShift;
    BYTE cAlphaBits, cAlphaShift;
    BYTE cAccumBits, cAccumRedBits, cAccumGreenBits, cAccumBlueBits, cAccumAlphaBits;
    BYTE cDepthBits;
    BYTE cStencilBits;
    BYTE cAuxBuffers;
    BYTE iLayerType;
    BYTE bReserved;
    DWORD dwLayerMask, dwVisibleMask, dwDamageMask;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "descriptor of 40 bytes");

constexpr DWORD PFD_DOUBLEBUFFER = 0x1;
constexpr DWORD PFD_DRAW_TO_WINDOW = 0x4;
constexpr DWORD PFD_SUPPORT_OPENGL = 0x20;
constexpr BYTE PFD_TYPE_RGBA = 0;
constexpr BYTE PFD_MAIN_PLANE = 0;

// Attribute names of the ARB extensions (the same numbers as GLX's).
enum : int {
    WGL_CONTEXT_MAJOR_VERSION_ARB = 0x2091,
    WGL_CONTEXT_MINOR_VERSION_ARB = 0x2092,
    WGL_CONTEXT_FLAGS_ARB = 0x2094,
    WGL_CONTEXT_PROFILE_MASK_ARB = 0x9126,
    WGL_CONTEXT_DEBUG_BIT_ARB = 0x1,
    WGL_CONTEXT_CORE_PROFILE_BIT_ARB = 0x1,
    WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB = 0x2,
    WGL_DRAW_TO_WINDOW_ARB = 0x2001,
    WGL_ACCELERATION_ARB = 0x2003,
    WGL_SUPPORT_OPENGL_ARB = 0x2010,
    WGL_DOUBLE_BUFFER_ARB = 0x2011,
    WGL_PIXEL_TYPE_ARB = 0x2013,
    WGL_COLOR_BITS_ARB = 0x2014,
    WGL_ALPHA_BITS_ARB = 0x201B,
    WGL_DEPTH_BITS_ARB = 0x2022,
    WGL_STENCIL_BITS_ARB = 0x2023,
    WGL_FULL_ACCELERATION_ARB = 0x2027,
    WGL_TYPE_RGBA_ARB = 0x202B,
    WGL_SAMPLE_BUFFERS_ARB = 0x2041,
    WGL_SAMPLES_ARB = 0x2042,
};

using PFNWGLCREATECONTEXTATTRIBSARBPROC = HGLRC (*)(HDC dc, HGLRC share, const int *attribs);
using PFNWGLCHOOSEPIXELFORMATARBPROC = int (*)(HDC dc, const int *iattribs, const float *fattribs,
                                               unsigned maxFormats, int *formats, unsigned *numFormats);
using PFNWGLGETEXTENSIONSSTRINGARBPROC = const char *(*)(HDC dc);

// Formats are numbered from 1; 0 is none.
int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR *pfd);
bool SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR *pfd);
// The number of formats; fills pfd (of size bytes) for format when given.
int DescribePixelFormat(HDC dc, int format, unsigned size, PIXELFORMATDESCRIPTOR *pfd);
HGLRC wglCreateContext(HDC dc);
bool wglDeleteContext(HGLRC context);
bool wglMakeCurrent(HDC dc, HGLRC context);
HGLRC wglGetCurrentContext();
HDC wglGetCurrentDC();
PROC wglGetProcAddress(const char *name);
bool SwapBuffers(HDC dc);

// An entry point that the system library exports itself (OpenGL 1.0 and
// 1.1); null when there is no library.
PROC systemProc(const char *name);

// Called as a window goes: its format and surface go with it.
void forgetWindow(HWND window);

}  // namespace wgl
}  // namespace platform
