// The renderers drawn into a window and read back from what it presented.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cmath>
#include <memory>
#include <vector>

#include "DXRenderer.h"
#include "NativeRenderer.h"
#include "OGLRenderer.h"
#include "RendererFactory.h"

#include "platform/D3D11.h"

using namespace g;

namespace {

// A picture of one colour in a four-byte format, bytes as given.
std::vector<uint8_t> solid(int w, int h, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    std::vector<uint8_t> p(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < p.size(); i += 4) {
        p[i] = b0;
        p[i + 1] = b1;
        p[i + 2] = b2;
        p[i + 3] = b3;
    }
    return p;
}

Layer layerOf(const std::vector<uint8_t> &pixels, int w, int h, int format, float x, float y, float lw, float lh)
{
    Layer l;
    l.visible = 1;
    l.geometryChanged = 1;
    l.x = x, l.y = y, l.w = lw, l.h = lh;
    l.image.width = w;
    l.image.height = h;
    l.image.format = format;
    l.image.pixels = pixels.data();
    l.image.pixelsChanged = 1;
    return l;
}

QRgb at(const QImage &img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

bool near(QRgb a, QRgb b, int tolerance = 2)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

template <typename R>
struct Rig {
    platform::NativeWindow window{64, 32};
    std::unique_ptr<Renderer> renderer{new R(&window)};
    QImage frame()
    {
        renderer->render();
        return window.presented();
    }
};

}  // namespace

template <typename R>
class BothRenderers : public ::testing::Test {};
using RendererTypes = ::testing::Types<NativeRenderer, DXRenderer>;
TYPED_TEST_SUITE(BothRenderers, RendererTypes);

TYPED_TEST(BothRenderers, OpaqueThenBlendedLayersInListOrder)
{
    Rig<TypeParam> r;
    // Red opaque video, then a premultiplied half-transparent blue over its
    // right half (GDI's rule) / straight alpha for Direct3D.
    const auto video = solid(4, 4, 0, 0, 255, 0);  // Bgrx8: the fourth byte is not read
    const bool premultiplied = std::is_same<TypeParam, NativeRenderer>::value;
    const auto overlay = solid(2, 2, premultiplied ? 128 : 255, 0, 0, 128);
    Layer a = layerOf(video, 4, 4, Bgrx8, 0, 0, 64, 32);
    Layer b = layerOf(overlay, 2, 2, Bgra8, 32, 0, 32, 32);
    r.renderer->setupLayers({&a, &b});
    const QImage img = r.frame();
    ASSERT_EQ(img.size(), QSize(64, 32));
    EXPECT_TRUE(near(at(img, 10, 10), qRgb(255, 0, 0))) << std::hex << at(img, 10, 10);
    EXPECT_TRUE(near(at(img, 50, 10), qRgb(127, 0, 128))) << std::hex << at(img, 50, 10);
    EXPECT_EQ(a.image.pixelsChanged, 0);
    EXPECT_EQ(b.image.pixelsChanged, 0);
}

TYPED_TEST(BothRenderers, InvisibleLayerKeepsItsFlagsUntilDrawn)
{
    Rig<TypeParam> r;
    const auto green = solid(2, 2, 0, 255, 0, 255);
    Layer a = layerOf(green, 2, 2, Bgrx8, 0, 0, 64, 32);
    a.visible = 0;
    r.renderer->setupLayers({&a});
    r.frame();
    EXPECT_EQ(a.image.pixelsChanged, 1);
    EXPECT_EQ(a.geometryChanged, 1);
    a.visible = 1;
    const QImage img = r.frame();
    EXPECT_EQ(a.image.pixelsChanged, 0);
    EXPECT_TRUE(near(at(img, 5, 5), qRgb(0, 255, 0)));
}

TYPED_TEST(BothRenderers, NewPixelsAreUploadedOnlyWhenFlagged)
{
    Rig<TypeParam> r;
    auto pixels = solid(2, 2, 0, 0, 255, 255);
    Layer a = layerOf(pixels, 2, 2, Bgrx8, 0, 0, 64, 32);
    r.renderer->setupLayers({&a});
    r.frame();
    pixels = solid(2, 2, 255, 0, 0, 255);  // same buffer, new contents, flag not set
    a.image.pixels = pixels.data();
    EXPECT_TRUE(near(at(r.frame(), 5, 5), qRgb(255, 0, 0)));
    a.image.pixelsChanged = 1;
    EXPECT_TRUE(near(at(r.frame(), 5, 5), qRgb(0, 0, 255)));
}

TEST(NativeRenderer, TruncatesRectanglesAndSkipsFormatsItCannotCopy)
{
    Rig<NativeRenderer> r;
    const auto white = solid(1, 1, 255, 255, 255, 255);
    const std::vector<uint8_t> rgb(3 * 8 * 8, 0x80);
    Layer a = layerOf(white, 1, 1, Bgrx8, 10.9f, 0, 5.9f, 32);
    Layer b = layerOf(rgb, 8, 8, Rgb8, 0, 0, 64, 32);
    Layer c = layerOf(rgb, 8, 8, Uyvy8, 0, 0, 64, 32);
    r.renderer->setupLayers({&a, &b, &c});
    const QImage img = r.frame();
    EXPECT_EQ(at(img, 9, 5), 0u);
    EXPECT_EQ(at(img, 10, 5), 0xFFFFFFu);
    EXPECT_EQ(at(img, 14, 5), 0xFFFFFFu);
    EXPECT_EQ(at(img, 15, 5), 0u);
    EXPECT_FALSE(r.renderer->isAccelerated());
}

TEST(NativeRenderer, BackBufferKeepsEarlierContent)
{
    Rig<NativeRenderer> r;
    const auto white = solid(1, 1, 255, 255, 255, 255);
    Layer a = layerOf(white, 1, 1, Bgrx8, 0, 0, 8, 8);
    r.renderer->setupLayers({&a});
    r.frame();
    a.x = 30;  // moved: the old place is not cleared
    EXPECT_EQ(at(r.frame(), 2, 2), 0xFFFFFFu);
    r.window.setClientSize(100, 50);
    r.renderer->resize();
    EXPECT_EQ(r.frame().size(), QSize(100, 50));
}

// BT.709 limited range as the YUV shader computes it.
QRgb yuvReference(int y, int cb, int cr)
{
    const double Y = 1.164 * (y / 255.0 - 0.0625), Cb = cb / 255.0 - 0.5, Cr = cr / 255.0 - 0.5;
    auto c = [](double v) { return int(std::lround(std::min(1.0, std::max(0.0, v)) * 255)); };
    return qRgb(c(Y + 1.793 * Cr), c(Y - (0.213 * Cb + 0.533 * Cr)), c(Y + 2.112 * Cb));
}

TEST(DXRenderer, UyvyShowsEvenRowsInBt709)
{
    Rig<DXRenderer> r;
    // 8 x 8 picture: even rows one colour, odd rows another.
    const int w = 8, h = 8;
    std::vector<uint8_t> uyvy(size_t(w) * h * 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; x += 2) {
            uint8_t *p = &uyvy[size_t(y * w + x) * 2];
            const bool even = y % 2 == 0;
            p[0] = even ? 100 : 128;  // Cb
            p[1] = even ? 180 : 16;   // Y0
            p[2] = even ? 150 : 128;  // Cr
            p[3] = even ? 180 : 16;   // Y1
        }
    Layer a = layerOf(uyvy, w, h, Uyvy8, 0, 0, 64, 32);
    r.renderer->setupLayers({&a});
    const QImage img = r.frame();
    EXPECT_TRUE(near(at(img, 30, 15), yuvReference(180, 100, 150)))
        << std::hex << at(img, 30, 15) << " " << yuvReference(180, 100, 150);
    EXPECT_TRUE(platform::d3d11::SUCCEEDED(HRESULT(r.renderer->render())));
}

TEST(DXRenderer, UnsupportedFormatGetsNoTextureAndIsRecorded)
{
    Rig<DXRenderer> r;
    const std::vector<uint8_t> rgb(3 * 4 * 4, 0xFF);
    Layer a = layerOf(rgb, 4, 4, Rgb8, 0, 0, 64, 32);
    r.renderer->setupLayers({&a});
    auto *dx = static_cast<DXRenderer *>(r.renderer.get());
    EXPECT_EQ(uint32_t(dx->lastResult()), uint32_t(platform::d3d11::E_INVALIDARG));
    const QImage img = r.frame();  // nothing drawn, the target cleared
    EXPECT_EQ(at(img, 5, 5), 0u);
    EXPECT_EQ(a.image.pixelsChanged, 1);
}

TEST(DXRenderer, WarpDeviceIsNotAcceleratedAndEmptyWindowWaitsForResize)
{
    platform::NativeWindow window(0, 0);
    DXRenderer dx(&window);
    EXPECT_TRUE(dx.hasDevice());
    EXPECT_FALSE(dx.isAccelerated());
    EXPECT_EQ(dx.render(), long(platform::d3d11::E_FAIL));  // no buffer to present yet
    EXPECT_EQ(window.presentCount(), 0u);
    window.setClientSize(16, 8);
    dx.resize();
    EXPECT_EQ(dx.render(), 0);
    EXPECT_EQ(window.presented().size(), QSize(16, 8));
    window.setClientSize(0, 8);
    dx.resize();  // an empty area changes nothing
    EXPECT_EQ(dx.render(), 0);
    EXPECT_EQ(window.presented().size(), QSize(16, 8));
}

TEST(D3DCompile, KnowsOnlyTheRenderersSources)
{
    using namespace platform::d3d11;
    ComPtr<ID3DBlob> code, errors;
    const char *other = "float4 ps_main() : SV_TARGET { return 1; }";
    EXPECT_TRUE(FAILED(D3DCompile(other, strlen(other), nullptr, nullptr, nullptr, "ps_main", "ps_4_0", 0, 0,
                                  code.ReleaseAndGetAddressOf(), errors.ReleaseAndGetAddressOf())));
    EXPECT_FALSE(code);
    ASSERT_TRUE(errors);
    EXPECT_FALSE(SUCCEEDED(D3DCompile(kYuvShaderSource, strlen(kYuvShaderSource), nullptr, nullptr, nullptr, "vs_main",
                                      "vs_4_0", 0, 0, code.ReleaseAndGetAddressOf(), nullptr)));
    EXPECT_TRUE(SUCCEEDED(D3DCompile(kQuadShaderSource, strlen(kQuadShaderSource), nullptr, nullptr, nullptr,
                                     "vs_main", "vs_4_0", 0, 0, code.ReleaseAndGetAddressOf(), nullptr)));
    EXPECT_TRUE(code);
}

TEST(Projection, MapsTheClientAreaToClipSpace)
{
    float m[16];
    orthoProjection(200, 100, 0.1f, 1.0f, m);
    auto apply = [&](float x, float y, float z, int j) { return x * m[j] + y * m[4 + j] + z * m[8 + j] + m[12 + j]; };
    EXPECT_FLOAT_EQ(apply(0, 0, 1, 0), -1);
    EXPECT_FLOAT_EQ(apply(0, 0, 1, 1), 1);
    EXPECT_FLOAT_EQ(apply(200, 100, 1, 0), 1);
    EXPECT_FLOAT_EQ(apply(200, 100, 1, 1), -1);
    EXPECT_FLOAT_EQ(apply(0, 0, 1, 2), 1);
}

TEST(RendererFactory, AutomaticChoiceWithoutHardwareFallsBackToGdiAndProbesOnce)
{
    RendererFactory &f = RendererFactory::instance();
    f.resetProbe();
    platform::NativeWindow window(8, 8);
    const int probesBefore = f.probeCount();
    for (int preferred : {1, 3, 0}) {
        std::unique_ptr<Renderer> r(f.create(&window, 0, preferred));
        EXPECT_NE(dynamic_cast<NativeRenderer *>(r.get()), nullptr) << preferred;
        EXPECT_EQ(dynamic_cast<OGLRenderer *>(r.get()), nullptr) << preferred;
    }
    EXPECT_EQ(f.probeCount(), probesBefore + 1);
    std::unique_ptr<Renderer> dx(f.create(&window, 1, 0)), gl(f.create(&window, 2, 0)), gdi(f.create(&window, 9, 0));
    EXPECT_NE(dynamic_cast<DXRenderer *>(dx.get()), nullptr);
    EXPECT_NE(dynamic_cast<OGLRenderer *>(gl.get()), nullptr);
    EXPECT_NE(dynamic_cast<NativeRenderer *>(gdi.get()), nullptr);
    EXPECT_EQ(dynamic_cast<OGLRenderer *>(gdi.get()), nullptr);
}

// Without an OpenGL display the renderer has no context: it reports no
// acceleration and its operations change nothing, the layers' flags
// included.
TEST(OGLRenderer, WithoutAContextNothingIsDrawnOrCleared)
{
    if (qEnvironmentVariableIsSet("DISPLAY"))
        GTEST_SKIP() << "an X display is set: the driver case is tested under Xvfb";
    platform::NativeWindow window(32, 16);
    OGLRenderer r(&window);
    EXPECT_FALSE(r.isAccelerated());
    EXPECT_EQ(r.majorVersion(), 0);
    std::vector<uint8_t> pixels(4 * 4 * 4, 0x80);
    Layer layer;
    layer.visible = 1;
    layer.geometryChanged = 1;
    layer.w = 32;
    layer.h = 16;
    layer.image.width = layer.image.height = 4;
    layer.image.format = Bgra8;
    layer.image.pixels = pixels.data();
    layer.image.pixelsChanged = 1;
    r.setupLayers({&layer});
    r.resize();
    EXPECT_EQ(r.render(), 0);
    r.clear();
    EXPECT_EQ(layer.image.pixelsChanged, 1);
    EXPECT_EQ(layer.geometryChanged, 1);
    EXPECT_EQ(window.presentCount(), 0u);
}
