#pragma once
// OpenGL types and constants used here, and the tables of entry points a
// context resolves by name. Entries of OpenGL 1.0 and 1.1 come from the
// system library (systemGl); later ones only through a context's tables,
// which hold null for what the driver does not offer.

#include <cstddef>
#include <cstdint>

namespace sgl {

using GLenum = unsigned;
using GLuint = unsigned;
using GLint = int;
using GLsizei = int;
using GLboolean = unsigned char;
using GLbitfield = unsigned;
using GLfloat = float;
using GLchar = char;
using GLubyte = unsigned char;
using GLsizeiptr = std::ptrdiff_t;
using GLDEBUGPROC = void (*)(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                             const GLchar *message, const void *user);

enum : GLenum {
    GL_FALSE = 0,
    GL_TRUE = 1,
    GL_TRIANGLE_FAN = 0x0006,
    GL_SRC_ALPHA = 0x0302,
    GL_ONE_MINUS_SRC_ALPHA = 0x0303,
    GL_BLEND = 0x0BE2,
    GL_TEXTURE_2D = 0x0DE1,
    GL_UNPACK_ALIGNMENT = 0x0CF5,
    GL_UNSIGNED_BYTE = 0x1401,
    GL_FLOAT = 0x1406,
    GL_RGB = 0x1907,
    GL_RGBA = 0x1908,
    GL_VERSION = 0x1F02,
    GL_EXTENSIONS = 0x1F03,
    GL_LINEAR = 0x2601,
    GL_TEXTURE_MAG_FILTER = 0x2800,
    GL_TEXTURE_MIN_FILTER = 0x2801,
    GL_TEXTURE_WRAP_S = 0x2802,
    GL_TEXTURE_WRAP_T = 0x2803,
    GL_CLAMP_TO_EDGE = 0x812F,
    GL_BGRA = 0x80E1,
    GL_RGBA8 = 0x8058,
    GL_RGB8 = 0x8051,
    GL_MAJOR_VERSION = 0x821B,
    GL_MINOR_VERSION = 0x821C,
    GL_DEBUG_OUTPUT_SYNCHRONOUS = 0x8242,
    GL_DEBUG_OUTPUT = 0x92E0,
    GL_ARRAY_BUFFER = 0x8892,
    GL_WRITE_ONLY = 0x88B9,
    GL_DYNAMIC_DRAW = 0x88E8,
    GL_FRAGMENT_SHADER = 0x8B30,
    GL_VERTEX_SHADER = 0x8B31,
    GL_COMPILE_STATUS = 0x8B81,
    GL_LINK_STATUS = 0x8B82,
    GL_INFO_LOG_LENGTH = 0x8B84,
};
constexpr GLbitfield GL_DEPTH_BUFFER_BIT = 0x100;
constexpr GLbitfield GL_COLOR_BUFFER_BIT = 0x4000;

// The core table: entries of OpenGL 1.2 and later, sorted by name without
// regard to case. X(name, return type, parameters).
#define SGL_CORE_FUNCTIONS(X)                                                                                    \
    X(glAttachShader, void, (GLuint, GLuint))                                                                    \
    X(glBindAttribLocation, void, (GLuint, GLuint, const GLchar *))                                              \
    X(glBindBuffer, void, (GLenum, GLuint))                                                                      \
    X(glBindVertexArray, void, (GLuint))                                                                         \
    X(glBufferData, void, (GLenum, GLsizeiptr, const void *, GLenum))                                            \
    X(glCompileShader, void, (GLuint))                                                                           \
    X(glCreateProgram, GLuint, ())                                                                               \
    X(glCreateShader, GLuint, (GLenum))                                                                          \
    X(glDebugMessageCallback, void, (GLDEBUGPROC, const void *))                                                 \
    X(glDeleteBuffers, void, (GLsizei, const GLuint *))                                                          \
    X(glDeleteProgram, void, (GLuint))                                                                           \
    X(glDeleteShader, void, (GLuint))                                                                            \
    X(glDeleteVertexArrays, void, (GLsizei, const GLuint *))                                                     \
    X(glEnableVertexAttribArray, void, (GLuint))                                                                 \
    X(glGenBuffers, void, (GLsizei, GLuint *))                                                                   \
    X(glGenVertexArrays, void, (GLsizei, GLuint *))                                                              \
    X(glGetProgramInfoLog, void, (GLuint, GLsizei, GLsizei *, GLchar *))                                         \
    X(glGetProgramiv, void, (GLuint, GLenum, GLint *))                                                           \
    X(glGetShaderInfoLog, void, (GLuint, GLsizei, GLsizei *, GLchar *))                                          \
    X(glGetShaderiv, void, (GLuint, GLenum, GLint *))                                                            \
    X(glGetUniformLocation, GLint, (GLuint, const GLchar *))                                                     \
    X(glIsBuffer, GLboolean, (GLuint))                                                                           \
    X(glIsProgram, GLboolean, (GLuint))                                                                          \
    X(glIsShader, GLboolean, (GLuint))                                                                           \
    X(glIsVertexArray, GLboolean, (GLuint))                                                                      \
    X(glLinkProgram, void, (GLuint))                                                                             \
    X(glMapBuffer, void *, (GLenum, GLenum))                                                                     \
    X(glShaderSource, void, (GLuint, GLsizei, const GLchar *const *, const GLint *))                             \
    X(glUniform1i, void, (GLint, GLint))                                                                         \
    X(glUniformMatrix4fv, void, (GLint, GLsizei, GLboolean, const GLfloat *))                                    \
    X(glUnmapBuffer, GLboolean, (GLenum))                                                                        \
    X(glUseProgram, void, (GLuint))                                                                              \
    X(glVertexAttribPointer, void, (GLuint, GLint, GLenum, GLboolean, GLsizei, const void *))

#define SGL_MEMBER(name, ret, params) ret(*name) params = nullptr;

struct CoreFunctions {
    SGL_CORE_FUNCTIONS(SGL_MEMBER)
};

// The system library's own entries (OpenGL 1.0 and 1.1).
#define SGL_SYSTEM_FUNCTIONS(X)                                                                                  \
    X(glBindTexture, void, (GLenum, GLuint))                                                                     \
    X(glBlendFunc, void, (GLenum, GLenum))                                                                       \
    X(glClear, void, (GLbitfield))                                                                               \
    X(glClearColor, void, (GLfloat, GLfloat, GLfloat, GLfloat))                                                  \
    X(glDeleteTextures, void, (GLsizei, const GLuint *))                                                         \
    X(glDisable, void, (GLenum))                                                                                 \
    X(glDrawArrays, void, (GLenum, GLint, GLsizei))                                                              \
    X(glEnable, void, (GLenum))                                                                                  \
    X(glGenTextures, void, (GLsizei, GLuint *))                                                                  \
    X(glGetIntegerv, void, (GLenum, GLint *))                                                                    \
    X(glGetString, const GLubyte *, (GLenum))                                                                    \
    X(glIsTexture, GLboolean, (GLuint))                                                                          \
    X(glPixelStorei, void, (GLenum, GLint))                                                                      \
    X(glTexImage2D, void, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void *))         \
    X(glTexParameteri, void, (GLenum, GLenum, GLint))                                                            \
    X(glTexSubImage2D, void, (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void *))      \
    X(glViewport, void, (GLint, GLint, GLsizei, GLsizei))

struct SystemFunctions {
    SGL_SYSTEM_FUNCTIONS(SGL_MEMBER)
};

// The WGL extension table, sorted like the core table.
#define SGL_WGL_FUNCTIONS(X)                                                                                     \
    X(wglChoosePixelFormatARB, int, (platform::HDC, const int *, const float *, unsigned, int *, unsigned *))    \
    X(wglCreateContextAttribsARB, platform::wgl::HGLRC, (platform::HDC, platform::wgl::HGLRC, const int *))      \
    X(wglGetExtensionsStringARB, const char *, (platform::HDC))

// Null members when the system has no OpenGL library.
const SystemFunctions &systemGl();

}  // namespace sgl
