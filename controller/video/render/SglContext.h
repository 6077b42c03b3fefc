#pragma once
// One OpenGL rendering context on a window's device context: made through
// the pixel-format and context extensions (bootstrapped from a legacy
// context on a hidden window), with its entry-point tables and the
// extension names the driver reports, and registered process-wide so that
// the GL object wrappers find the context current on their thread.

#include "platform/Gdi.h"
#include "platform/Wgl.h"

#include "GlFunctions.h"

#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace sgl {

struct WglFunctions {
    SGL_WGL_FUNCTIONS(SGL_MEMBER)
};

struct ContextAttributes {
    int major = 1;
    int minor = 0;
    int profile = 0;  // 1 core, else compatibility
    int colorBits = 24;
    int depthBits = 24;
    int alphaBits = 8;
    int stencilBits = 8;
    int samples = 1;
    bool debug = false;
    platform::wgl::HGLRC share = nullptr;
};

class Context {
public:
    Context(platform::HDC dc, const ContextAttributes &attributes);
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;

    void createContext();
    void initialize();
    // The context current on the calling thread (adopting one made
    // elsewhere); null when none is.
    static Context *current();
    // Unregisters, deletes the rendering context and frees this object.
    void release();

    platform::HDC deviceContext() const { return m_hDC; }
    platform::wgl::HGLRC renderingContext() const { return m_hGLRC; }
    const ContextAttributes &attributes() const { return m_attributes; }
    bool registered() const { return m_bRegistered; }
    const CoreFunctions &core() const { return m_core; }
    const WglFunctions &wgl() const { return m_wgl; }
    bool hasExtension(const std::string &name) const;
    size_t extensionCount() const { return m_extensions.size(); }
    // Records every name of a white-space separated list.
    void addExtensions(const char *names);

private:
    ~Context() = default;
    void resolveCore();
    void resolveWgl();
    // Steps of initialize after the context is current on this thread.
    void initializeCurrent();

    std::thread::id m_owner;
    platform::HDC m_hDC;
    platform::wgl::HGLRC m_hGLRC = nullptr;
    ContextAttributes m_attributes;
    bool m_bRegistered = false;
    CoreFunctions m_core;
    WglFunctions m_wgl;
    std::map<std::string, bool> m_extensions;
};

// The pixel format for a requested sample count: asks for it, then for
// double that while each request finds a format, and keeps the last format
// found. Stops when a request finds none, finds the format already held
// (the driver rounding to the same format), or after asking for 64. ask
// returns the format for a sample count, 0 for none; asked, when given,
// lists the counts asked for.
int chooseHighestSampleFormat(int samples, const std::function<int(int)> &ask, std::vector<int> *asked = nullptr);

// The debug-output callback: every message becomes an error line.
void onDebugMessage(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length, const GLchar *message,
                    const void *user);

}  // namespace sgl
