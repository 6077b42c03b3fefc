#pragma once
// The Direct3D 11 renderer: layers as textured quads through a swap chain on
// the window, packed 4:2:2 video turned into RGB by a pixel shader. Device
// failures are stored, never thrown; a missing object is never used.

#include "Renderer.h"

#include "platform/D3D11.h"

#include <memory>
#include <string>

namespace g {

class DXRenderer : public Renderer {
public:
    explicit DXRenderer(HWND window);
    ~DXRenderer() override;

    void setupLayers(const LayerList &layers) override;
    void drawItems(const std::vector<Layer> &items) override;
    long render() override;
    void resize() override;
    void clear() override;
    bool isAccelerated() override { return m_bHardware; }

    long lastResult() const { return m_hr; }
    bool hasDevice() const { return bool(m_device); }

private:
    template <typename T>
    using ComPtr = platform::d3d11::ComPtr<T>;

    struct LayerResources {
        Layer *layer = nullptr;
        unsigned vertexCount = 6;
        ComPtr<platform::d3d11::ID3D11Texture2D> texture;
        ComPtr<platform::d3d11::ID3D11ShaderResourceView> view;
        ComPtr<platform::d3d11::ID3D11Buffer> vertices;
    };

    void compileShaders();
    void bindAndDraw(platform::d3d11::ID3D11Buffer *vertices, platform::d3d11::ID3D11ShaderResourceView *view,
                     bool yuv);
    static void quadVertices(const Layer &layer, float out[30]);

    HWND m_window;
    long m_hr = 0;
    bool m_bHardware = false;
    ComPtr<platform::d3d11::ID3D11Device> m_device;
    ComPtr<platform::d3d11::ID3D11DeviceContext> m_context;
    ComPtr<platform::d3d11::IDXGISwapChain> m_swapChain;
    ComPtr<platform::d3d11::ID3D11RenderTargetView> m_targetView;
    ComPtr<platform::d3d11::ID3D11Texture2D> m_backBuffer;
    platform::d3d11::D3D_FEATURE_LEVEL m_featureLevel = platform::d3d11::D3D_FEATURE_LEVEL_11_0;
    ComPtr<platform::d3d11::ID3D11InputLayout> m_inputLayout;
    ComPtr<platform::d3d11::ID3D11VertexShader> m_vertexShader;
    ComPtr<platform::d3d11::ID3D11PixelShader> m_pixelShader;
    ComPtr<platform::d3d11::ID3D11PixelShader> m_yuvShader;
    ComPtr<platform::d3d11::ID3D11SamplerState> m_sampler;
    ComPtr<platform::d3d11::ID3D11BlendState> m_blend;
    ComPtr<platform::d3d11::ID3D11DepthStencilState> m_depthStencil;
    float m_projection[16] = {};
    ComPtr<platform::d3d11::ID3D11Buffer> m_constants;
    std::vector<std::unique_ptr<LayerResources>> m_layers;
};

// Compiles one shader source at construction.
struct HlslCompiler {
    platform::d3d11::ID3D11Device &device;
    const char *source = nullptr;
    unsigned flags1 = 0, flags2 = 0;
    const char *entry = nullptr;
    const char *target = nullptr;
    platform::d3d11::ComPtr<platform::d3d11::ID3DBlob> code, errors;
    std::string errorText;
    long result = 0;
    bool due = true;

    explicit HlslCompiler(platform::d3d11::ID3D11Device &d) : device(d) {}
    bool compile(const char *entryPoint, const char *targetProfile);
};

}  // namespace g
