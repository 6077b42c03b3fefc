#pragma once
// Owner of one perspective calculator with the system's fixed set-up: the
// picture sizes last handed to it, the aiming of the view at a source point
// with a zoom in percent, and the mutex under which the calculator is used.

#include <memory>
#include <mutex>

#include "PerspectiveCalculator.h"

class CutoutCalculator {
public:
    CutoutCalculator();
    ~CutoutCalculator();
    CutoutCalculator(const CutoutCalculator&) = delete;
    CutoutCalculator& operator=(const CutoutCalculator&) = delete;

    // Aims the view at a source pixel; zoomPercent is relative to the whole
    // source width. The caller holds mutex() and reads the results after.
    void aimAt(const Coordinate& point, float zoomPercent);

    VirtualCutOutControlLibrary::PerspectiveCalculator& calculator() { return *m_pCalc; }
    std::mutex& mutex() { return m_mutex; }

    // Picture sizes last handed to the calculator; the callers compare them
    // with new sizes and hand on their own clamped extents.
    float m_sourceWidth = 3840.f;
    float m_sourceHeight = 2160.f;
    float m_outputWidth = 1920.f;
    float m_outputHeight = 1080.f;

    // Zoom percentages are relative to this focal (the whole source width).
    static constexpr float kPercentFocal = 125.f / 3.f;

private:
    std::unique_ptr<VirtualCutOutControlLibrary::PerspectiveCalculator> m_pCalc;
    std::mutex m_mutex;
};
