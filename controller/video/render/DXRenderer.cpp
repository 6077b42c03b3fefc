#include "DXRenderer.h"

#include "ControllerLog.h"

#include <cstring>
#include <limits>

namespace g {

using namespace platform::d3d11;

bool HlslCompiler::compile(const char *entryPoint, const char *targetProfile)
{
    entry = entryPoint;
    target = targetProfile;
    result = D3DCompile(source, std::strlen(source), nullptr, nullptr, nullptr, entry, target, flags1, flags2,
                        code.ReleaseAndGetAddressOf(), errors.ReleaseAndGetAddressOf());
    if (errors)
        errorText = std::string(static_cast<const char *>(errors->GetBufferPointer()), errors->GetBufferSize());
    due = false;
    return SUCCEEDED(HRESULT(result)) && code;
}

DXRenderer::DXRenderer(HWND window) : m_window(window)
{
    platform::RECT rc{};
    platform::GetClientRect(window, &rc);
    DXGI_SWAP_CHAIN_DESC sd{};
    sd.BufferDesc.Width = UINT(rc.right - rc.left);
    sd.BufferDesc.Height = UINT(rc.bottom - rc.top);
    sd.BufferDesc.RefreshRate = {60, 1};
    sd.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    sd.SampleDesc = {1, 0};
    sd.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    sd.BufferCount = 1;
    sd.OutputWindow = window;
    sd.Windowed = 1;
    sd.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    for (D3D_DRIVER_TYPE type : {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP, D3D_DRIVER_TYPE_REFERENCE}) {
        m_hr = D3D11CreateDeviceAndSwapChain(nullptr, type, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &sd,
                                             m_swapChain.ReleaseAndGetAddressOf(), m_device.ReleaseAndGetAddressOf(),
                                             &m_featureLevel, m_context.ReleaseAndGetAddressOf());
        if (SUCCEEDED(HRESULT(m_hr))) {
            m_bHardware = type == D3D_DRIVER_TYPE_HARDWARE;
            break;
        }
    }
    if (!m_device || !m_swapChain || !m_context) {
        m_bHardware = false;
        return;
    }
    compileShaders();
    if (m_vertexShader) {
        const D3D11_INPUT_ELEMENT_DESC elements[2] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
        };
        HlslCompiler vs(*m_device.Get());
        vs.source = kQuadShaderSource;
        vs.flags1 = D3DCOMPILE_DEBUG | D3DCOMPILE_ENABLE_STRICTNESS;
        if (vs.compile("vs_main", "vs_4_0"))
            m_hr = m_device->CreateInputLayout(elements, 2, vs.code->GetBufferPointer(), vs.code->GetBufferSize(),
                                               m_inputLayout.ReleaseAndGetAddressOf());
    }
    D3D11_SAMPLER_DESC sampler{};
    sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D11_TEXTURE_ADDRESS_WRAP;
    sampler.ComparisonFunc = D3D11_COMPARISON_NEVER;
    sampler.MaxLOD = std::numeric_limits<float>::max();
    m_hr = m_device->CreateSamplerState(&sampler, m_sampler.ReleaseAndGetAddressOf());

    D3D11_BUFFER_DESC cb{};
    cb.ByteWidth = 64;
    cb.Usage = D3D11_USAGE_DEFAULT;
    cb.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    m_hr = m_device->CreateBuffer(&cb, nullptr, m_constants.ReleaseAndGetAddressOf());
    if (FAILED(HRESULT(m_hr))) {
        QString text = QStringLiteral("unable to create constant buffer: 0x%1").arg(uint32_t(m_hr), 0, 16);
        if (uint32_t(m_hr) == uint32_t(DXGI_ERROR_DEVICE_REMOVED)) {
            m_hr = m_device->GetDeviceRemovedReason();
            text += QStringLiteral(", GPU Removed: 0x%1").arg(uint32_t(m_hr), 0, 16);
        }
        logFatal(QStringLiteral("DX Renderer"), text);
    }

    D3D11_BLEND_DESC blend{};
    D3D11_RENDER_TARGET_BLEND_DESC &rt = blend.RenderTarget[0];
    rt.BlendEnable = 1;
    rt.SrcBlend = D3D11_BLEND_SRC_ALPHA;
    rt.DestBlend = D3D11_BLEND_INV_SRC_ALPHA;
    rt.BlendOp = D3D11_BLEND_OP_ADD;
    rt.SrcBlendAlpha = D3D11_BLEND_ONE;
    rt.DestBlendAlpha = D3D11_BLEND_ZERO;
    rt.BlendOpAlpha = D3D11_BLEND_OP_ADD;
    rt.RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    m_hr = m_device->CreateBlendState(&blend, m_blend.ReleaseAndGetAddressOf());

    D3D11_DEPTH_STENCIL_DESC ds{};
    ds.DepthEnable = 0;
    ds.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    ds.DepthFunc = D3D11_COMPARISON_LESS;
    ds.StencilEnable = 0;
    ds.StencilReadMask = ds.StencilWriteMask = 0xFF;
    ds.FrontFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_INCR, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
    ds.BackFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_DECR, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
    m_hr = m_device->CreateDepthStencilState(&ds, m_depthStencil.ReleaseAndGetAddressOf());

    resize();
}

void DXRenderer::compileShaders()
{
    HlslCompiler plain(*m_device.Get());
    plain.source = kQuadShaderSource;
    plain.flags1 = D3DCOMPILE_DEBUG | D3DCOMPILE_ENABLE_STRICTNESS;
    if (plain.compile("ps_main", "ps_4_0"))
        m_hr = m_device->CreatePixelShader(plain.code->GetBufferPointer(), plain.code->GetBufferSize(), nullptr,
                                           m_pixelShader.ReleaseAndGetAddressOf());
    if (plain.compile("vs_main", "vs_4_0"))
        m_hr = m_device->CreateVertexShader(plain.code->GetBufferPointer(), plain.code->GetBufferSize(), nullptr,
                                            m_vertexShader.ReleaseAndGetAddressOf());
    HlslCompiler yuv(*m_device.Get());
    yuv.source = kYuvShaderSource;
    if (yuv.compile("ps_main", "ps_4_0"))
        m_hr = m_device->CreatePixelShader(yuv.code->GetBufferPointer(), yuv.code->GetBufferSize(), nullptr,
                                           m_yuvShader.ReleaseAndGetAddressOf());
}

DXRenderer::~DXRenderer()
{
    m_layers.clear();
    if (m_context)
        m_context->ClearState();
}

void DXRenderer::setupLayers(const LayerList &layers)
{
    m_layers.clear();
    if (!m_device)
        return;
    for (Layer *layer : layers) {
        auto r = std::make_unique<LayerResources>();
        r->layer = layer;
        D3D11_BUFFER_DESC vb{};
        vb.ByteWidth = 120;
        vb.Usage = D3D11_USAGE_DEFAULT;
        vb.BindFlags = D3D11_BIND_VERTEX_BUFFER;
        m_hr = m_device->CreateBuffer(&vb, nullptr, r->vertices.ReleaseAndGetAddressOf());
        const int32_t format = layer->image.format;
        D3D11_TEXTURE2D_DESC td{};
        td.Width = UINT(layer->image.width);
        td.Height = UINT(format == Uyvy8 ? layer->image.height / 2 : layer->image.height);
        td.MipLevels = td.ArraySize = 1;
        td.Format = format == Rgba8 ? DXGI_FORMAT_R8G8B8A8_UNORM
                    : format == Bgra8 || format == Uyvy8 ? DXGI_FORMAT_B8G8R8A8_UNORM
                    : format == Bgrx8 ? DXGI_FORMAT_B8G8R8X8_UNORM
                                      : DXGI_FORMAT_UNKNOWN;
        td.SampleDesc = {1, 0};
        td.Usage = D3D11_USAGE_DEFAULT;
        td.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        m_hr = m_device->CreateTexture2D(&td, nullptr, r->texture.ReleaseAndGetAddressOf());
        if (r->texture)
            m_hr = m_device->CreateShaderResourceView(r->texture.Get(), nullptr, r->view.ReleaseAndGetAddressOf());
        m_layers.push_back(std::move(r));
    }
}

void DXRenderer::quadVertices(const Layer &l, float v[30])
{
    const float x = l.x, y = l.y, w = l.w, h = l.h;
    const float quad[30] = {x + w, y, 1, 1, 0, x + w, y + h, 1, 1, 1, x, y + h, 1, 0, 1,
                            x,     y + h, 1, 0, 1, x, y, 1, 0, 0, x + w, y, 1, 1, 0};
    std::memcpy(v, quad, sizeof quad);
}

void DXRenderer::bindAndDraw(ID3D11Buffer *vertices, ID3D11ShaderResourceView *view, bool yuv)
{
    const UINT stride = 20, offset = 0;
    m_context->IASetInputLayout(m_inputLayout.Get());
    m_context->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
    m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    m_context->VSSetConstantBuffers(0, 1, m_constants.GetAddressOf());
    m_context->VSSetShader(m_vertexShader.Get(), nullptr, 0);
    m_context->PSSetShader(yuv ? m_yuvShader.Get() : m_pixelShader.Get(), nullptr, 0);
    m_context->PSSetSamplers(0, 1, m_sampler.GetAddressOf());
    m_context->PSSetShaderResources(0, 1, &view);
    m_context->OMSetBlendState(m_blend.Get(), nullptr, 0xFFFFFFFF);
    m_context->OMSetDepthStencilState(m_depthStencil.Get(), 1);
    m_context->Draw(6, 0);
}

long DXRenderer::render()
{
    if (!m_context || !m_swapChain)
        return m_hr;
    const float black[4] = {0, 0, 0, 0};
    if (m_targetView)
        m_context->ClearRenderTargetView(m_targetView.Get(), black);
    for (auto &r : m_layers) {
        Layer *layer = r->layer;
        if (!layer->visible)
            continue;
        if (layer->geometryChanged && r->vertices) {
            float v[30];
            quadVertices(*layer, v);
            m_context->UpdateSubresource(r->vertices.Get(), 0, nullptr, v, 0, 0);
            layer->geometryChanged = 0;
        }
        if (layer->image.pixelsChanged && r->texture && layer->image.pixels) {
            m_context->UpdateSubresource(r->texture.Get(), 0, nullptr, layer->image.pixels,
                                         UINT(layer->image.width) * 4, 0);
            layer->image.pixelsChanged = 0;
        }
        if (r->vertices && r->view)
            bindAndDraw(r->vertices.Get(), r->view.Get(), layer->image.format == Uyvy8);
    }
    m_hr = m_swapChain->Present(0, 0);
    return m_hr;
}

void DXRenderer::drawItems(const std::vector<Layer> &items)
{
    if (!m_device || !m_context || !m_swapChain)
        return;
    const float black[4] = {0, 0, 0, 0};
    if (m_targetView)
        m_context->ClearRenderTargetView(m_targetView.Get(), black);
    for (const Layer &item : items) {
        // Four-byte pictures only: the rows are read as width x 4 bytes.
        const int32_t f = item.image.format;
        if (!item.visible || !item.image.pixels || (f != Rgba8 && f != Bgra8 && f != Bgrx8))
            continue;
        float v[30];
        quadVertices(item, v);
        D3D11_BUFFER_DESC vb{};
        vb.ByteWidth = 120;
        vb.BindFlags = D3D11_BIND_VERTEX_BUFFER;
        const D3D11_SUBRESOURCE_DATA vdata{v, 0, 0};
        ComPtr<ID3D11Buffer> vertices;
        m_hr = m_device->CreateBuffer(&vb, &vdata, vertices.ReleaseAndGetAddressOf());
        D3D11_TEXTURE2D_DESC td{};
        td.Width = UINT(item.image.width);
        td.Height = UINT(item.image.height);
        td.MipLevels = td.ArraySize = 1;
        td.Format = f == Rgba8 ? DXGI_FORMAT_R8G8B8A8_UNORM : f == Bgra8 ? DXGI_FORMAT_B8G8R8A8_UNORM
                                                                        : DXGI_FORMAT_B8G8R8X8_UNORM;
        td.SampleDesc = {1, 0};
        td.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        const D3D11_SUBRESOURCE_DATA tdata{item.image.pixels, UINT(item.image.width) * 4, 0};
        ComPtr<ID3D11Texture2D> texture;
        m_hr = m_device->CreateTexture2D(&td, &tdata, texture.ReleaseAndGetAddressOf());
        ComPtr<ID3D11ShaderResourceView> view;
        if (texture)
            m_hr = m_device->CreateShaderResourceView(texture.Get(), nullptr, view.ReleaseAndGetAddressOf());
        if (vertices && view)
            bindAndDraw(vertices.Get(), view.Get(), false);
    }
    m_hr = m_swapChain->Present(0, 0);
}

void DXRenderer::resize()
{
    if (!m_context || !m_swapChain)
        return;
    platform::RECT rc{};
    platform::GetClientRect(m_window, &rc);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    if (w <= 0 || h <= 0)
        return;
    m_context->ClearState();
    m_targetView.Reset();
    m_backBuffer.Reset();
    m_hr = m_swapChain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0);
    m_hr = m_swapChain->GetBuffer(0, m_backBuffer.ReleaseAndGetAddressOf());
    if (m_backBuffer)
        m_hr = m_device->CreateRenderTargetView(m_backBuffer.Get(), nullptr, m_targetView.ReleaseAndGetAddressOf());
    m_context->OMSetRenderTargets(1, m_targetView.GetAddressOf(), nullptr);
    const D3D11_VIEWPORT vp{0, 0, float(w), float(h), 0, 1};
    m_context->RSSetViewports(1, &vp);
    float m[16];
    orthoProjection(float(w), float(h), 0.1f, 1.0f, m);
    // Stored transposed: the shader reads the matrix in column order.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m_projection[c * 4 + r] = m[r * 4 + c];
    if (!m_constants) {
        logFatal(QStringLiteral("DX Renderer"), QStringLiteral("constant buffer pointer cannot be null!"));
        return;
    }
    m_context->UpdateSubresource(m_constants.Get(), 0, nullptr, m_projection, 0, 0);
}

void DXRenderer::clear()
{
    if (!m_context || !m_swapChain)
        return;
    const float black[4] = {0, 0, 0, 0};
    if (m_targetView)
        m_context->ClearRenderTargetView(m_targetView.Get(), black);
    m_hr = m_swapChain->Present(0, 0);
}

}  // namespace g
