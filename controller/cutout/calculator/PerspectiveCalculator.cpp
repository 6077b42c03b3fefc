#include "PerspectiveCalculator.h"

#include <algorithm>
#include <cmath>

namespace VirtualCutOutControlLibrary {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kMinFocal = 2.f / 3.f;
constexpr float kMaxFocal = 125.f / 3.f;
// Updates one pass of the zoom search may take before it gives up; far more
// than the few hundred 1 % steps from the maximum zoom down to the smallest.
constexpr int kMaxSearchSteps = 5000;

// Above the upper bound first, then below the lower; a NaN bound clamps
// nothing because every comparison with it is false.
void clampTo(float& value, float lower, float upper)
{
    if (value > upper)
        value = upper;
    else if (value < lower)
        value = lower;
}

float rollOf(float pan, float tilt) { return -std::asin(std::sin(tilt) * std::sin(pan)); }

} // namespace

PerspectiveCalculator::PerspectiveCalculator(float focal, float zoomStep, float panSmoothing,
                                             float tiltSmoothing, float zoomSmoothing,
                                             const std::array<Coordinate, 4>& outputCorners,
                                             float outputWidth, float outputHeight,
                                             float sourceWidth, float sourceHeight,
                                             float marginLeft, float marginRight,
                                             float marginTop, float marginBottom)
    : m_outputCorners(outputCorners),
      m_focal(std::min(std::max(focal, kMinFocal), kMaxFocal)),
      m_zoomStep(zoomStep),
      m_panSmoothing(panSmoothing),
      m_tiltSmoothing(tiltSmoothing),
      m_zoomSmoothing(zoomSmoothing),
      m_xS(sourceWidth - 1.f),
      m_yS(sourceHeight - 1.f),
      m_sourceAspect(sourceHeight / sourceWidth),
      m_k(2.f / (sourceWidth - 1.f)),
      m_cx((sourceWidth - 1.f) / 2.f),
      m_cy((sourceHeight - 1.f) / 2.f),
      m_xO(outputWidth - 1.f),
      m_yO(outputHeight - 1.f),
      m_outputAspect(outputHeight / outputWidth)
{
    m_matrix = {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f};
    m_sourceCorners = {};
    m_left = std::clamp(std::max(marginLeft, 0.f), 0.f, m_cx);
    m_right = std::clamp(std::max(marginRight, 0.f), 0.f, m_cx);
    m_top = std::clamp(std::max(marginTop, 0.f), 0.f, m_cy);
    m_bottom = std::clamp(std::max(marginBottom, 0.f), 0.f, m_cy);
    m_eL = 1.f - 2.f * m_left / m_xS;
    m_eR = 1.f - 2.f * m_right / m_xS;
    m_eT = 1.f - 2.f * m_top / m_yS;
    m_eB = 1.f - 2.f * m_bottom / m_yS;
    m_target = ViewAngles{0.f, 0.f, 6.f * m_focal};
    m_current = m_target;
    m_maxZoom = 6.f * m_focal;
    m_targetLimits = computeLimits(m_target);
    m_currentLimits = m_targetLimits;
}

PerspectiveCalculator::~PerspectiveCalculator() = default;

void PerspectiveCalculator::setMargins(float left, float right, float top, float bottom)
{
    auto margin = [](float m, float half) { return m < 0.f ? 0.f : std::min(m, half); };
    m_left = margin(left, m_cx);
    m_right = margin(right, m_cx);
    m_top = margin(top, m_cy);
    m_bottom = margin(bottom, m_cy);
    m_eL = 1.f - 2.f * m_left / m_xS;
    m_eR = 1.f - 2.f * m_right / m_xS;
    m_eT = 1.f - 2.f * m_top / m_yS;
    m_eB = 1.f - 2.f * m_bottom / m_yS;
    computeZoomRange();
}

void PerspectiveCalculator::setSourceExtent(float xExtent, float yExtent)
{
    m_xS = xExtent;
    m_yS = yExtent;
    m_sourceAspect = yExtent / xExtent;
    m_k = 2.f / (xExtent - 1.f);
    m_cx = (xExtent - 1.f) / 2.f;
    m_cy = (yExtent - 1.f) / 2.f;
    computeZoomRange();
}

void PerspectiveCalculator::setOutputExtent(float xExtent, float yExtent)
{
    m_xO = xExtent;
    m_yO = yExtent;
    m_outputAspect = yExtent / xExtent;
    m_outputCorners = {Coordinate{0.f, 0.f}, Coordinate{0.f, yExtent}, Coordinate{xExtent, 0.f},
                       Coordinate{xExtent, yExtent}};
    computeZoomRange();
}

void PerspectiveCalculator::setFocal(float focal) { m_focal = focal; }

float PerspectiveCalculator::panLimitAngle(float edge, float x, float y, float zoom, float sinT,
                                           float sinR, float cosT, float cosR) const
{
    const float F = m_focal;
    const float lean = F * sinR * sinT + edge * cosT;
    const float a = F * x * cosR - lean * zoom;
    const float b = -lean * x - F * zoom * cosR;
    const float c = F * y * cosT * sinR - edge * y * sinT;
    return kPi - (std::acos(c / std::sqrt(a * a + b * b)) + std::atan2(-b, a));
}

float PerspectiveCalculator::tiltLimitAngle(float edge, float x, float y, float zoom, float sinP,
                                            float sinR, float cosP, float cosR) const
{
    const float F = m_focal;
    const float a = F * y * cosR - (x * sinP + zoom * cosP) * edge;
    const float b = F * x * cosR * sinP + edge * y + F * zoom * cosP * cosR;
    const float c = F * sinR * (zoom * sinP - x * cosP);
    return -(std::acos(c / std::sqrt(a * a + b * b)) + std::atan2(-b, a));
}

AngleLimits PerspectiveCalculator::computeLimits(const ViewAngles& view) const
{
    const float roll = rollOf(view.pan, view.tilt);
    const float sinP = std::sin(view.pan), cosP = std::cos(view.pan);
    const float sinT = std::sin(view.tilt), cosT = std::cos(view.tilt);
    const float sinR = std::sin(roll), cosR = std::cos(roll);
    const float Z = view.zoom;
    const float aO = m_outputAspect;
    const float topEdge = -m_eT * m_sourceAspect;
    const float bottomEdge = m_eB * m_sourceAspect;

    AngleLimits l;
    l.panMin = std::max(panLimitAngle(m_eR, 1.f, -aO, Z, sinT, sinR, cosT, cosR),
                        panLimitAngle(m_eR, 1.f, aO, Z, sinT, sinR, cosT, cosR));
    l.panMax = std::min(panLimitAngle(-m_eL, -1.f, -aO, Z, sinT, sinR, cosT, cosR),
                        panLimitAngle(-m_eL, -1.f, aO, Z, sinT, sinR, cosT, cosR));
    l.tiltMin = std::max(tiltLimitAngle(topEdge, -1.f, -aO, Z, sinP, sinR, cosP, cosR),
                         tiltLimitAngle(topEdge, 1.f, -aO, Z, sinP, sinR, cosP, cosR));
    l.tiltMax = std::min(tiltLimitAngle(bottomEdge, 1.f, aO, Z, sinP, sinR, cosP, cosR),
                         tiltLimitAngle(bottomEdge, -1.f, aO, Z, sinP, sinR, cosP, cosR));
    if (l.panMin > l.panMax)
        std::swap(l.panMin, l.panMax);
    if (l.tiltMin > l.tiltMax)
        std::swap(l.tiltMin, l.tiltMax);
    return l;
}

void PerspectiveCalculator::setPosition(const ViewAngles& requested)
{
    m_positioning = true;
    // Each pass starts again from the request so that the pan, tilt and
    // zoom limits, which depend on each other, converge.
    for (int pass = 0; pass < 15; ++pass) {
        m_target = requested;
        m_current = requested;
        for (ViewAngles* v : {&m_target, &m_current}) {
            clampTo(v->zoom, m_minZoom, m_maxZoom);
            clampTo(v->pan, m_targetLimits.panMin, m_targetLimits.panMax);
            clampTo(v->tilt, m_targetLimits.tiltMin, m_targetLimits.tiltMax);
        }
        m_targetLimits = computeLimits(m_target);
        m_currentLimits = m_targetLimits;
    }
    if (requested.zoom != m_minZoom)
        m_settled = false;
    m_positioning = false;
}

void PerspectiveCalculator::update(float zoomInput, bool force)
{
    if (m_positioning && !force)
        return;
    if (std::fabs(zoomInput) > 0.001f) {
        m_target.zoom = m_target.zoom + zoomInput * m_zoomStep * m_target.zoom;
        m_settled = false;
    }
    if (double(m_target.zoom) - double(m_minZoom) < 0.000001
        && double(m_current.zoom) - double(m_minZoom) < 0.000000001) {
        m_target.zoom = m_minZoom;
        m_current.zoom = m_minZoom;
        // Resting at the minimum zoom with nothing to move: keep the window.
        if (m_settled && std::fabs(m_target.pan - m_current.pan) < 0.000001f
            && std::fabs(m_target.tilt - m_current.tilt) < 0.000001f)
            return;
        m_settled = true;
    }

    m_targetLimits = computeLimits(m_current);
    clampTo(m_target.pan, m_targetLimits.panMin, m_targetLimits.panMax);
    clampTo(m_target.tilt, m_targetLimits.tiltMin, m_targetLimits.tiltMax);
    clampTo(m_target.zoom, m_minZoom, m_maxZoom);

    m_current.tilt += (m_target.tilt - m_current.tilt) * m_tiltSmoothing;
    m_current.pan += (m_target.pan - m_current.pan) * m_panSmoothing;
    m_current.zoom += (m_target.zoom - m_current.zoom) * m_zoomSmoothing;

    m_currentLimits = computeLimits(m_current);
    clampTo(m_current.pan, m_currentLimits.panMin, m_currentLimits.panMax);
    clampTo(m_current.tilt, m_currentLimits.tiltMin, m_currentLimits.tiltMax);
    clampTo(m_current.zoom, m_minZoom, m_maxZoom);

    buildMatrix();
    mapCorners();

    const double left = double(m_left) - 1.0, top = double(m_top) - 1.0;
    const double right = double(m_xS) - double(m_right) + 1.0;
    const double bottom = double(m_yS) - double(m_bottom) + 1.0;
    const Coordinate& tl = m_sourceCorners[0];
    const Coordinate& bl = m_sourceCorners[1];
    const Coordinate& tr = m_sourceCorners[2];
    const Coordinate& br = m_sourceCorners[3];
    m_bOutside = double(tl.x) < left || double(tl.y) < top || double(bl.x) < left
                 || double(bl.y) > bottom || double(tr.x) > right || double(tr.y) < top
                 || double(br.x) > right || double(br.y) > bottom;
}

void PerspectiveCalculator::buildMatrix()
{
    const float P = m_current.pan, T = m_current.tilt, Z = m_current.zoom;
    const float roll = rollOf(P, T);
    const float sP = std::sin(P), cP = std::cos(P);
    const float sT = std::sin(T), cT = std::cos(T);
    const float sR = std::sin(roll), cR = std::cos(roll);

    const float r00 = cR * cP - sR * sP * sT;
    const float r01 = -sR * cT;
    const float r02 = sR * cP * sT + cR * sP;
    const float r10 = cR * sT * sP + sR * cP;
    const float r11 = cR * cT;
    const float r12 = sR * sP - cR * sT * cP;
    const float r20 = -cT * sP;
    const float r21 = sT;
    const float r22 = cT * cP;

    const float F = m_focal;
    std::array<float, 9>& m = m_matrix;
    m[6] = m_k * r20;
    m[7] = m_k * r21;
    m[8] = -(r20 * m_xO + r21 * m_yO + r22 * Z * m_xO) / m_xS;
    m[0] = m_cx * m[6] - F * r00;
    m[1] = m_cx * m[7] - F * r01;
    m[2] = m_cx * m[8] + (F / 2.f) * (r00 * m_xO + r01 * m_yO + r02 * Z * m_xO);
    m[3] = m_cy * m[6] - F * r10;
    m[4] = m_cy * m[7] - F * r11;
    m[5] = m_cy * m[8] + (F / 2.f) * (r10 * m_xO + r11 * m_yO + r12 * Z * m_xO);
}

void PerspectiveCalculator::mapCorners()
{
    const std::array<float, 9>& m = m_matrix;
    for (size_t i = 0; i < m_outputCorners.size(); ++i) {
        const float x = m_outputCorners[i].x, y = m_outputCorners[i].y;
        const float w = m[6] * x + m[7] * y + m[8];
        m_sourceCorners[i].x = (m[0] * x + m[1] * y + m[2]) / w;
        m_sourceCorners[i].y = (m[3] * x + m[4] * y + m[5]) / w;
    }
}

void PerspectiveCalculator::computeZoomRange()
{
    m_maxZoom = 6.f * m_focal;

    const float panSmoothing = m_panSmoothing, tiltSmoothing = m_tiltSmoothing,
                zoomSmoothing = m_zoomSmoothing;
    m_panSmoothing = m_tiltSmoothing = m_zoomSmoothing = 1.f;
    m_positioning = true;
    const float savedZoom = m_current.zoom;
    const int passes = m_focal < 1.f ? 3 : 2;
    m_minZoom = 0.5f;

    // The window at the top, the bottom, the right and the left edge.
    enum class Edge { Top, Bottom, Right, Left };
    float widest = 0.f;
    bool first = true;
    for (Edge edge : {Edge::Top, Edge::Bottom, Edge::Right, Edge::Left}) {
        m_target.pan = m_target.tilt = m_current.pan = m_current.tilt = 0.f;
        m_target.zoom = m_current.zoom = 4.f * m_maxZoom;
        update(0.f, true);

        ViewAngles start{0.f, 0.f, m_current.zoom};
        switch (edge) {
        case Edge::Top: start.tilt = m_currentLimits.tiltMin; break;
        case Edge::Bottom: start.tilt = m_currentLimits.tiltMax; break;
        case Edge::Right: start.pan = m_currentLimits.panMin; break;
        case Edge::Left: start.pan = m_currentLimits.panMax; break;
        }
        setPosition(start);

        float step = 1.f;
        for (int pass = 0; pass < passes; ++pass) {
            float remembered = m_current.zoom;
            for (int i = 0; i < kMaxSearchSteps; ++i) {
                remembered = m_current.zoom;
                update(-1.f / step, true);
                if (m_bOutside)
                    break;
            }
            m_target.zoom = m_current.zoom = remembered;
            update(0.f, true);
            step *= 10.f;
        }
        if (first || m_current.zoom > widest)
            widest = m_current.zoom;
        first = false;
    }

    m_positioning = false;
    m_panSmoothing = panSmoothing;
    m_tiltSmoothing = tiltSmoothing;
    m_zoomSmoothing = zoomSmoothing;
    m_minZoom = widest;
    m_target.zoom = m_current.zoom = savedZoom;
}

} // namespace VirtualCutOutControlLibrary
