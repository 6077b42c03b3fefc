// Rectangles in doubles for the drawing layer, with the conversions and
// geometry the resource cells and canvases use. Conversions to integers
// round half away from zero.
#pragma once

#include <cstdint>

struct KuIntRect
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Left, top, right, bottom.
struct KuEdges
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct KuFloatRect
{
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

struct KuFloatPoint
{
    float x = 0;
    float y = 0;
};

class KuRect
{
public:
    enum Mode { kXYWH = 0, kEdges = 1 };

    KuRect() = default;
    // Mode 0: x, y, width, height; mode 1: left, top, right, bottom; any
    // other mode leaves the rectangle unset (all 0).
    KuRect(double a, double b, double c, double d, int mode = kXYWH);
    explicit KuRect(const KuEdges& edges);
    explicit KuRect(const KuIntRect& rect);
    explicit KuRect(const KuFloatRect& rect);
    // At (0, 0).
    static KuRect OfSize(double width, double height);

    double X() const { return m_x; }
    double Y() const { return m_y; }
    double Width() const { return m_width; }
    double Height() const { return m_height; }
    double Right() const { return m_x + m_width; }
    double Bottom() const { return m_y + m_height; }
    int32_t IntX() const;
    int32_t IntY() const;
    int32_t IntWidth() const;
    int32_t IntHeight() const;
    KuIntRect ToIntRect() const;
    KuEdges ToEdges() const;
    KuFloatRect ToFloatRect() const;

    void SetX(double v) { m_x = v; }
    void SetY(double v) { m_y = v; }
    void SetWidth(double v) { m_width = v; }
    void SetHeight(double v) { m_height = v; }
    void SetRight(double right) { m_width = right - m_x; }
    void SetBottom(double bottom) { m_height = bottom - m_y; }
    void Offset(double dx, double dy);
    // Axis 0 moves x, 1 y, 2 both.
    void OffsetAlong(double d, int axis);
    void Inflate(double dx, double dy);
    void Deflate(double dx, double dy);
    // Corner 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
    void GrowToCorner(double d, int corner);
    // Edge 0 left, 1 right, 2 top, 3 bottom.
    void MoveEdge(double d, int edge);
    void AlignDown(uint32_t mask);
    bool IsEmpty() const { return m_width == 0 || m_height == 0; }
    // Writes the three corners of the half of the rectangle with its right
    // angle at the corner; nothing for another corner or fewer than 3 points.
    void CornerTriangle(KuFloatPoint* points, int count, int corner) const;

    static bool Intersects(const KuRect& a, const KuRect& b, bool tolerant);
    static bool Union(const KuRect& a, const KuRect& b, KuRect& result);

private:
    double m_x = 0;
    double m_y = 0;
    double m_width = 0;
    double m_height = 0;
};

// Half away from zero.
int32_t KuRound(double value);

// A 16-byte aligned, zero-filled buffer of the heap; block receives what
// KuHeapFree takes back. Null when there is no memory.
void* KuHeapAllocAligned(std::size_t bytes, void** block);
void KuHeapFree(void* block);
