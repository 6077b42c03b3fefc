#include "RendererFactory.h"
#include "RendererChoice.h"

#include "DXRenderer.h"
#include "NativeRenderer.h"
#include "OGLRenderer.h"

#include <memory>

int g_renderer = 0;

namespace g {

RendererFactory &RendererFactory::instance()
{
    static RendererFactory factory;
    return factory;
}

void RendererFactory::resetProbe()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_available.clear();
    m_bProbed = false;
}

void RendererFactory::probe()
{
    HWND window = platform::CreateStaticWindow();
    {
        std::unique_ptr<Renderer> gl(new OGLRenderer(window));
        m_available[OpenGLRenderer] = gl->isAccelerated();
    }
    {
        std::unique_ptr<Renderer> dx(new DXRenderer(window));
        m_available[DirectXRenderer] = dx->isAccelerated();
    }
    platform::DestroyWindow(window);
    ++m_iProbes;
}

Renderer *RendererFactory::create(HWND window, int kind, int preferred)
{
    if (kind == DirectXRenderer)
        return new DXRenderer(window);
    if (kind == OpenGLRenderer)
        return new OGLRenderer(window);
    if (kind != AutoRenderer)
        return new NativeRenderer(window);
    int chosen = GdiRenderer;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_bProbed) {
            probe();
            m_bProbed = true;
        }
        const auto it = m_available.find(preferred);
        if (preferred != 0 && it != m_available.end() && it->second) {
            chosen = preferred;
        } else {
            for (const auto &entry : m_available)
                if (entry.second) {
                    chosen = entry.first;
                    break;
                }
        }
    }
    return create(window, chosen, 0);
}

}  // namespace g
