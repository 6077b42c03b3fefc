#include "SglContext.h"

#include "DebugLogger.h"

#include <cstring>
#include <mutex>

namespace w = platform::wgl;

namespace sgl {

namespace {

std::mutex g_registryLock;
std::map<w::HGLRC, Context *> g_registry;

template <typename F>
void resolve(F &entry, const char *name)
{
    entry = reinterpret_cast<F>(w::wglGetProcAddress(name));
}

}  // namespace

const SystemFunctions &systemGl()
{
    static const SystemFunctions f = [] {
        SystemFunctions s;
#define SGL_SYSTEM(name, ret, params) s.name = reinterpret_cast<ret(*) params>(w::systemProc(#name));
        SGL_SYSTEM_FUNCTIONS(SGL_SYSTEM)
#undef SGL_SYSTEM
        return s;
    }();
    return f;
}

Context::Context(platform::HDC dc, const ContextAttributes &attributes) : m_hDC(dc), m_attributes(attributes)
{
    // Usually nothing is current yet, which leaves the tables empty.
    resolveCore();
    resolveWgl();
}

void Context::resolveCore()
{
#define SGL_RESOLVE(name, ret, params) resolve(m_core.name, #name);
    SGL_CORE_FUNCTIONS(SGL_RESOLVE)
#undef SGL_RESOLVE
}

void Context::resolveWgl()
{
#define SGL_RESOLVE(name, ret, params) resolve(m_wgl.name, #name);
    SGL_WGL_FUNCTIONS(SGL_RESOLVE)
#undef SGL_RESOLVE
}

int chooseHighestSampleFormat(int samples, const std::function<int(int)> &ask, std::vector<int> *asked)
{
    int format = 0;
    int count = samples < 1 ? 1 : samples;
    for (;;) {
        if (asked)
            asked->push_back(count);
        const int found = ask(count);
        if (found == 0 || found == format)
            break;
        format = found;
        if (count >= 64)
            break;
        count *= 2;
    }
    return format;
}

void Context::createContext()
{
    platform::HWND hidden = platform::CreateStaticWindow();
    platform::HDC hiddenDC = platform::GetDC(hidden);

    w::PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof(pfd);
    pfd.nVersion = 1;
    pfd.dwFlags = w::PFD_DRAW_TO_WINDOW | w::PFD_SUPPORT_OPENGL | w::PFD_DOUBLEBUFFER;
    pfd.iPixelType = w::PFD_TYPE_RGBA;
    pfd.cColorBits = uint8_t(m_attributes.colorBits);
    pfd.cAlphaBits = uint8_t(m_attributes.alphaBits);
    pfd.cDepthBits = uint8_t(m_attributes.depthBits);
    pfd.cStencilBits = uint8_t(m_attributes.stencilBits);
    pfd.iLayerType = w::PFD_MAIN_PLANE;
    w::SetPixelFormat(hiddenDC, w::ChoosePixelFormat(hiddenDC, &pfd), &pfd);
    w::HGLRC legacy = w::wglCreateContext(hiddenDC);
    w::wglMakeCurrent(hiddenDC, legacy);

    resolveWgl();

    const int contextAttribs[] = {
        w::WGL_CONTEXT_MAJOR_VERSION_ARB, m_attributes.major,
        w::WGL_CONTEXT_MINOR_VERSION_ARB, m_attributes.minor,
        w::WGL_CONTEXT_FLAGS_ARB, w::WGL_CONTEXT_DEBUG_BIT_ARB,
        w::WGL_CONTEXT_PROFILE_MASK_ARB,
        m_attributes.profile == 1 ? w::WGL_CONTEXT_CORE_PROFILE_BIT_ARB : w::WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB,
        0};

    w::HGLRC attribContext = nullptr;
    if (m_wgl.wglCreateContextAttribsARB) {
        attribContext = m_wgl.wglCreateContextAttribsARB(hiddenDC, nullptr, contextAttribs);
        w::wglMakeCurrent(hiddenDC, attribContext);
        if (m_wgl.wglChoosePixelFormatARB) {
            const int format = chooseHighestSampleFormat(m_attributes.samples, [&](int samples) {
                const int formatAttribs[] = {
                    w::WGL_DRAW_TO_WINDOW_ARB, 1,
                    w::WGL_SUPPORT_OPENGL_ARB, 1,
                    w::WGL_ACCELERATION_ARB, w::WGL_FULL_ACCELERATION_ARB,
                    w::WGL_PIXEL_TYPE_ARB, w::WGL_TYPE_RGBA_ARB,
                    w::WGL_COLOR_BITS_ARB, m_attributes.colorBits,
                    w::WGL_ALPHA_BITS_ARB, m_attributes.alphaBits,
                    w::WGL_DEPTH_BITS_ARB, m_attributes.depthBits,
                    w::WGL_STENCIL_BITS_ARB, m_attributes.stencilBits,
                    w::WGL_DOUBLE_BUFFER_ARB, 1,
                    w::WGL_SAMPLE_BUFFERS_ARB, 1,
                    w::WGL_SAMPLES_ARB, samples,
                    0};
                int found = 0;
                unsigned count = 0;
                if (!m_wgl.wglChoosePixelFormatARB(m_hDC, formatAttribs, nullptr, 1, &found, &count) || count == 0)
                    return 0;
                return found;
            });
            if (format != 0) {
                w::PIXELFORMATDESCRIPTOR chosen{};
                w::DescribePixelFormat(m_hDC, format, sizeof(chosen), &chosen);
                w::SetPixelFormat(m_hDC, format, &chosen);
                m_hGLRC = m_wgl.wglCreateContextAttribsARB(m_hDC, m_attributes.share, contextAttribs);
            }
            w::wglMakeCurrent(nullptr, nullptr);
        }
    }

    w::wglMakeCurrent(nullptr, nullptr);
    if (attribContext)
        w::wglDeleteContext(attribContext);
    if (legacy)
        w::wglDeleteContext(legacy);
    platform::ReleaseDC(hidden, hiddenDC);
    platform::DestroyWindow(hidden);
}

void Context::addExtensions(const char *names)
{
    if (!names)
        return;
    const char *p = names;
    while (*p) {
        while (*p && std::strchr(" \t\r\n", *p))
            ++p;
        const char *start = p;
        while (*p && !std::strchr(" \t\r\n", *p))
            ++p;
        if (p > start)
            m_extensions[std::string(start, p)] = true;
    }
}

bool Context::hasExtension(const std::string &name) const
{
    const auto it = m_extensions.find(name);
    return it != m_extensions.end() && it->second;
}

void Context::initializeCurrent()
{
    resolveCore();
    const SystemFunctions &gl = systemGl();
    // A core profile has no GL_EXTENSIONS string: the answer is null.
    if (gl.glGetString)
        addExtensions(reinterpret_cast<const char *>(gl.glGetString(GL_EXTENSIONS)));
    if (m_wgl.wglGetExtensionsStringARB)
        addExtensions(m_wgl.wglGetExtensionsStringARB(m_hDC));
    {
        std::lock_guard<std::mutex> lock(g_registryLock);
        m_owner = std::this_thread::get_id();
        g_registry[m_hGLRC] = this;
        m_bRegistered = true;
    }
    if (m_attributes.debug && m_core.glDebugMessageCallback && gl.glEnable) {
        gl.glEnable(GL_DEBUG_OUTPUT);
        gl.glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        m_core.glDebugMessageCallback(&onDebugMessage, this);
    } else if (gl.glDisable) {
        gl.glDisable(GL_DEBUG_OUTPUT);
        gl.glDisable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    }
}

void Context::initialize()
{
    if (!m_hGLRC || !w::wglMakeCurrent(m_hDC, m_hGLRC))
        return;
    initializeCurrent();
    w::wglMakeCurrent(nullptr, nullptr);
}

Context *Context::current()
{
    const w::HGLRC rc = w::wglGetCurrentContext();
    if (!rc)
        return nullptr;
    {
        std::lock_guard<std::mutex> lock(g_registryLock);
        const auto it = g_registry.find(rc);
        if (it != g_registry.end() && it->second)
            return it->second;
    }
    // Made elsewhere: adopted with the plainest attributes, and it stays
    // current. The registration takes the lock again, so it is not held here.
    ContextAttributes plain;
    auto *adopted = new Context(w::wglGetCurrentDC(), plain);
    adopted->m_hGLRC = rc;
    adopted->initializeCurrent();
    return adopted;
}

void Context::release()
{
    {
        std::lock_guard<std::mutex> lock(g_registryLock);
        g_registry[m_hGLRC] = nullptr;
        m_bRegistered = false;
        if (std::this_thread::get_id() == m_owner)
            w::wglMakeCurrent(nullptr, nullptr);
        if (m_hGLRC)
            w::wglDeleteContext(m_hGLRC);
    }
    m_extensions.clear();
    delete this;
}

void onDebugMessage(GLenum, GLenum, GLuint, GLenum, GLsizei, const GLchar *message, const void *)
{
    DebugLogger::instance().print(2, "OpenGL Error: %s\n", message ? message : "");
}

}  // namespace sgl
