#include "core/KuRect.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

int32_t KuRound(double value)
{
    const double rounded = std::round(value);
    if (!(rounded >= std::numeric_limits<int32_t>::min() && rounded <= std::numeric_limits<int32_t>::max()))
        return 0;
    return static_cast<int32_t>(rounded);
}

KuRect::KuRect(double a, double b, double c, double d, int mode)
{
    if (mode == kXYWH) {
        m_x = a;
        m_y = b;
        m_width = c;
        m_height = d;
    } else if (mode == kEdges) {
        m_x = a;
        m_y = b;
        m_width = c - a;
        m_height = d - b;
    }
}

KuRect::KuRect(const KuEdges& e) : KuRect(e.left, e.top, e.right, e.bottom, kEdges) {}

KuRect::KuRect(const KuIntRect& r) : KuRect(r.x, r.y, r.width, r.height, kXYWH) {}

KuRect::KuRect(const KuFloatRect& r) : KuRect(r.x, r.y, r.width, r.height, kXYWH) {}

KuRect KuRect::OfSize(double width, double height)
{
    return KuRect(0, 0, width, height);
}

int32_t KuRect::IntX() const
{
    return KuRound(m_x);
}

int32_t KuRect::IntY() const
{
    return KuRound(m_y);
}

int32_t KuRect::IntWidth() const
{
    return KuRound(m_width);
}

int32_t KuRect::IntHeight() const
{
    return KuRound(m_height);
}

KuIntRect KuRect::ToIntRect() const
{
    return KuIntRect{IntX(), IntY(), IntWidth(), IntHeight()};
}

KuEdges KuRect::ToEdges() const
{
    return KuEdges{IntX(), IntY(), KuRound(Right()), KuRound(Bottom())};
}

KuFloatRect KuRect::ToFloatRect() const
{
    return KuFloatRect{static_cast<float>(m_x), static_cast<float>(m_y), static_cast<float>(m_width),
                       static_cast<float>(m_height)};
}

void KuRect::Offset(double dx, double dy)
{
    m_x += dx;
    m_y += dy;
}

void KuRect::OffsetAlong(double d, int axis)
{
    if (axis == 0 || axis == 2)
        m_x += d;
    if (axis == 1 || axis == 2)
        m_y += d;
}

void KuRect::Inflate(double dx, double dy)
{
    // In single precision, as the drawing layer measures.
    const float fx = static_cast<float>(dx), fy = static_cast<float>(dy);
    m_x = static_cast<float>(m_x) - fx;
    m_y = static_cast<float>(m_y) - fy;
    m_width = static_cast<float>(m_width) + 2 * fx;
    m_height = static_cast<float>(m_height) + 2 * fy;
}

void KuRect::Deflate(double dx, double dy)
{
    Inflate(-dx, -dy);
}

void KuRect::GrowToCorner(double d, int corner)
{
    switch (corner) {
    case 0:
        m_x -= d;
        m_y -= d;
        break;
    case 1:
        m_y -= d;
        break;
    case 2:
        m_x -= d;
        break;
    case 3:
        break;
    default:
        return;
    }
    m_width += d;
    m_height += d;
}

void KuRect::MoveEdge(double d, int edge)
{
    switch (edge) {
    case 0:
        m_x += d;
        m_width -= d;
        break;
    case 1:
        m_width += d;
        break;
    case 2:
        m_y += d;
        m_height -= d;
        break;
    case 3:
        m_height += d;
        break;
    default:
        break;
    }
}

void KuRect::AlignDown(uint32_t mask)
{
    const int64_t x = static_cast<int64_t>(m_x);
    const int64_t y = static_cast<int64_t>(m_y);
    const double newX = static_cast<double>(x & ~static_cast<int64_t>(mask));
    const double newY = static_cast<double>(y & ~static_cast<int64_t>(mask));
    m_width += m_x - newX;
    m_height += m_y - newY;
    m_x = newX;
    m_y = newY;
}

void KuRect::CornerTriangle(KuFloatPoint* points, int count, int corner) const
{
    if (!points || count < 3)
        return;
    const float l = static_cast<float>(m_x), t = static_cast<float>(m_y);
    const float r = static_cast<float>(Right()), b = static_cast<float>(Bottom());
    switch (corner) {
    case 0:
        points[0] = {l, t}, points[1] = {r, t}, points[2] = {l, b};
        break;
    case 1:
        points[0] = {l, t}, points[1] = {r, t}, points[2] = {r, b};
        break;
    case 2:
        points[0] = {l, t}, points[1] = {r, b}, points[2] = {l, b};
        break;
    case 3:
        points[0] = {r, t}, points[1] = {r, b}, points[2] = {l, b};
        break;
    default:
        break;
    }
}

bool KuRect::Intersects(const KuRect& a, const KuRect& b, bool tolerant)
{
    if (tolerant) {
        const float width = std::min(static_cast<float>(a.Right()), static_cast<float>(b.Right())) -
                            std::max(static_cast<float>(a.m_x), static_cast<float>(b.m_x));
        const float height = std::min(static_cast<float>(a.Bottom()), static_cast<float>(b.Bottom())) -
                             std::max(static_cast<float>(a.m_y), static_cast<float>(b.m_y));
        return width > 1.1920929e-7f && height > 1.1920929e-7f;
    }
    return a.m_x < b.Right() && b.m_x < a.Right() && a.m_y < b.Bottom() && b.m_y < a.Bottom();
}

bool KuRect::Union(const KuRect& a, const KuRect& b, KuRect& result)
{
    if (a.IsEmpty())
        result = b;
    else if (b.IsEmpty())
        result = a;
    else
        result = KuRect(std::min(a.m_x, b.m_x), std::min(a.m_y, b.m_y), std::max(a.Right(), b.Right()),
                        std::max(a.Bottom(), b.Bottom()), kEdges);
    return !result.IsEmpty();
}

void* KuHeapAllocAligned(std::size_t bytes, void** block)
{
    if (block)
        *block = nullptr;
    if (bytes > std::numeric_limits<std::size_t>::max() - 15)
        return nullptr;
    void* raw = std::malloc(bytes == 0 ? 1 : bytes);
    if (!raw)
        return nullptr;
    if ((reinterpret_cast<uintptr_t>(raw) & 15) != 0) {
        void* larger = std::realloc(raw, bytes + 15);
        if (!larger) {
            std::free(raw);
            return nullptr;
        }
        raw = larger;
    }
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(raw) + 15) & ~static_cast<uintptr_t>(15);
    std::memset(reinterpret_cast<void*>(aligned), 0, bytes);
    if (block)
        *block = raw;
    return reinterpret_cast<void*>(aligned);
}

void KuHeapFree(void* block)
{
    std::free(block);
}
