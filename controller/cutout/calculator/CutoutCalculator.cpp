#include "CutoutCalculator.h"

#include <cmath>

using VirtualCutOutControlLibrary::PerspectiveCalculator;
using VirtualCutOutControlLibrary::ViewAngles;

CutoutCalculator::CutoutCalculator()
{
    const std::array<Coordinate, 4> corners = {Coordinate{0.f, 0.f}, Coordinate{0.f, 1079.f},
                                               Coordinate{1919.f, 0.f}, Coordinate{1919.f, 1079.f}};
    m_pCalc = std::make_unique<PerspectiveCalculator>(1.0f, 0.01f, 0.1f, 0.1f, 0.1f, corners,
                                                      m_outputWidth, m_outputHeight,
                                                      m_sourceWidth, m_sourceHeight,
                                                      0.f, 0.f, 0.f, 0.f);
    // One pixel kept free at the left, right and top edges.
    m_pCalc->setMargins(1.f, 1.f, 1.f, 0.f);
    m_pCalc->setFocal(kPercentFocal);
    m_pCalc->computeZoomRange();
}

CutoutCalculator::~CutoutCalculator() = default;

void CutoutCalculator::aimAt(const Coordinate& point, float zoomPercent)
{
    PerspectiveCalculator& calc = *m_pCalc;
    const float F = calc.focal();
    const float cx = calc.sourceCentreX(), cy = calc.sourceCentreY();
    ViewAngles view;
    view.pan = -std::atan2((point.x - cx) / cx, F);
    view.tilt = std::atan2(std::cos(view.pan) * ((point.y - cy) / cy) * calc.sourceAspect(), F);
    view.zoom = zoomPercent * kPercentFocal / 100.f;
    calc.setPosition(view);
    calc.update(0.f, false);
}
