#pragma once
// The virtual camera of the cut-out: an HD window taken out of a 4K picture
// as a camera standing where the source camera stood would see it, turned
// by pan and tilt, rolled by the angle that follows from them, and zoomed.

#include <array>

// A point in picture pixels (x to the right, y downwards).
struct Coordinate {
    float x = 0.f;
    float y = 0.f;
};

namespace VirtualCutOutControlLibrary {

struct ViewAngles {
    float pan = 0.f;   // radians; positive moves the window to the left
    float tilt = 0.f;  // radians; positive moves the window down
    float zoom = 0.f;  // virtual focal length, in units of half the output width
};

struct AngleLimits {
    float panMin = 0.f;
    float panMax = 0.f;
    float tiltMin = 0.f;
    float tiltMax = 0.f;
};

class PerspectiveCalculator {
public:
    // Corners in the order top left, bottom left, top right, bottom right.
    PerspectiveCalculator(float focal, float zoomStep, float panSmoothing, float tiltSmoothing,
                          float zoomSmoothing, const std::array<Coordinate, 4>& outputCorners,
                          float outputWidth, float outputHeight, float sourceWidth,
                          float sourceHeight, float marginLeft, float marginRight,
                          float marginTop, float marginBottom);
    virtual ~PerspectiveCalculator();

    void setMargins(float left, float right, float top, float bottom);
    // Extents are width - 1 and height - 1.
    void setSourceExtent(float xExtent, float yExtent);
    void setOutputExtent(float xExtent, float yExtent);
    // No clamp here, unlike the constructor; run computeZoomRange after.
    void setFocal(float focal);
    void computeZoomRange();

    void setPosition(const ViewAngles& requested);
    void update(float zoomInput, bool force);
    AngleLimits computeLimits(const ViewAngles& view) const;

    float focal() const { return m_focal; }
    float sourceCentreX() const { return m_cx; }
    float sourceCentreY() const { return m_cy; }
    float sourceAspect() const { return m_sourceAspect; }
    float minimumZoom() const { return m_minZoom; }
    float maximumZoom() const { return m_maxZoom; }
    bool settled() const { return m_settled; }

    // Results read by callers after update().
    std::array<float, 9> m_matrix;  // row-major; output pixel -> source pixel
    std::array<Coordinate, 4> m_outputCorners;
    std::array<Coordinate, 4> m_sourceCorners;
    ViewAngles m_current;
    bool m_bOutside = false;

private:
    float panLimitAngle(float edge, float x, float y, float zoom, float sinT, float sinR,
                        float cosT, float cosR) const;
    float tiltLimitAngle(float edge, float x, float y, float zoom, float sinP, float sinR,
                         float cosP, float cosR) const;
    void buildMatrix();
    void mapCorners();

    float m_focal;
    float m_zoomStep;
    float m_panSmoothing;
    float m_tiltSmoothing;
    float m_zoomSmoothing;
    float m_xS, m_yS, m_sourceAspect, m_k, m_cx, m_cy;
    float m_xO, m_yO, m_outputAspect;
    float m_left = 0.f, m_right = 0.f, m_top = 0.f, m_bottom = 0.f;
    float m_eL = 1.f, m_eR = 1.f, m_eT = 1.f, m_eB = 1.f;
    ViewAngles m_target;
    AngleLimits m_targetLimits;
    AngleLimits m_currentLimits;
    float m_minZoom = 0.f;
    float m_maxZoom = 0.f;
    bool m_positioning = false;
    bool m_settled = false;
};

} // namespace VirtualCutOutControlLibrary
