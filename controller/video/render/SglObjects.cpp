#include "SglObjects.h"

#include <vector>

namespace sgl {

namespace {
// A table with every entry null, for wrappers made with no context current.
const CoreFunctions g_none{};
}  // namespace

Object::Object() : m_context(Context::current()), m_gl(m_context ? &m_context->core() : &g_none) {}

// ---- Buffer

Buffer::Buffer(GLenum target, int64_t size, const void *data, GLenum usage)
    : m_target(target), m_size(size), m_usage(usage), m_data(data)
{
    if (!m_gl->glGenBuffers || !m_gl->glBindBuffer || !m_gl->glBufferData)
        return;
    m_gl->glGenBuffers(1, &m_name);
    m_gl->glBindBuffer(target, m_name);
    m_gl->glBufferData(target, GLsizeiptr(size), data, usage);
}

Buffer &Buffer::operator=(Buffer &&o)
{
    if (this == &o || (m_context && !sameContext(o)))
        return *this;
    if (!m_context) {
        m_context = o.m_context;
        m_gl = o.m_gl;
    }
    if (isValid())
        destroy();
    m_name = o.m_name;
    m_target = o.m_target;
    m_usage = o.m_usage;
    m_data = o.m_data;
    m_size = o.m_size;
    o.m_name = 0;
    return *this;
}

bool Buffer::isValid() const { return m_name != 0 && m_gl->glIsBuffer && m_gl->glIsBuffer(m_name); }

void Buffer::destroy()
{
    if (m_name != 0 && m_gl->glDeleteBuffers)
        m_gl->glDeleteBuffers(1, &m_name);
    m_name = 0;
}

Buffer::~Buffer() { destroy(); }

// ---- VertexArray

VertexArray::VertexArray(Buffer *attached) : m_buffer(attached)
{
    if (!m_gl->glGenVertexArrays || !m_gl->glBindVertexArray)
        return;
    m_gl->glGenVertexArrays(1, &m_name);
    m_gl->glBindVertexArray(m_name);
}

VertexArray &VertexArray::operator=(VertexArray &&o)
{
    if (this == &o || (m_context && !sameContext(o)))
        return *this;
    if (!m_context) {
        m_context = o.m_context;
        m_gl = o.m_gl;
    }
    if (isValid())
        destroy();
    m_name = o.m_name;
    m_buffer = o.m_buffer;
    o.m_name = 0;
    return *this;
}

bool VertexArray::isValid() const { return m_name != 0 && m_gl->glIsVertexArray && m_gl->glIsVertexArray(m_name); }

void VertexArray::destroy()
{
    if (m_name != 0 && m_gl->glDeleteVertexArrays)
        m_gl->glDeleteVertexArrays(1, &m_name);
    m_name = 0;
}

VertexArray::~VertexArray() { destroy(); }

// ---- Texture

Texture::Texture(GLenum target, int width, int height, GLenum sourceFormat) : m_target(target)
{
    const SystemFunctions &gl = systemGl();
    if (!m_context || !gl.glGenTextures)
        return;
    gl.glGenTextures(1, &m_name);
    const bool proxy = target == 0x8063 /* GL_PROXY_TEXTURE_2D */ || target == 0x84F7 /* rectangle */ ||
                       target == 0x851B /* cube map */ || target == 0x8C19 /* 1D array */;
    if (!proxy)
        gl.glBindTexture(target, m_name);
    // No valid source format: no storage, rather than a call GL refuses.
    if (sourceFormat != 0)
        gl.glTexImage2D(target, 0, GL_RGBA, width, height, 0, sourceFormat, GL_UNSIGNED_BYTE, nullptr);
}

Texture &Texture::operator=(Texture &&o)
{
    if (this == &o || (m_context && !sameContext(o)))
        return *this;
    if (!m_context) {
        m_context = o.m_context;
        m_gl = o.m_gl;
    }
    if (isValid())
        destroy();
    m_name = o.m_name;
    m_target = o.m_target;
    o.m_name = 0;
    return *this;
}

bool Texture::isValid() const
{
    const SystemFunctions &gl = systemGl();
    return m_name != 0 && m_context && gl.glIsTexture && gl.glIsTexture(m_name);
}

void Texture::destroy()
{
    if (m_name != 0 && m_context && systemGl().glDeleteTextures)
        systemGl().glDeleteTextures(1, &m_name);
    m_name = 0;
}

Texture::~Texture() { destroy(); }

// ---- Shader

Shader::Shader(GLenum type, const std::string &source) : m_source(source), m_type(type)
{
    const CoreFunctions &f = *m_gl;
    if (!f.glCreateShader || !f.glShaderSource || !f.glCompileShader || !f.glGetShaderiv || !f.glGetShaderInfoLog)
        return;
    m_name = f.glCreateShader(type);
    const GLchar *text = m_source.c_str();
    const GLint length = GLint(m_source.size());
    f.glShaderSource(m_name, 1, &text, &length);
    f.glCompileShader(m_name);
    GLint logLength = 0;
    f.glGetShaderiv(m_name, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength > 0) {
        std::vector<GLchar> text(size_t(logLength) + 1, 0);
        f.glGetShaderInfoLog(m_name, logLength, nullptr, text.data());
        m_log += text.data();
    }
    GLint status = 0;
    f.glGetShaderiv(m_name, GL_COMPILE_STATUS, &status);  // the log tells the reason; nothing else depends on it
}

bool Shader::isValid() const { return m_name != 0 && m_gl->glIsShader && m_gl->glIsShader(m_name); }

Shader::~Shader()
{
    if (m_name != 0 && m_gl->glDeleteShader)
        m_gl->glDeleteShader(m_name);
}

// ---- ShaderProgram

ShaderProgram::ShaderProgram()
{
    if (m_gl->glCreateProgram)
        m_name = m_gl->glCreateProgram();
}

bool ShaderProgram::isValid() const { return m_name != 0 && m_gl->glIsProgram && m_gl->glIsProgram(m_name); }

ShaderProgram::~ShaderProgram()
{
    if (m_name != 0 && m_gl->glDeleteProgram)
        m_gl->glDeleteProgram(m_name);
}

bool ShaderProgram::link(const Shader &vertex, const Shader &fragment)
{
    const CoreFunctions &f = *m_gl;
    if (m_name == 0 || !f.glAttachShader || !f.glBindAttribLocation || !f.glLinkProgram || !f.glGetProgramiv ||
        !f.glGetProgramInfoLog)
        return false;
    f.glAttachShader(m_name, vertex.name());
    f.glAttachShader(m_name, fragment.name());
    f.glBindAttribLocation(m_name, 0, "in_Pos");
    f.glBindAttribLocation(m_name, 1, "in_Tex");
    f.glLinkProgram(m_name);
    GLint logLength = 0;
    f.glGetProgramiv(m_name, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength > 0) {
        std::vector<GLchar> text(size_t(logLength) + 1, 0);
        f.glGetProgramInfoLog(m_name, logLength, nullptr, text.data());
        m_log += text.data();
    }
    GLint status = 0;
    f.glGetProgramiv(m_name, GL_LINK_STATUS, &status);
    return status != 0;
}

}  // namespace sgl
