#pragma once
// The OpenGL renderer: one context on the viewer's window, each layer a
// textured triangle fan drawn with one shader program; Uyvy8 layers with a
// second program that converts packed 4:2:2 to RGB.

#include "Renderer.h"
#include "SglObjects.h"

#include <memory>
#include <vector>

namespace g {

class OGLRenderer : public Renderer {
public:
    explicit OGLRenderer(HWND window);
    ~OGLRenderer() override;

    void setupLayers(const LayerList &layers) override;
    void drawItems(const std::vector<Layer> &) override {}
    long render() override;
    void resize() override;
    void clear() override;
    bool isAccelerated() override { return m_bVersion; }

    int majorVersion() const { return m_iMajor; }
    int minorVersion() const { return m_iMinor; }
    // The source format of a layer format; 0 for one OpenGL cannot upload.
    static sgl::GLenum sourceFormat(int32_t format);
    // Blending is off for the opaque formats.
    static bool blended(int32_t format) { return format != Rgb8 && format != Bgrx8; }

    struct LayerResources {
        Layer *layer = nullptr;
        std::unique_ptr<sgl::Texture2DBaseT<sgl::GL_TEXTURE_2D>> texture;
        std::unique_ptr<sgl::BufferT<sgl::GL_ARRAY_BUFFER>> vertices;
        std::unique_ptr<sgl::VertexArray> vertexArray;
    };

private:
    // Makes the context current on this thread; false when there is none.
    bool makeCurrent();
    void doneCurrent();
    void applyProjection();

    sgl::Context *m_context = nullptr;
    HWND m_window;
    platform::HDC m_hDC;
    bool m_bVersion = false;
    int m_iMajor = 0, m_iMinor = 0;
    std::unique_ptr<sgl::ShaderT<sgl::GL_VERTEX_SHADER>> m_vertexShader;
    std::unique_ptr<sgl::ShaderT<sgl::GL_FRAGMENT_SHADER>> m_fragmentShader;
    std::unique_ptr<sgl::ShaderProgram> m_program;
    std::unique_ptr<sgl::ShaderT<sgl::GL_FRAGMENT_SHADER>> m_yuvShader;
    std::unique_ptr<sgl::ShaderProgram> m_yuvProgram;
    std::vector<LayerResources> m_layers;
};

}  // namespace g
