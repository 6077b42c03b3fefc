#include "OGLRenderer.h"

namespace w = platform::wgl;
using namespace sgl;

namespace g {

namespace {

const char *const kVertexSource =
    "#version 140\n"
    "in vec3 in_Pos;\n"
    "in vec2 in_Tex;\n"
    "out vec2 frag_Tex;\n"
    "uniform mat4 mvp;\n"
    "void main() {\n"
    "    frag_Tex = in_Tex;\n"
    "    gl_Position = vec4(in_Pos, 1.0) * mvp;\n"
    "}\n";

const char *const kFragmentSource =
    "#version 140\n"
    "in vec2 frag_Tex;\n"
    "out vec4 frag_Color;\n"
    "uniform sampler2D tex;\n"
    "void main() {\n"
    "    frag_Color = texture(tex, frag_Tex);\n"
    "}\n";

// Packed 4:2:2: each texel holds Cb, Y0, Cr, Y1 of a pixel pair in its B,
// G, R and A channels; Y0 stands for the pair. BT.709 limited range, as the
// Direct3D renderer converts.
const char *const kYuvFragmentSource =
    "#version 140\n"
    "in vec2 frag_Tex;\n"
    "out vec4 frag_Color;\n"
    "uniform sampler2D tex;\n"
    "void main() {\n"
    "    vec4 c = texture(tex, frag_Tex);\n"
    "    float cb = c.b - 0.5;\n"
    "    float y = 1.164 * (c.g - 0.0625);\n"
    "    float cr = c.r - 0.5;\n"
    "    vec3 rgb = vec3(y + 1.793 * cr, y - (0.213 * cb + 0.533 * cr), y + 2.112 * cb);\n"
    "    frag_Color = vec4(clamp(rgb, 0.0, 1.0), 1.0);\n"
    "}\n";

// Texels across a row: a Uyvy8 texel is a pixel pair.
int textureWidth(const LayerImage &image) { return image.format == Uyvy8 ? image.width / 2 : image.width; }

}  // namespace

GLenum OGLRenderer::sourceFormat(int32_t format)
{
    switch (format) {
    case Rgba8: return GL_RGBA;
    case Rgb8: return GL_RGB;
    case Bgra8:
    case Bgrx8:
    case Uyvy8: return GL_BGRA;
    default: return 0;
    }
}

OGLRenderer::OGLRenderer(HWND window) : m_window(window), m_hDC(platform::GetDC(window))
{
    ContextAttributes attributes;
    attributes.major = 1;
    attributes.minor = 0;
    attributes.profile = 1;
    attributes.colorBits = 24;
    attributes.depthBits = 24;
    attributes.alphaBits = 8;
    attributes.stencilBits = 8;
    attributes.samples = 1;
    m_context = new Context(m_hDC, attributes);
    m_context->createContext();
    m_context->initialize();
    if (makeCurrent()) {
        const SystemFunctions &gl = systemGl();
        GLint major = 0, minor = 0;
        gl.glGetIntegerv(GL_MAJOR_VERSION, &major);
        gl.glGetIntegerv(GL_MINOR_VERSION, &minor);
        m_iMajor = major;
        m_iMinor = minor;
        doneCurrent();
    }
    m_bVersion = m_iMajor > 3 || (m_iMajor == 3 && m_iMinor >= 1);
}

OGLRenderer::~OGLRenderer()
{
    // Objects go while the context is current, then the context. Objects
    // exist only when the context was registered and made current before.
    const bool current = makeCurrent();
    m_layers.clear();
    m_yuvProgram.reset();
    m_yuvShader.reset();
    m_program.reset();
    m_fragmentShader.reset();
    m_vertexShader.reset();
    if (current)
        doneCurrent();
    m_context->release();
    platform::ReleaseDC(m_window, m_hDC);
}

bool OGLRenderer::makeCurrent()
{
    // Without a registered context no table is filled: nothing may be called.
    if (!m_context->registered() || !m_context->renderingContext())
        return false;
    return w::wglMakeCurrent(m_hDC, m_context->renderingContext());
}

// The context is left current only while an operation runs: the capture
// thread that renders may end and another take over the window.
void OGLRenderer::doneCurrent() { w::wglMakeCurrent(nullptr, nullptr); }

void OGLRenderer::setupLayers(const LayerList &layers)
{
    if (!makeCurrent())
        return;
    const CoreFunctions &f = m_context->core();
    const SystemFunctions &gl = systemGl();
    // Rgb8 rows are 3 bytes a pixel without gaps.
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (Layer *layer : layers) {
        LayerResources r;
        r.layer = layer;
        r.vertices.reset(new BufferT<GL_ARRAY_BUFFER>(80, nullptr, GL_DYNAMIC_DRAW));
        r.vertexArray.reset(new VertexArray(r.vertices.get()));
        f.glBindVertexArray(r.vertexArray->name());
        f.glBindBuffer(GL_ARRAY_BUFFER, r.vertices->name());
        f.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void *>(0));
        f.glBindBuffer(GL_ARRAY_BUFFER, r.vertices->name());
        f.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void *>(12));
        f.glEnableVertexAttribArray(0);
        f.glEnableVertexAttribArray(1);
        r.texture.reset(new Texture2DBaseT<GL_TEXTURE_2D>(textureWidth(layer->image), layer->image.height,
                                                         sourceFormat(layer->image.format)));
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

        // The program is built again per layer; the last one stays in use.
        m_program.reset();
        m_vertexShader.reset(new ShaderT<GL_VERTEX_SHADER>(kVertexSource));
        m_fragmentShader.reset(new ShaderT<GL_FRAGMENT_SHADER>(kFragmentSource));
        m_program.reset(new ShaderProgram);
        m_program->link(*m_vertexShader, *m_fragmentShader);
        f.glUseProgram(m_program->name());
        f.glUniform1i(f.glGetUniformLocation(m_program->name(), "tex"), 0);
        m_layers.push_back(std::move(r));
    }
    if (!m_yuvProgram && m_vertexShader) {
        m_yuvShader.reset(new ShaderT<GL_FRAGMENT_SHADER>(kYuvFragmentSource));
        m_yuvProgram.reset(new ShaderProgram);
        m_yuvProgram->link(*m_vertexShader, *m_yuvShader);
        f.glUseProgram(m_yuvProgram->name());
        f.glUniform1i(f.glGetUniformLocation(m_yuvProgram->name(), "tex"), 0);
        f.glUseProgram(m_program->name());
    }
    gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    applyProjection();
    doneCurrent();
}

long OGLRenderer::render()
{
    if (!makeCurrent())
        return 0;
    const CoreFunctions &f = m_context->core();
    const SystemFunctions &gl = systemGl();
    gl.glClearColor(0, 0, 0, 0);
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (LayerResources &r : m_layers) {
        Layer *l = r.layer;
        if (!l->visible)
            continue;
        if (l->geometryChanged) {
            f.glBindBuffer(GL_ARRAY_BUFFER, r.vertices->name());
            if (auto *v = static_cast<float *>(f.glMapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY))) {
                const float q[20] = {l->x,        l->y,        1, 0, 0, l->x + l->w, l->y,        1, 1, 0,
                                     l->x + l->w, l->y + l->h, 1, 1, 1, l->x,        l->y + l->h, 1, 0, 1};
                std::copy(q, q + 20, v);
                f.glUnmapBuffer(GL_ARRAY_BUFFER);
            }
            l->geometryChanged = 0;
        }
        if (blended(l->image.format))
            gl.glEnable(GL_BLEND);
        else
            gl.glDisable(GL_BLEND);
        gl.glBindTexture(GL_TEXTURE_2D, r.texture->name());
        if (l->image.pixelsChanged) {
            const GLenum source = sourceFormat(l->image.format);
            if (source != 0 && l->image.pixels)
                gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, textureWidth(l->image), l->image.height, source,
                                   GL_UNSIGNED_BYTE, l->image.pixels);
            l->image.pixelsChanged = 0;
        }
        const bool yuv = l->image.format == Uyvy8 && m_yuvProgram;
        f.glUseProgram(yuv ? m_yuvProgram->name() : m_program->name());
        f.glBindVertexArray(r.vertexArray->name());
        gl.glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    }
    const long result = w::SwapBuffers(m_hDC) ? 1 : 0;
    doneCurrent();
    return result;
}

void OGLRenderer::applyProjection()
{
    platform::RECT rc{};
    platform::GetClientRect(m_window, &rc);
    const int width = rc.right - rc.left, height = rc.bottom - rc.top;
    systemGl().glViewport(0, 0, width, height);
    if (!m_program || width <= 0 || height <= 0)
        return;
    float p[16], t[16];
    orthoProjection(float(width), float(height), -1.0f, 1.0f, p);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t[c * 4 + r] = p[r * 4 + c];
    const CoreFunctions &f = m_context->core();
    f.glUniformMatrix4fv(f.glGetUniformLocation(m_program->name(), "mvp"), 1, GL_FALSE, t);
    if (m_yuvProgram) {
        f.glUseProgram(m_yuvProgram->name());
        f.glUniformMatrix4fv(f.glGetUniformLocation(m_yuvProgram->name(), "mvp"), 1, GL_FALSE, t);
        f.glUseProgram(m_program->name());
    }
}

void OGLRenderer::resize()
{
    // Made current here too, since no operation leaves the context current.
    if (!makeCurrent())
        return;
    applyProjection();
    doneCurrent();
}

void OGLRenderer::clear()
{
    if (!makeCurrent())
        return;
    const SystemFunctions &gl = systemGl();
    gl.glClearColor(0, 0, 0, 0);
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    w::SwapBuffers(m_hDC);
    doneCurrent();
}

}  // namespace g
