// The Direct3D 11 calls of the Direct3D renderer over a software device:
// devices are made with the WARP driver only (a hardware device is refused),
// and draw textured triangle lists into a picture that the swap chain
// presents into its window. D3DCompile knows the renderer's two shader
// sources, kept here, and refuses any other text.
#pragma once

#include "platform/NativeWindow.h"
#include "platform/WinTypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {
namespace d3d11 {

using UINT = unsigned;
using FLOAT = float;

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = int32_t(0x80004005);
constexpr HRESULT E_INVALIDARG = int32_t(0x80070057);
constexpr HRESULT DXGI_ERROR_UNSUPPORTED = int32_t(0x887A0004);
constexpr HRESULT DXGI_ERROR_DEVICE_REMOVED = int32_t(0x887A0005);
inline bool FAILED(HRESULT hr) { return hr < 0; }
inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }

constexpr UINT D3DCOMPILE_DEBUG = 0x1;
constexpr UINT D3DCOMPILE_ENABLE_STRICTNESS = 0x800;
constexpr UINT D3D11_SDK_VERSION = 7;

enum D3D_DRIVER_TYPE { D3D_DRIVER_TYPE_UNKNOWN, D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_REFERENCE,
                       D3D_DRIVER_TYPE_NULL, D3D_DRIVER_TYPE_SOFTWARE, D3D_DRIVER_TYPE_WARP };
enum D3D_FEATURE_LEVEL { D3D_FEATURE_LEVEL_10_0 = 0xa000, D3D_FEATURE_LEVEL_11_0 = 0xb000 };
enum DXGI_FORMAT { DXGI_FORMAT_UNKNOWN = 0, DXGI_FORMAT_R32G32B32_FLOAT = 6, DXGI_FORMAT_R32G32_FLOAT = 16,
                   DXGI_FORMAT_R8G8B8A8_UNORM = 28, DXGI_FORMAT_B8G8R8A8_UNORM = 87,
                   DXGI_FORMAT_B8G8R8X8_UNORM = 88 };
enum D3D11_USAGE { D3D11_USAGE_DEFAULT = 0 };
enum D3D11_BIND_FLAG { D3D11_BIND_VERTEX_BUFFER = 0x1, D3D11_BIND_CONSTANT_BUFFER = 0x4,
                       D3D11_BIND_SHADER_RESOURCE = 0x8, D3D11_BIND_RENDER_TARGET = 0x20 };
enum D3D11_PRIMITIVE_TOPOLOGY { D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED = 0, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST = 4 };
enum D3D11_INPUT_CLASSIFICATION { D3D11_INPUT_PER_VERTEX_DATA = 0 };
enum D3D11_FILTER { D3D11_FILTER_MIN_MAG_MIP_LINEAR = 0x15 };
enum D3D11_TEXTURE_ADDRESS_MODE { D3D11_TEXTURE_ADDRESS_WRAP = 1 };
enum D3D11_COMPARISON_FUNC { D3D11_COMPARISON_NEVER = 1, D3D11_COMPARISON_LESS = 2, D3D11_COMPARISON_ALWAYS = 8 };
enum D3D11_BLEND { D3D11_BLEND_ZERO = 1, D3D11_BLEND_ONE = 2, D3D11_BLEND_SRC_ALPHA = 5,
                   D3D11_BLEND_INV_SRC_ALPHA = 6 };
enum D3D11_BLEND_OP { D3D11_BLEND_OP_ADD = 1 };
enum D3D11_COLOR_WRITE_ENABLE { D3D11_COLOR_WRITE_ENABLE_ALL = 0xF };
enum D3D11_DEPTH_WRITE_MASK { D3D11_DEPTH_WRITE_MASK_ALL = 1 };
enum D3D11_STENCIL_OP { D3D11_STENCIL_OP_KEEP = 1, D3D11_STENCIL_OP_INCR = 7, D3D11_STENCIL_OP_DECR = 8 };
enum DXGI_SWAP_EFFECT { DXGI_SWAP_EFFECT_DISCARD = 0 };
constexpr UINT DXGI_USAGE_RENDER_TARGET_OUTPUT = 0x20;

struct DXGI_RATIONAL { UINT Numerator, Denominator; };
struct DXGI_MODE_DESC { UINT Width, Height; DXGI_RATIONAL RefreshRate; DXGI_FORMAT Format; UINT ScanlineOrdering, Scaling; };
struct DXGI_SAMPLE_DESC { UINT Count, Quality; };
struct DXGI_SWAP_CHAIN_DESC {
    DXGI_MODE_DESC BufferDesc; DXGI_SAMPLE_DESC SampleDesc; UINT BufferUsage; UINT BufferCount;
    HWND OutputWindow; int Windowed; DXGI_SWAP_EFFECT SwapEffect; UINT Flags;
};
struct D3D11_BUFFER_DESC { UINT ByteWidth; D3D11_USAGE Usage; UINT BindFlags, CPUAccessFlags, MiscFlags, StructureByteStride; };
struct D3D11_SUBRESOURCE_DATA { const void *pSysMem; UINT SysMemPitch, SysMemSlicePitch; };
struct D3D11_TEXTURE2D_DESC {
    UINT Width, Height, MipLevels, ArraySize; DXGI_FORMAT Format; DXGI_SAMPLE_DESC SampleDesc;
    D3D11_USAGE Usage; UINT BindFlags, CPUAccessFlags, MiscFlags;
};
struct D3D11_INPUT_ELEMENT_DESC {
    const char *SemanticName; UINT SemanticIndex; DXGI_FORMAT Format; UINT InputSlot, AlignedByteOffset;
    D3D11_INPUT_CLASSIFICATION InputSlotClass; UINT InstanceDataStepRate;
};
struct D3D11_SAMPLER_DESC {
    D3D11_FILTER Filter; D3D11_TEXTURE_ADDRESS_MODE AddressU, AddressV, AddressW; FLOAT MipLODBias;
    UINT MaxAnisotropy; D3D11_COMPARISON_FUNC ComparisonFunc; FLOAT BorderColor[4]; FLOAT MinLOD, MaxLOD;
};
struct D3D11_RENDER_TARGET_BLEND_DESC {
    int BlendEnable; D3D11_BLEND SrcBlend, DestBlend; D3D11_BLEND_OP BlendOp;
    D3D11_BLEND SrcBlendAlpha, DestBlendAlpha; D3D11_BLEND_OP BlendOpAlpha; uint8_t RenderTargetWriteMask;
};
struct D3D11_BLEND_DESC { int AlphaToCoverageEnable, IndependentBlendEnable; D3D11_RENDER_TARGET_BLEND_DESC RenderTarget[8]; };
struct D3D11_DEPTH_STENCILOP_DESC { D3D11_STENCIL_OP StencilFailOp, StencilDepthFailOp, StencilPassOp; D3D11_COMPARISON_FUNC StencilFunc; };
struct D3D11_DEPTH_STENCIL_DESC {
    int DepthEnable; D3D11_DEPTH_WRITE_MASK DepthWriteMask; D3D11_COMPARISON_FUNC DepthFunc; int StencilEnable;
    uint8_t StencilReadMask, StencilWriteMask; D3D11_DEPTH_STENCILOP_DESC FrontFace, BackFace;
};
struct D3D11_VIEWPORT { FLOAT TopLeftX, TopLeftY, Width, Height, MinDepth, MaxDepth; };

// Reference counted like COM objects: made with a count of 1.
class IUnknown {
public:
    unsigned long AddRef() { return ++m_refs; }
    unsigned long Release()
    {
        const unsigned long left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    virtual ~IUnknown() = default;

private:
    std::atomic<unsigned long> m_refs{1};
};

// Owning pointer that releases its object when reset or destroyed.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr &o) : m_p(o.m_p) { if (m_p) m_p->AddRef(); }
    ComPtr &operator=(const ComPtr &o)
    {
        if (o.m_p)
            o.m_p->AddRef();
        Reset();
        m_p = o.m_p;
        return *this;
    }
    ~ComPtr() { Reset(); }
    void Reset()
    {
        if (m_p)
            m_p->Release();
        m_p = nullptr;
    }
    T *Get() const { return m_p; }
    T *operator->() const { return m_p; }
    T **ReleaseAndGetAddressOf()
    {
        Reset();
        return &m_p;
    }
    T *const *GetAddressOf() const { return &m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T *m_p = nullptr;
};

class ID3DBlob : public IUnknown {
public:
    explicit ID3DBlob(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    const void *GetBufferPointer() const { return m_bytes.data(); }
    size_t GetBufferSize() const { return m_bytes.size(); }

private:
    std::vector<uint8_t> m_bytes;
};

class ID3D11Resource : public IUnknown {};

class ID3D11Buffer : public ID3D11Resource {
public:
    D3D11_BUFFER_DESC desc{};
    std::vector<uint8_t> data;
};

class ID3D11Texture2D : public ID3D11Resource {
public:
    D3D11_TEXTURE2D_DESC desc{};
    std::vector<uint8_t> texels;  // Width x Height x 4 bytes, rows without gaps
};

class ID3D11ShaderResourceView : public IUnknown {
public:
    ComPtr<ID3D11Texture2D> texture;
};

class ID3D11RenderTargetView : public IUnknown {
public:
    ComPtr<ID3D11Texture2D> texture;
};

class ID3D11InputLayout : public IUnknown {
public:
    std::vector<D3D11_INPUT_ELEMENT_DESC> elements;
};

// Shaders are the known programs, by number.
class ID3D11VertexShader : public IUnknown {
public:
    int program = 0;
};

class ID3D11PixelShader : public IUnknown {
public:
    int program = 0;
};

class ID3D11SamplerState : public IUnknown {
public:
    D3D11_SAMPLER_DESC desc{};
};

class ID3D11BlendState : public IUnknown {
public:
    D3D11_BLEND_DESC desc{};
};

class ID3D11DepthStencilState : public IUnknown {
public:
    D3D11_DEPTH_STENCIL_DESC desc{};
};

class ID3D11ClassLinkage;

class ID3D11Device : public IUnknown {
public:
    HRESULT CreateBuffer(const D3D11_BUFFER_DESC *desc, const D3D11_SUBRESOURCE_DATA *init, ID3D11Buffer **out);
    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC *desc, const D3D11_SUBRESOURCE_DATA *init,
                            ID3D11Texture2D **out);
    HRESULT CreateShaderResourceView(ID3D11Resource *resource, const void *desc, ID3D11ShaderResourceView **out);
    HRESULT CreateRenderTargetView(ID3D11Resource *resource, const void *desc, ID3D11RenderTargetView **out);
    HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC *elements, UINT count, const void *code, size_t length,
                              ID3D11InputLayout **out);
    HRESULT CreateVertexShader(const void *code, size_t length, ID3D11ClassLinkage *, ID3D11VertexShader **out);
    HRESULT CreatePixelShader(const void *code, size_t length, ID3D11ClassLinkage *, ID3D11PixelShader **out);
    HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC *desc, ID3D11SamplerState **out);
    HRESULT CreateBlendState(const D3D11_BLEND_DESC *desc, ID3D11BlendState **out);
    HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC *desc, ID3D11DepthStencilState **out);
    HRESULT GetDeviceRemovedReason() { return S_OK; }
};

class ID3D11DeviceContext : public IUnknown {
public:
    void ClearRenderTargetView(ID3D11RenderTargetView *view, const FLOAT colour[4]);
    void UpdateSubresource(ID3D11Resource *resource, UINT subresource, const void *box, const void *data,
                           UINT rowPitch, UINT depthPitch);
    void IASetInputLayout(ID3D11InputLayout *layout);
    void IASetVertexBuffers(UINT slot, UINT count, ID3D11Buffer *const *buffers, const UINT *strides,
                            const UINT *offsets);
    void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology);
    void VSSetConstantBuffers(UINT slot, UINT count, ID3D11Buffer *const *buffers);
    void VSSetShader(ID3D11VertexShader *shader, void *const *, UINT);
    void PSSetShader(ID3D11PixelShader *shader, void *const *, UINT);
    void PSSetSamplers(UINT slot, UINT count, ID3D11SamplerState *const *samplers);
    void PSSetShaderResources(UINT slot, UINT count, ID3D11ShaderResourceView *const *views);
    void OMSetBlendState(ID3D11BlendState *state, const FLOAT factor[4], UINT sampleMask);
    void OMSetDepthStencilState(ID3D11DepthStencilState *state, UINT stencilRef);
    void OMSetRenderTargets(UINT count, ID3D11RenderTargetView *const *views, void *depthStencil);
    void RSSetViewports(UINT count, const D3D11_VIEWPORT *viewports);
    void ClearState();
    void Draw(UINT vertexCount, UINT startVertex);

private:
    ComPtr<ID3D11InputLayout> m_layout;
    ComPtr<ID3D11Buffer> m_vertices, m_constants;
    UINT m_stride = 0, m_offset = 0;
    D3D11_PRIMITIVE_TOPOLOGY m_topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    ComPtr<ID3D11VertexShader> m_vs;
    ComPtr<ID3D11PixelShader> m_ps;
    ComPtr<ID3D11SamplerState> m_sampler;
    ComPtr<ID3D11ShaderResourceView> m_view;
    ComPtr<ID3D11BlendState> m_blend;
    ComPtr<ID3D11RenderTargetView> m_target;
    D3D11_VIEWPORT m_viewport{};
};

class IDXGISwapChain : public IUnknown {
public:
    HRESULT Present(UINT syncInterval, UINT flags);
    HRESULT ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format, UINT flags);
    HRESULT GetBuffer(UINT index, ID3D11Texture2D **out);

    DXGI_SWAP_CHAIN_DESC desc{};
    ComPtr<ID3D11Texture2D> buffer;
};

class IDXGIAdapter;

// Only the WARP driver makes a device here; the hardware driver is refused.
HRESULT D3D11CreateDeviceAndSwapChain(IDXGIAdapter *adapter, D3D_DRIVER_TYPE driverType, void *software, UINT flags,
                                      const D3D_FEATURE_LEVEL *levels, UINT levelCount, UINT sdkVersion,
                                      const DXGI_SWAP_CHAIN_DESC *desc, IDXGISwapChain **swapChain,
                                      ID3D11Device **device, D3D_FEATURE_LEVEL *level,
                                      ID3D11DeviceContext **context);

// The two shader sources the compiler knows.
extern const char kQuadShaderSource[];  // vs_main and ps_main of textured quads
extern const char kYuvShaderSource[];   // ps_main converting packed 4:2:2 to RGB

HRESULT D3DCompile(const void *source, size_t length, const char *name, const void *macros, void *include,
                   const char *entry, const char *target, UINT flags1, UINT flags2, ID3DBlob **code,
                   ID3DBlob **errors);

}  // namespace d3d11
}  // namespace platform
