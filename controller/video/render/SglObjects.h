#pragma once
// Owners of OpenGL objects: each is bound to the context current when it
// was made, calls through that context's table, and deletes its object when
// destroyed. Wrappers are moved, never copied, and only within one context.

#include "SglContext.h"

#include <string>

namespace sgl {

class Object {
public:
    Object();
    Object(const Object &) = delete;
    Object &operator=(const Object &) = delete;
    virtual bool isValid() const { return false; }
    virtual void hook() {}
    virtual ~Object() = default;

    Context *context() const { return m_context; }

protected:
    bool sameContext(const Object &o) const { return m_context && m_context == o.m_context; }
    Context *m_context;
    const CoreFunctions *m_gl;
};

class Buffer : public Object {
public:
    Buffer(GLenum target, int64_t size, const void *data, GLenum usage);
    Buffer(Buffer &&o) { *this = std::move(o); }
    Buffer &operator=(Buffer &&o);
    ~Buffer() override;
    bool isValid() const override;
    GLuint name() const { return m_name; }
    GLenum target() const { return m_target; }

private:
    void destroy();
    GLuint m_name = 0;
    GLenum m_target = 0;
    int64_t m_size = 0;
    GLenum m_usage = 0;
    const void *m_data = nullptr;
};

template <GLenum Target>
class BufferT : public Buffer {
public:
    BufferT() : Buffer(Target, 0, nullptr, 0x88E4 /* GL_STATIC_DRAW */) {}
    BufferT(int64_t size, const void *data, GLenum usage) : Buffer(Target, size, data, usage) {}
};

class VertexArray : public Object {
public:
    explicit VertexArray(Buffer *attached = nullptr);
    VertexArray(VertexArray &&o) { *this = std::move(o); }
    VertexArray &operator=(VertexArray &&o);
    ~VertexArray() override;
    bool isValid() const override;
    GLuint name() const { return m_name; }
    Buffer *buffer() const { return m_buffer; }

private:
    void destroy();
    Buffer *m_buffer = nullptr;
    GLuint m_name = 0;
};

class Texture : public Object {
public:
    // Level 0 defined as GL_RGBA of width x height, from no data; a source
    // format of 0 leaves the texture without storage.
    Texture(GLenum target, int width, int height, GLenum sourceFormat);
    Texture(Texture &&o) { *this = std::move(o); }
    Texture &operator=(Texture &&o);
    ~Texture() override;
    bool isValid() const override;
    GLuint name() const { return m_name; }

private:
    void destroy();
    GLuint m_name = 0;
    GLenum m_target = 0;
};

template <GLenum Target>
class Texture2DBaseT : public Texture {
public:
    Texture2DBaseT(int width, int height, GLenum sourceFormat) : Texture(Target, width, height, sourceFormat) {}
};

class Shader : public Object {
public:
    Shader(GLenum type, const std::string &source);
    ~Shader() override;
    bool isValid() const override;
    GLuint name() const { return m_name; }
    const std::string &log() const { return m_log; }

private:
    std::string m_source;
    GLuint m_name = 0;
    std::string m_log;
    GLenum m_type;
};

template <GLenum Type>
class ShaderT : public Shader {
public:
    explicit ShaderT(const std::string &source) : Shader(Type, source) {}
};

class ShaderProgram : public Object {
public:
    ShaderProgram();
    ~ShaderProgram() override;
    bool isValid() const override;
    GLuint name() const { return m_name; }
    // Attaches, binds the attribute locations, links and appends the log.
    bool link(const Shader &vertex, const Shader &fragment);
    const std::string &log() const { return m_log; }

private:
    GLuint m_name = 0;
    std::string m_log;
};

}  // namespace sgl
