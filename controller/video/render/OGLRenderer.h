#pragma once
// The OpenGL renderer's place. Without a GL context of its own yet it draws
// like the GDI renderer and reports itself not accelerated, so the automatic
// choice never takes it.

#include "NativeRenderer.h"

namespace g {

class OGLRenderer : public NativeRenderer {
public:
    explicit OGLRenderer(HWND window) : NativeRenderer(window) {}
    bool isAccelerated() override { return false; }
};

}  // namespace g
