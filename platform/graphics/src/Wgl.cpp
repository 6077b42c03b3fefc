#include "platform/Wgl.h"

#include <QImage>

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace platform {
namespace wgl {

namespace {

// The few Xlib and GLX names used, declared here and bound at run time so
// that nothing links the X or GL libraries.
struct Display;
using XID = unsigned long;
using GLXFBConfig = struct FBConfigRec *;
using GLXContext = struct ContextRec *;
struct XErrorEvent;
using XErrorHandler = int (*)(Display *, XErrorEvent *);

enum : int {
    GLX_NONE = 0x8000,
    GLX_DONT_CARE = -1,
    GLX_DOUBLEBUFFER = 5,
    GLX_RED_SIZE = 8,
    GLX_GREEN_SIZE = 9,
    GLX_BLUE_SIZE = 10,
    GLX_ALPHA_SIZE = 11,
    GLX_DEPTH_SIZE = 12,
    GLX_STENCIL_SIZE = 13,
    GLX_DRAWABLE_TYPE = 0x8010,
    GLX_RENDER_TYPE = 0x8011,
    GLX_RGBA_TYPE = 0x8014,
    GLX_PBUFFER_HEIGHT = 0x8040,
    GLX_PBUFFER_WIDTH = 0x8041,
    GLX_RGBA_BIT = 1,
    GLX_PBUFFER_BIT = 4,
    GLX_SAMPLE_BUFFERS = 100000,
    GLX_SAMPLES = 100001,
};
constexpr unsigned GL_BACK = 0x0405;
constexpr unsigned GL_BGRA = 0x80E1;
constexpr unsigned GL_UNSIGNED_BYTE = 0x1401;
constexpr unsigned GL_PACK_ALIGNMENT = 0x0D05;

struct Api {
    bool ok = false;
    Display *dpy = nullptr;
    int screen = 0;
    GLXFBConfig *configs = nullptr;
    int configCount = 0;

    void *(*glXGetProcAddressARB)(const unsigned char *) = nullptr;
    GLXFBConfig *(*glXChooseFBConfig)(Display *, int, const int *, int *) = nullptr;
    int (*glXGetFBConfigAttrib)(Display *, GLXFBConfig, int, int *) = nullptr;
    GLXContext (*glXCreateNewContext)(Display *, GLXFBConfig, int, GLXContext, int) = nullptr;
    GLXContext (*glXCreateContextAttribsARB)(Display *, GLXFBConfig, GLXContext, int, const int *) = nullptr;
    void (*glXDestroyContext)(Display *, GLXContext) = nullptr;
    int (*glXMakeContextCurrent)(Display *, XID, XID, GLXContext) = nullptr;
    XID (*glXCreatePbuffer)(Display *, GLXFBConfig, const int *) = nullptr;
    void (*glXDestroyPbuffer)(Display *, XID) = nullptr;
    void (*glReadPixels)(int, int, int, int, unsigned, unsigned, void *) = nullptr;
    void (*glReadBuffer)(unsigned) = nullptr;
    void (*glPixelStorei)(unsigned, int) = nullptr;
    int (*XSync)(Display *, int) = nullptr;
};

int ignoreXError(Display *, XErrorEvent *) { return 0; }

template <typename F>
void bind(void *lib, F &f, const char *name)
{
    f = reinterpret_cast<F>(dlsym(lib, name));
}

Api &api()
{
    static Api a;
    static std::once_flag once;
    std::call_once(once, [] {
        const char *display = getenv("DISPLAY");
        if (!display || !*display)
            return;
        void *x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
        void *gl = dlopen("libGL.so.1", RTLD_NOW | RTLD_GLOBAL);
        if (!x11 || !gl)
            return;
        int (*initThreads)() = nullptr;
        Display *(*openDisplay)(const char *) = nullptr;
        int (*defaultScreen)(Display *) = nullptr;
        XErrorHandler (*setErrorHandler)(XErrorHandler) = nullptr;
        bind(x11, initThreads, "XInitThreads");
        bind(x11, openDisplay, "XOpenDisplay");
        bind(x11, defaultScreen, "XDefaultScreen");
        bind(x11, setErrorHandler, "XSetErrorHandler");
        bind(x11, a.XSync, "XSync");
        bind(gl, a.glXGetProcAddressARB, "glXGetProcAddressARB");
        bind(gl, a.glXChooseFBConfig, "glXChooseFBConfig");
        bind(gl, a.glXGetFBConfigAttrib, "glXGetFBConfigAttrib");
        bind(gl, a.glXCreateNewContext, "glXCreateNewContext");
        bind(gl, a.glXDestroyContext, "glXDestroyContext");
        bind(gl, a.glXMakeContextCurrent, "glXMakeContextCurrent");
        bind(gl, a.glXCreatePbuffer, "glXCreatePbuffer");
        bind(gl, a.glXDestroyPbuffer, "glXDestroyPbuffer");
        bind(gl, a.glReadPixels, "glReadPixels");
        bind(gl, a.glReadBuffer, "glReadBuffer");
        bind(gl, a.glPixelStorei, "glPixelStorei");
        if (!initThreads || !openDisplay || !defaultScreen || !setErrorHandler || !a.XSync ||
            !a.glXGetProcAddressARB || !a.glXChooseFBConfig || !a.glXGetFBConfigAttrib ||
            !a.glXCreateNewContext || !a.glXDestroyContext || !a.glXMakeContextCurrent || !a.glXCreatePbuffer ||
            !a.glXDestroyPbuffer || !a.glReadPixels || !a.glReadBuffer || !a.glPixelStorei)
            return;
        a.glXCreateContextAttribsARB = reinterpret_cast<decltype(a.glXCreateContextAttribsARB)>(
            a.glXGetProcAddressARB(reinterpret_cast<const unsigned char *>("glXCreateContextAttribsARB")));
        initThreads();
        a.dpy = openDisplay(display);
        if (!a.dpy)
            return;
        // A refused context or surface must come back as a null answer, not
        // end the process through Xlib's default handler.
        setErrorHandler(ignoreXError);
        a.screen = defaultScreen(a.dpy);
        // Every configuration that can render RGBA into an off-screen
        // surface; format n is entry n - 1.
        const int all[] = {GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, 0};
        a.configs = a.glXChooseFBConfig(a.dpy, a.screen, all, &a.configCount);
        a.ok = a.configs && a.configCount > 0;
    });
    return a;
}

std::mutex g_lock;  // guards the surfaces

struct Surface {
    int format = 0;
    XID pbuffer = 0;
    int width = 0, height = 0;
};
// A pixel format belongs to the window, as it does for every device
// context of that window.
std::map<HWND, Surface> g_surfaces;

thread_local HDC t_dc = nullptr;
thread_local HGLRC t_context = nullptr;

int attrib(GLXFBConfig c, int name)
{
    int v = 0;
    api().glXGetFBConfigAttrib(api().dpy, c, name, &v);
    return v;
}

// The format number of the first configuration GLX picks for attributes.
int chooseFormat(const std::vector<int> &attribs)
{
    Api &a = api();
    if (!a.ok)
        return 0;
    int n = 0;
    GLXFBConfig *found = a.glXChooseFBConfig(a.dpy, a.screen, attribs.data(), &n);
    int format = 0;
    if (found && n > 0)
        for (int i = 0; i < a.configCount && !format; ++i)
            if (a.configs[i] == found[0])
                format = i + 1;
    // The list is Xlib memory; freed with XFree, bound through dlsym.
    if (found) {
        static auto xfree = reinterpret_cast<int (*)(void *)>(dlsym(RTLD_DEFAULT, "XFree"));
        if (xfree)
            xfree(found);
    }
    return format;
}

void addColour(std::vector<int> &v, int colourBits, int alpha, int depth, int stencil, bool dbl)
{
    const int perChannel = colourBits > 0 ? colourBits / 3 : 0;
    v.insert(v.end(), {GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RED_SIZE, perChannel,
                       GLX_GREEN_SIZE, perChannel, GLX_BLUE_SIZE, perChannel, GLX_ALPHA_SIZE, alpha,
                       GLX_DEPTH_SIZE, depth, GLX_STENCIL_SIZE, stencil, GLX_DOUBLEBUFFER, dbl ? 1 : 0});
}

GLXFBConfig configOf(int format)
{
    Api &a = api();
    return a.ok && format >= 1 && format <= a.configCount ? a.configs[format - 1] : nullptr;
}

// The surface of a context bound to dc, of the window's client size (at
// least 1 x 1); made again when the size changed. Under g_lock.
XID surfaceFor(HDC dc)
{
    auto it = g_surfaces.find(WindowFromDC(dc));
    if (it == g_surfaces.end())
        return 0;
    Surface &s = it->second;
    RECT r{};
    GetClientRect(WindowFromDC(dc), &r);
    const int w = std::max(1, r.right - r.left), h = std::max(1, r.bottom - r.top);
    if (s.pbuffer && s.width == w && s.height == h)
        return s.pbuffer;
    Api &a = api();
    const int attribs[] = {GLX_PBUFFER_WIDTH, w, GLX_PBUFFER_HEIGHT, h, 0};
    const XID made = a.glXCreatePbuffer(a.dpy, configOf(s.format), attribs);
    a.XSync(a.dpy, 0);
    if (!made)
        return s.pbuffer;
    // The old surface goes once nothing of this thread is bound to it; the
    // caller binds the new one next.
    if (s.pbuffer && WindowFromDC(t_dc) != WindowFromDC(dc))
        a.glXDestroyPbuffer(a.dpy, s.pbuffer);
    s.pbuffer = made;
    s.width = w;
    s.height = h;
    return made;
}

HGLRC createWithAttribs(HDC dc, HGLRC share, const int *attribs);
int choosePixelFormatArb(HDC dc, const int *iattribs, const float *, unsigned maxFormats, int *formats,
                         unsigned *numFormats);
const char *extensionsString(HDC) { return "WGL_ARB_create_context WGL_ARB_create_context_profile "
                                           "WGL_ARB_extensions_string WGL_ARB_multisample WGL_ARB_pixel_format"; }

}  // namespace

struct GlContext {
    GLXContext glx = nullptr;
};

namespace {

HGLRC createWithAttribs(HDC dc, HGLRC share, const int *attribs)
{
    Api &a = api();
    if (!a.ok || !a.glXCreateContextAttribsARB)
        return nullptr;
    int format = 0;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        auto it = g_surfaces.find(WindowFromDC(dc));
        format = it == g_surfaces.end() ? 0 : it->second.format;
    }
    if (!configOf(format))
        return nullptr;
    GLXContext c = a.glXCreateContextAttribsARB(a.dpy, configOf(format), share ? share->glx : nullptr, 1, attribs);
    a.XSync(a.dpy, 0);
    return c ? new GlContext{c} : nullptr;
}

int choosePixelFormatArb(HDC, const int *iattribs, const float *, unsigned maxFormats, int *formats,
                         unsigned *numFormats)
{
    int colour = 0, alpha = 0, depth = 0, stencil = 0, samples = 0;
    bool dbl = false;
    for (const int *p = iattribs; p && p[0]; p += 2) {
        switch (p[0]) {
        case WGL_COLOR_BITS_ARB: colour = p[1]; break;
        case WGL_ALPHA_BITS_ARB: alpha = p[1]; break;
        case WGL_DEPTH_BITS_ARB: depth = p[1]; break;
        case WGL_STENCIL_BITS_ARB: stencil = p[1]; break;
        case WGL_DOUBLE_BUFFER_ARB: dbl = p[1] != 0; break;
        case WGL_SAMPLES_ARB: samples = p[1]; break;
        default: break;  // window, OpenGL, RGBA and acceleration: every format here has them
        }
    }
    std::vector<int> v;
    addColour(v, colour, alpha, depth, stencil, dbl);
    // One sample is a plain format; more ask for a multisample one.
    if (samples > 1)
        v.insert(v.end(), {GLX_SAMPLE_BUFFERS, 1, GLX_SAMPLES, samples});
    v.push_back(0);
    const int format = chooseFormat(v);
    if (numFormats)
        *numFormats = format && maxFormats > 0 ? 1 : 0;
    if (format && maxFormats > 0 && formats)
        formats[0] = format;
    return api().ok ? 1 : 0;
}

}  // namespace

int ChoosePixelFormat(HDC, const PIXELFORMATDESCRIPTOR *pfd)
{
    if (!pfd)
        return 0;
    std::vector<int> v;
    addColour(v, pfd->cColorBits, pfd->cAlphaBits, pfd->cDepthBits, pfd->cStencilBits,
              (pfd->dwFlags & PFD_DOUBLEBUFFER) != 0);
    v.push_back(0);
    return chooseFormat(v);
}

bool SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR *)
{
    if (!WindowFromDC(dc) || !configOf(format))
        return false;
    std::lock_guard<std::mutex> lock(g_lock);
    Surface &s = g_surfaces[WindowFromDC(dc)];
    if (s.format != 0)
        return s.format == format;  // a window's format is set once
    s.format = format;
    return true;
}

int DescribePixelFormat(HDC, int format, unsigned size, PIXELFORMATDESCRIPTOR *pfd)
{
    Api &a = api();
    if (!a.ok)
        return 0;
    GLXFBConfig c = configOf(format);
    if (pfd && c && size >= sizeof(PIXELFORMATDESCRIPTOR)) {
        std::memset(pfd, 0, sizeof(*pfd));
        pfd->nSize = sizeof(*pfd);
        pfd->nVersion = 1;
        pfd->dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | (attrib(c, GLX_DOUBLEBUFFER) ? PFD_DOUBLEBUFFER : 0);
        pfd->iPixelType = PFD_TYPE_RGBA;
        pfd->cRedBits = BYTE(attrib(c, GLX_RED_SIZE));
        pfd->cGreenBits = BYTE(attrib(c, GLX_GREEN_SIZE));
        pfd->cBlueBits = BYTE(attrib(c, GLX_BLUE_SIZE));
        pfd->cColorBits = BYTE(pfd->cRedBits + pfd->cGreenBits + pfd->cBlueBits);
        pfd->cAlphaBits = BYTE(attrib(c, GLX_ALPHA_SIZE));
        pfd->cDepthBits = BYTE(attrib(c, GLX_DEPTH_SIZE));
        pfd->cStencilBits = BYTE(attrib(c, GLX_STENCIL_SIZE));
        pfd->iLayerType = PFD_MAIN_PLANE;
    }
    return a.configCount;
}

HGLRC wglCreateContext(HDC dc)
{
    Api &a = api();
    if (!a.ok)
        return nullptr;
    int format = 0;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        auto it = g_surfaces.find(WindowFromDC(dc));
        format = it == g_surfaces.end() ? 0 : it->second.format;
    }
    if (!configOf(format))
        return nullptr;
    GLXContext c = a.glXCreateNewContext(a.dpy, configOf(format), GLX_RGBA_TYPE, nullptr, 1);
    a.XSync(a.dpy, 0);
    return c ? new GlContext{c} : nullptr;
}

bool wglDeleteContext(HGLRC context)
{
    if (!context)
        return false;
    Api &a = api();
    if (t_context == context)
        wglMakeCurrent(nullptr, nullptr);
    a.glXDestroyContext(a.dpy, context->glx);
    a.XSync(a.dpy, 0);
    delete context;
    return true;
}

bool wglMakeCurrent(HDC dc, HGLRC context)
{
    Api &a = api();
    if (!context) {
        if (a.ok && t_context)
            a.glXMakeContextCurrent(a.dpy, 0, 0, nullptr);
        t_dc = nullptr;
        t_context = nullptr;
        return true;
    }
    if (!a.ok || !dc)
        return false;
    XID surface = 0;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        surface = surfaceFor(dc);
    }
    if (!surface || !a.glXMakeContextCurrent(a.dpy, surface, surface, context->glx))
        return false;
    t_dc = dc;
    t_context = context;
    return true;
}

HGLRC wglGetCurrentContext() { return t_context; }

HDC wglGetCurrentDC() { return t_dc; }

PROC wglGetProcAddress(const char *name)
{
    if (!t_context || !name)
        return nullptr;
    if (std::strcmp(name, "wglCreateContextAttribsARB") == 0)
        return reinterpret_cast<PROC>(&createWithAttribs);
    if (std::strcmp(name, "wglChoosePixelFormatARB") == 0)
        return reinterpret_cast<PROC>(&choosePixelFormatArb);
    if (std::strcmp(name, "wglGetExtensionsStringARB") == 0)
        return reinterpret_cast<PROC>(&extensionsString);
    if (std::strncmp(name, "gl", 2) != 0)
        return nullptr;
    return reinterpret_cast<PROC>(api().glXGetProcAddressARB(reinterpret_cast<const unsigned char *>(name)));
}

void forgetWindow(HWND window)
{
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = g_surfaces.find(window);
    if (it == g_surfaces.end())
        return;
    if (it->second.pbuffer)
        api().glXDestroyPbuffer(api().dpy, it->second.pbuffer);
    g_surfaces.erase(it);
}

PROC systemProc(const char *name)
{
    static void *gl = dlopen("libGL.so.1", RTLD_NOW | RTLD_GLOBAL);
    return gl ? reinterpret_cast<PROC>(dlsym(gl, name)) : nullptr;
}

bool SwapBuffers(HDC dc)
{
    Api &a = api();
    if (!a.ok || !dc || t_dc != dc)
        return false;
    int w = 0, h = 0;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        auto it = g_surfaces.find(WindowFromDC(dc));
        if (it == g_surfaces.end())
            return false;
        w = it->second.width;
        h = it->second.height;
    }
    HWND window = WindowFromDC(dc);
    if (!window || w <= 0 || h <= 0)
        return false;
    // Rows come bottom-up; B, G, R, A bytes are the words of an RGB32 image.
    QImage picture(w, h, QImage::Format_RGB32);
    a.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    a.glReadBuffer(GL_BACK);
    a.glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, picture.bits());
    window->present(picture.mirrored(false, true), w, h);
    return true;
}

}  // namespace wgl
}  // namespace platform
