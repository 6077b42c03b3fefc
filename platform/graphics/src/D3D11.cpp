#include "platform/D3D11.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace platform {
namespace d3d11 {

const char kQuadShaderSource[] = R"(Texture2D _color_map : register(t0);
SamplerState _sampler : register(s0);
cbuffer changed_on_resize : register(b0) { matrix projm; };
struct VS_INPUT { float3 pos : POSITION; float2 tex : TEXCOORD0; };
struct PS_INPUT { float4 pos : SV_POSITION; float2 tex : TEXCOORD0; };
PS_INPUT vs_main(VS_INPUT input)
{
    PS_INPUT output;
    output.pos = mul(float4(input.pos, 1.0f), projm);
    output.tex = input.tex;
    return output;
}
float4 ps_main(PS_INPUT input) : SV_TARGET { return _color_map.Sample(_sampler, input.tex); }
)";

const char kYuvShaderSource[] = R"(Texture2D _color_map : register(t0);
SamplerState _sampler : register(s0);
struct PS_INPUT { float4 pos : SV_POSITION; float2 tex : TEXCOORD0; };
float4 yuv2argb(float2 tex)
{
    float4 c = _color_map.Sample(_sampler, float2(tex.x * 0.5f, tex.y));
    float cb = c.b - 0.5f;
    float y = 1.164f * (c.g - 0.0625f);
    float cr = c.r - 0.5f;
    float r = y + 1.793f * cr;
    float g = y - (0.213f * cb + 0.533f * cr);
    float b = y + 2.112f * cb;
    return float4(saturate(r), saturate(g), saturate(b), 1.0f);
}
float4 ps_main(PS_INPUT input) : SV_TARGET { return yuv2argb(input.tex); }
)";

namespace {

enum Program { kNone = 0, kQuadVs = 1, kQuadPs = 2, kYuvPs = 3 };
constexpr uint32_t kMagic = 0x43425844;  // leads every compiled program

template <typename T>
HRESULT make(T **out, T *object)
{
    if (!out) {
        object->Release();
        return S_OK;
    }
    *out = object;
    return S_OK;
}

int programOf(const void *code, size_t length)
{
    if (!code || length != 8)
        return kNone;
    uint32_t words[2];
    std::memcpy(words, code, 8);
    return words[0] == kMagic ? int(words[1]) : kNone;
}

bool knownTextureFormat(DXGI_FORMAT f)
{
    return f == DXGI_FORMAT_R8G8B8A8_UNORM || f == DXGI_FORMAT_B8G8R8A8_UNORM || f == DXGI_FORMAT_B8G8R8X8_UNORM;
}

struct Float4 {
    float r, g, b, a;
};

// One texel as red, green, blue, alpha in 0 to 1.
inline Float4 texel(const ID3D11Texture2D &t, int x, int y)
{
    const uint8_t *p = t.texels.data() + (size_t(y) * t.desc.Width + size_t(x)) * 4;
    switch (t.desc.Format) {
    case DXGI_FORMAT_R8G8B8A8_UNORM: return {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, p[3] / 255.f};
    case DXGI_FORMAT_B8G8R8A8_UNORM: return {p[2] / 255.f, p[1] / 255.f, p[0] / 255.f, p[3] / 255.f};
    default: return {p[2] / 255.f, p[1] / 255.f, p[0] / 255.f, 1.f};
    }
}

inline int wrap(int i, int n)
{
    i %= n;
    return i < 0 ? i + n : i;
}

// Bilinear sample with wrap addressing.
Float4 sample(const ID3D11Texture2D &t, float u, float v)
{
    const int w = int(t.desc.Width), h = int(t.desc.Height);
    const float fx = u * w - 0.5f, fy = v * h - 0.5f;
    const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    const float ax = fx - x0, ay = fy - y0;
    const Float4 a = texel(t, wrap(x0, w), wrap(y0, h)), b = texel(t, wrap(x0 + 1, w), wrap(y0, h));
    const Float4 c = texel(t, wrap(x0, w), wrap(y0 + 1, h)), d = texel(t, wrap(x0 + 1, w), wrap(y0 + 1, h));
    auto mix = [&](float p, float q, float r, float s) {
        return (p * (1 - ax) + q * ax) * (1 - ay) + (r * (1 - ax) + s * ax) * ay;
    };
    return {mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g), mix(a.b, b.b, c.b, d.b), mix(a.a, b.a, c.a, d.a)};
}

inline float saturate(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// The two pixel programs.
Float4 quadPs(const ID3D11Texture2D &t, float u, float v) { return sample(t, u, v); }

Float4 yuvPs(const ID3D11Texture2D &t, float u, float v)
{
    const Float4 c = sample(t, u * 0.5f, v);
    const float cb = c.b - 0.5f;
    const float y = 1.164f * (c.g - 0.0625f);
    const float cr = c.r - 0.5f;
    return {saturate(y + 1.793f * cr), saturate(y - (0.213f * cb + 0.533f * cr)), saturate(y + 2.112f * cb), 1.f};
}

inline uint8_t toByte(float v) { return uint8_t(std::lround(saturate(v) * 255.f)); }

}  // namespace

// --------------------------------------------------------------- device

HRESULT ID3D11Device::CreateBuffer(const D3D11_BUFFER_DESC *desc, const D3D11_SUBRESOURCE_DATA *init,
                                   ID3D11Buffer **out)
{
    if (!desc || desc->ByteWidth == 0 || desc->ByteWidth > (1u << 26))
        return E_INVALIDARG;
    auto *b = new ID3D11Buffer;
    b->desc = *desc;
    b->data.assign(desc->ByteWidth, 0);
    if (init && init->pSysMem)
        std::memcpy(b->data.data(), init->pSysMem, desc->ByteWidth);
    return make(out, b);
}

HRESULT ID3D11Device::CreateTexture2D(const D3D11_TEXTURE2D_DESC *desc, const D3D11_SUBRESOURCE_DATA *init,
                                      ID3D11Texture2D **out)
{
    if (!desc || !knownTextureFormat(desc->Format) || desc->Width == 0 || desc->Height == 0 ||
        desc->Width > 16384 || desc->Height > 16384)
        return E_INVALIDARG;
    auto *t = new ID3D11Texture2D;
    t->desc = *desc;
    t->texels.assign(size_t(desc->Width) * desc->Height * 4, 0);
    if (init && init->pSysMem) {
        const size_t row = size_t(desc->Width) * 4;
        for (UINT y = 0; y < desc->Height; ++y)
            std::memcpy(t->texels.data() + y * row, static_cast<const uint8_t *>(init->pSysMem) + y * init->SysMemPitch,
                        row);
    }
    return make(out, t);
}

HRESULT ID3D11Device::CreateShaderResourceView(ID3D11Resource *resource, const void *, ID3D11ShaderResourceView **out)
{
    auto *t = dynamic_cast<ID3D11Texture2D *>(resource);
    if (!t)
        return E_INVALIDARG;
    auto *v = new ID3D11ShaderResourceView;
    t->AddRef();
    *v->texture.ReleaseAndGetAddressOf() = t;
    return make(out, v);
}

HRESULT ID3D11Device::CreateRenderTargetView(ID3D11Resource *resource, const void *, ID3D11RenderTargetView **out)
{
    auto *t = dynamic_cast<ID3D11Texture2D *>(resource);
    if (!t)
        return E_INVALIDARG;
    auto *v = new ID3D11RenderTargetView;
    t->AddRef();
    *v->texture.ReleaseAndGetAddressOf() = t;
    return make(out, v);
}

HRESULT ID3D11Device::CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC *elements, UINT count, const void *code,
                                        size_t length, ID3D11InputLayout **out)
{
    if (!elements || count == 0 || programOf(code, length) != kQuadVs)
        return E_INVALIDARG;
    auto *l = new ID3D11InputLayout;
    l->elements.assign(elements, elements + count);
    return make(out, l);
}

HRESULT ID3D11Device::CreateVertexShader(const void *code, size_t length, ID3D11ClassLinkage *,
                                         ID3D11VertexShader **out)
{
    if (programOf(code, length) != kQuadVs)
        return E_INVALIDARG;
    auto *s = new ID3D11VertexShader;
    s->program = kQuadVs;
    return make(out, s);
}

HRESULT ID3D11Device::CreatePixelShader(const void *code, size_t length, ID3D11ClassLinkage *,
                                        ID3D11PixelShader **out)
{
    const int p = programOf(code, length);
    if (p != kQuadPs && p != kYuvPs)
        return E_INVALIDARG;
    auto *s = new ID3D11PixelShader;
    s->program = p;
    return make(out, s);
}

HRESULT ID3D11Device::CreateSamplerState(const D3D11_SAMPLER_DESC *desc, ID3D11SamplerState **out)
{
    if (!desc)
        return E_INVALIDARG;
    auto *s = new ID3D11SamplerState;
    s->desc = *desc;
    return make(out, s);
}

HRESULT ID3D11Device::CreateBlendState(const D3D11_BLEND_DESC *desc, ID3D11BlendState **out)
{
    if (!desc)
        return E_INVALIDARG;
    auto *s = new ID3D11BlendState;
    s->desc = *desc;
    return make(out, s);
}

HRESULT ID3D11Device::CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC *desc, ID3D11DepthStencilState **out)
{
    if (!desc)
        return E_INVALIDARG;
    auto *s = new ID3D11DepthStencilState;
    s->desc = *desc;
    return make(out, s);
}

// -------------------------------------------------------------- context

namespace {
template <typename T>
void keep(ComPtr<T> &slot, T *object)
{
    if (object)
        object->AddRef();
    *slot.ReleaseAndGetAddressOf() = object;
}
}  // namespace

void ID3D11DeviceContext::ClearRenderTargetView(ID3D11RenderTargetView *view, const FLOAT colour[4])
{
    if (!view || !view->texture)
        return;
    ID3D11Texture2D &t = *view->texture.Get();
    const uint8_t rgba[4] = {toByte(colour[0]), toByte(colour[1]), toByte(colour[2]), toByte(colour[3])};
    for (size_t i = 0; i + 4 <= t.texels.size(); i += 4)
        std::memcpy(&t.texels[i], rgba, 4);
}

void ID3D11DeviceContext::UpdateSubresource(ID3D11Resource *resource, UINT, const void *, const void *data,
                                            UINT rowPitch, UINT)
{
    if (!resource || !data)
        return;
    if (auto *b = dynamic_cast<ID3D11Buffer *>(resource)) {
        std::memcpy(b->data.data(), data, b->data.size());
    } else if (auto *t = dynamic_cast<ID3D11Texture2D *>(resource)) {
        const size_t row = size_t(t->desc.Width) * 4;
        for (UINT y = 0; y < t->desc.Height; ++y)
            std::memcpy(t->texels.data() + y * row, static_cast<const uint8_t *>(data) + size_t(y) * rowPitch, row);
    }
}

void ID3D11DeviceContext::IASetInputLayout(ID3D11InputLayout *layout) { keep(m_layout, layout); }

void ID3D11DeviceContext::IASetVertexBuffers(UINT slot, UINT count, ID3D11Buffer *const *buffers, const UINT *strides,
                                             const UINT *offsets)
{
    if (slot != 0 || count < 1 || !buffers)
        return;
    keep(m_vertices, buffers[0]);
    m_stride = strides ? strides[0] : 0;
    m_offset = offsets ? offsets[0] : 0;
}

void ID3D11DeviceContext::IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) { m_topology = topology; }

void ID3D11DeviceContext::VSSetConstantBuffers(UINT slot, UINT count, ID3D11Buffer *const *buffers)
{
    if (slot == 0 && count >= 1 && buffers)
        keep(m_constants, buffers[0]);
}

void ID3D11DeviceContext::VSSetShader(ID3D11VertexShader *shader, void *const *, UINT) { keep(m_vs, shader); }
void ID3D11DeviceContext::PSSetShader(ID3D11PixelShader *shader, void *const *, UINT) { keep(m_ps, shader); }

void ID3D11DeviceContext::PSSetSamplers(UINT slot, UINT count, ID3D11SamplerState *const *samplers)
{
    if (slot == 0 && count >= 1 && samplers)
        keep(m_sampler, samplers[0]);
}

void ID3D11DeviceContext::PSSetShaderResources(UINT slot, UINT count, ID3D11ShaderResourceView *const *views)
{
    if (slot == 0 && count >= 1 && views)
        keep(m_view, views[0]);
}

void ID3D11DeviceContext::OMSetBlendState(ID3D11BlendState *state, const FLOAT *, UINT) { keep(m_blend, state); }
void ID3D11DeviceContext::OMSetDepthStencilState(ID3D11DepthStencilState *, UINT) {}

void ID3D11DeviceContext::OMSetRenderTargets(UINT count, ID3D11RenderTargetView *const *views, void *)
{
    keep(m_target, count >= 1 && views ? views[0] : nullptr);
}

void ID3D11DeviceContext::RSSetViewports(UINT count, const D3D11_VIEWPORT *viewports)
{
    if (count >= 1 && viewports)
        m_viewport = viewports[0];
}

void ID3D11DeviceContext::ClearState()
{
    m_layout.Reset();
    m_vertices.Reset();
    m_constants.Reset();
    m_vs.Reset();
    m_ps.Reset();
    m_sampler.Reset();
    m_view.Reset();
    m_blend.Reset();
    m_target.Reset();
    m_topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    m_viewport = D3D11_VIEWPORT{};
}

void ID3D11DeviceContext::Draw(UINT vertexCount, UINT startVertex)
{
    if (!m_target || !m_vertices || !m_constants || !m_vs || !m_ps || !m_layout || !m_view || !m_view->texture ||
        m_topology != D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST || m_stride < 20)
        return;
    ID3D11Texture2D &target = *m_target->texture.Get();
    const ID3D11Texture2D &tex = *m_view->texture.Get();
    const int tw = int(target.desc.Width), th = int(target.desc.Height);
    // The vertex program: the position as a row vector times the matrix that
    // the buffer holds in column order.
    const float *c = reinterpret_cast<const float *>(m_constants->data.data());
    if (m_constants->data.size() < 64)
        return;
    const bool blend = m_blend && m_blend->desc.RenderTarget[0].BlendEnable;
    const bool yuv = m_ps->program == kYuvPs;
    struct V {
        float x, y, u, v;
    };
    const size_t need = size_t(m_offset) + size_t(startVertex + vertexCount) * m_stride;
    if (need > m_vertices->data.size())
        return;
    for (UINT tri = 0; tri + 3 <= vertexCount; tri += 3) {
        V v[3];
        for (int k = 0; k < 3; ++k) {
            float in[5];
            std::memcpy(in, m_vertices->data.data() + m_offset + size_t(startVertex + tri + k) * m_stride, 20);
            const float p[4] = {in[0], in[1], in[2], 1.f};
            float o[4];
            for (int j = 0; j < 4; ++j)
                o[j] = p[0] * c[j * 4 + 0] + p[1] * c[j * 4 + 1] + p[2] * c[j * 4 + 2] + p[3] * c[j * 4 + 3];
            const float w = o[3] != 0 ? o[3] : 1.f;
            v[k].x = m_viewport.TopLeftX + (o[0] / w + 1.f) * 0.5f * m_viewport.Width;
            v[k].y = m_viewport.TopLeftY + (1.f - o[1] / w) * 0.5f * m_viewport.Height;
            v[k].u = in[3];
            v[k].v = in[4];
        }
        // Clockwise on the screen is the front; back faces are culled.
        const float area = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[1].y - v[0].y) * (v[2].x - v[0].x);
        if (area <= 0)
            continue;
        auto edge = [](const V &a, const V &b, float px, float py) {
            return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
        };
        // Pixels on a shared edge belong to one triangle: the top-left rule.
        auto topLeft = [](const V &a, const V &b) { return (a.y == b.y && b.x > a.x) || b.y < a.y; };
        const bool tl[3] = {topLeft(v[0], v[1]), topLeft(v[1], v[2]), topLeft(v[2], v[0])};
        const int minX = std::max(0, int(std::floor(std::min({v[0].x, v[1].x, v[2].x}))));
        const int maxX = std::min(tw - 1, int(std::ceil(std::max({v[0].x, v[1].x, v[2].x}))));
        const int minY = std::max(0, int(std::floor(std::min({v[0].y, v[1].y, v[2].y}))));
        const int maxY = std::min(th - 1, int(std::ceil(std::max({v[0].y, v[1].y, v[2].y}))));
        for (int py = minY; py <= maxY; ++py) {
            const float sy = py + 0.5f;
            uint8_t *row = target.texels.data() + size_t(py) * size_t(tw) * 4;
            for (int px = minX; px <= maxX; ++px) {
                const float sx = px + 0.5f;
                const float e0 = edge(v[1], v[2], sx, sy), e1 = edge(v[2], v[0], sx, sy), e2 = edge(v[0], v[1], sx, sy);
                if (e0 < 0 || e1 < 0 || e2 < 0)
                    continue;
                if ((e2 == 0 && !tl[0]) || (e0 == 0 && !tl[1]) || (e1 == 0 && !tl[2]))
                    continue;
                const float b0 = e0 / area, b1 = e1 / area, b2 = e2 / area;
                const float u = b0 * v[0].u + b1 * v[1].u + b2 * v[2].u;
                const float vv = b0 * v[0].v + b1 * v[1].v + b2 * v[2].v;
                const Float4 s = yuv ? yuvPs(tex, u, vv) : quadPs(tex, u, vv);
                uint8_t *d = row + size_t(px) * 4;  // R8G8B8A8 target
                if (blend) {
                    const float a = s.a;
                    d[0] = toByte(s.r * a + d[0] / 255.f * (1 - a));
                    d[1] = toByte(s.g * a + d[1] / 255.f * (1 - a));
                    d[2] = toByte(s.b * a + d[2] / 255.f * (1 - a));
                    d[3] = toByte(s.a);
                } else {
                    d[0] = toByte(s.r);
                    d[1] = toByte(s.g);
                    d[2] = toByte(s.b);
                    d[3] = toByte(s.a);
                }
            }
        }
    }
}

// ----------------------------------------------------------- swap chain

HRESULT IDXGISwapChain::Present(UINT, UINT)
{
    if (!buffer || !desc.OutputWindow)
        return E_FAIL;
    const ID3D11Texture2D &t = *buffer.Get();
    const QImage picture(t.texels.data(), int(t.desc.Width), int(t.desc.Height), int(t.desc.Width) * 4,
                         QImage::Format_RGBX8888);  // the window shows no alpha
    desc.OutputWindow->present(picture, int(t.desc.Width), int(t.desc.Height));
    return S_OK;
}

HRESULT IDXGISwapChain::ResizeBuffers(UINT, UINT width, UINT height, DXGI_FORMAT, UINT)
{
    // Size 0 takes the window's client size.
    if (width == 0 || height == 0) {
        RECT rc{};
        GetClientRect(desc.OutputWindow, &rc);
        width = UINT(std::max(0, rc.right - rc.left));
        height = UINT(std::max(0, rc.bottom - rc.top));
    }
    if (width == 0 || height == 0)
        return E_INVALIDARG;
    D3D11_TEXTURE2D_DESC td{};
    td.Width = width;
    td.Height = height;
    td.MipLevels = td.ArraySize = 1;
    td.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    td.SampleDesc = {1, 0};
    td.BindFlags = D3D11_BIND_RENDER_TARGET;
    auto *t = new ID3D11Texture2D;
    t->desc = td;
    t->texels.assign(size_t(width) * height * 4, 0);
    *buffer.ReleaseAndGetAddressOf() = t;
    desc.BufferDesc.Width = width;
    desc.BufferDesc.Height = height;
    return S_OK;
}

HRESULT IDXGISwapChain::GetBuffer(UINT index, ID3D11Texture2D **out)
{
    if (index != 0 || !out || !buffer)
        return E_INVALIDARG;
    buffer->AddRef();
    *out = buffer.Get();
    return S_OK;
}

HRESULT D3D11CreateDeviceAndSwapChain(IDXGIAdapter *, D3D_DRIVER_TYPE driverType, void *, UINT,
                                      const D3D_FEATURE_LEVEL *, UINT, UINT, const DXGI_SWAP_CHAIN_DESC *desc,
                                      IDXGISwapChain **swapChain, ID3D11Device **device, D3D_FEATURE_LEVEL *level,
                                      ID3D11DeviceContext **context)
{
    if (driverType != D3D_DRIVER_TYPE_WARP && driverType != D3D_DRIVER_TYPE_REFERENCE)
        return DXGI_ERROR_UNSUPPORTED;
    if (!desc || !desc->OutputWindow)
        return E_INVALIDARG;
    auto *chain = new IDXGISwapChain;
    chain->desc = *desc;
    // A window without a client area gets its buffer at the first resize.
    if (desc->BufferDesc.Width && desc->BufferDesc.Height)
        chain->ResizeBuffers(1, desc->BufferDesc.Width, desc->BufferDesc.Height, desc->BufferDesc.Format, 0);
    make(swapChain, chain);
    make(device, new ID3D11Device);
    make(context, new ID3D11DeviceContext);
    if (level)
        *level = D3D_FEATURE_LEVEL_11_0;
    return S_OK;
}

HRESULT D3DCompile(const void *source, size_t length, const char *, const void *, void *, const char *entry,
                   const char *target, UINT, UINT, ID3DBlob **code, ID3DBlob **errors)
{
    const std::string text(static_cast<const char *>(source), source ? length : 0);
    const std::string e = entry ? entry : "", t = target ? target : "";
    int program = kNone;
    if (text == kQuadShaderSource && e == "vs_main" && t == "vs_4_0")
        program = kQuadVs;
    else if (text == kQuadShaderSource && e == "ps_main" && t == "ps_4_0")
        program = kQuadPs;
    else if (text == kYuvShaderSource && e == "ps_main" && t == "ps_4_0")
        program = kYuvPs;
    if (program == kNone) {
        if (errors) {
            const std::string msg = "error X3000: unknown shader source or entry point " + e + " (" + t + ")";
            *errors = new ID3DBlob(std::vector<uint8_t>(msg.begin(), msg.end()));
        }
        return E_FAIL;
    }
    const uint32_t words[2] = {kMagic, uint32_t(program)};
    if (code)
        *code = new ID3DBlob(std::vector<uint8_t>(reinterpret_cast<const uint8_t *>(words),
                                                  reinterpret_cast<const uint8_t *>(words) + 8));
    return S_OK;
}

}  // namespace d3d11
}  // namespace platform
