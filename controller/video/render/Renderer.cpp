#include "Renderer.h"

namespace g {

int bytesPerPixel(int32_t format)
{
    switch (format) {
    case Rgba8:
    case Bgra8:
    case Bgrx8: return 4;
    case Rgb8: return 3;
    case Uyvy8: return 2;
    default: return 0;
    }
}

void orthoProjection(float width, float height, float zNear, float zFar, float m[16])
{
    const float left = 0, right = width, bottom = height, top = 0;
    for (int i = 0; i < 16; ++i)
        m[i] = 0;
    m[0] = 2 / (right - left);
    m[5] = 2 / (top - bottom);
    m[10] = 1 / (zFar - zNear);
    m[12] = -(left + right) / (right - left);
    m[13] = -(top + bottom) / (top - bottom);
    m[14] = -zNear / (zFar - zNear);
    m[15] = 1;
}

}  // namespace g
