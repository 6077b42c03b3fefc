#pragma once
// The renderer without a graphics device: composes the layers into a back
// buffer of the window's size with GDI and copies it into the window. It
// handles the four-byte formats; other layers are not drawn.

#include "Renderer.h"

#include "platform/Gdi.h"

#include <memory>

namespace g {

class NativeRenderer : public Renderer {
public:
    explicit NativeRenderer(HWND window);
    ~NativeRenderer() override;

    void setupLayers(const LayerList &layers) override;
    void drawItems(const std::vector<Layer> &) override {}
    long render() override;
    void resize() override;
    void clear() override {}
    bool isAccelerated() override { return false; }

private:
    struct LayerResources {
        Layer *layer = nullptr;
        platform::HBITMAP dib = nullptr;
        platform::HDC dc = nullptr;
        void *bits = nullptr;
        int width = 0, height = 0, format = 0;  // as the section was made
    };

    HWND m_window;
    platform::HDC m_windowDc = nullptr;
    platform::HDC m_backDc = nullptr;
    platform::HBITMAP m_backBitmap = nullptr;
    int m_backWidth = 0, m_backHeight = 0;
    std::vector<LayerResources> m_layers;
};

}  // namespace g
