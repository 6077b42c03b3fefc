#pragma once
// Chooses a renderer for a window: the kind asked for, or (kind 0) the
// preferred kind when available, else the first available GPU renderer,
// else GDI. Availability is probed once per process.

#include "Renderer.h"

#include <map>
#include <mutex>

namespace g {

enum RendererKind { AutoRenderer = 0, DirectXRenderer = 1, OpenGLRenderer = 2, GdiRenderer = 4 };

class RendererFactory {
public:
    static RendererFactory &instance();
    // Never null; owned by the caller.
    Renderer *create(HWND window, int kind, int preferred);

    bool probed() const { return m_bProbed; }
    int probeCount() const { return m_iProbes; }
    // Forgets the probe (tests only).
    void resetProbe();

private:
    void probe();

    std::mutex m_lock;
    std::map<int, bool> m_available;
    bool m_bProbed = false;
    int m_iProbes = 0;
};

}  // namespace g
