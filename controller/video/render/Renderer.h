#pragma once
// What the viewers hand a renderer: an ordered list of layers, each a picture
// in memory and a rectangle of the window, and the renderer interface.

#include <cstdint>
#include <vector>

#include "platform/NativeWindow.h"

namespace g {

using platform::HWND;

enum PixelFormat : int32_t {
    Rgba8 = 1,  // R, G, B, A
    Rgb8 = 2,   // R, G, B
    Bgra8 = 3,  // B, G, R, A
    Bgrx8 = 4,  // B, G, R, unused
    Uyvy8 = 5,  // Cb, Y0, Cr, Y1 per pixel pair
};

struct LayerImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = Bgra8;
    const void *pixels = nullptr;  // top row first, rows without gaps
    uint8_t pixelsChanged = 0;     // the renderer uploads on its next render and clears it
};

// Owned by the caller, at a fixed address for the life of the renderer.
struct Layer {
    uint8_t geometryChanged = 0;
    uint8_t visible = 0;
    float x = 0, y = 0, w = 0, h = 0;  // client pixels, origin top-left
    LayerImage image;
};

using LayerList = std::vector<Layer *>;

class Renderer {
public:
    virtual ~Renderer() = default;
    virtual void setupLayers(const LayerList &layers) = 0;
    virtual void drawItems(const std::vector<Layer> &items) = 0;
    // Draws the visible layers in order and presents; the presentation
    // result.
    virtual long render() = 0;
    virtual void resize() = 0;
    virtual void clear() = 0;
    virtual bool isAccelerated() = 0;
};

// Bytes per pixel of a format; 0 for an unknown code. A Uyvy8 pixel pair
// takes 4 bytes.
int bytesPerPixel(int32_t format);

// The left-handed off-centre orthographic projection of a client area of
// width x height (origin top-left, y down), rows of the row-vector matrix.
void orthoProjection(float width, float height, float zNear, float zFar, float out[16]);

}  // namespace g
