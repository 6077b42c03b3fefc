#include "CubicSpline.h"

#include <cstddef>

CubicSpline::CubicSpline(double x0, double y0, double x1, double y1)
{
    if (x1 > x0 || x1 == x0)
        m_points = {{x0, y0}, {x1, y1}};
    else
        m_points = {{x1, y1}, {x0, y0}};
    computeTable();
}

bool CubicSpline::addPoint(double x, double y)
{
    auto it = m_points.begin();
    while (it != m_points.end() && it->x < x)
        ++it;
    if (it != m_points.end() && it->x == x)
        return false;
    m_points.insert(it, Point{x, y});
    return computeTable();
}

bool CubicSpline::computeTable()
{
    m_table.clear();
    const std::size_t n = m_points.size();
    if (n < 2)
        return false;
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (!(m_points[i].x < m_points[i + 1].x))
            return false;

    // Tridiagonal system with natural ends: sub a, diagonal b, super c, rhs d.
    std::vector<double> a(n, 0.0), b(n, 0.0), c(n, 0.0), d(n, 0.0);
    b[0] = 1.0;
    b[n - 1] = 1.0;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double h0 = m_points[i].x - m_points[i - 1].x;
        const double h1 = m_points[i + 1].x - m_points[i].x;
        a[i] = h0 / 6.0;
        b[i] = (m_points[i + 1].x - m_points[i - 1].x) / 3.0;
        c[i] = h1 / 6.0;
        d[i] = (m_points[i + 1].y - m_points[i].y) / h1 - (m_points[i].y - m_points[i - 1].y) / h0;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (b[i] == 0.0)
            return false;

    // Thomas method: no pivoting, the system is diagonally dominant.
    for (std::size_t i = 1; i < n; ++i) {
        const double m = a[i] / b[i - 1];
        b[i] -= m * c[i - 1];
        d[i] -= m * d[i - 1];
    }
    std::vector<double> M(n);
    M[n - 1] = d[n - 1] / b[n - 1];
    for (std::size_t i = n - 1; i-- > 0;)
        M[i] = (d[i] - c[i] * M[i + 1]) / b[i];
    m_table = std::move(M);
    return true;
}

double CubicSpline::value(double x) const
{
    const std::size_t n = m_points.size();
    std::size_t i = 0;
    while (i + 2 < n && !(x < m_points[i + 1].x))
        ++i;
    const Point &p0 = m_points[i];
    const Point &p1 = m_points[i + 1];
    const double Mi = m_table[i];
    const double Mj = m_table[i + 1];
    const double h = p1.x - p0.x;
    const double t = x - p0.x;
    return p0.y + t * ((p1.y - p0.y) / h - h * (Mi / 3.0 + Mj / 6.0)
                       + t * (Mi / 2.0 + t * (Mj - Mi) / (6.0 * h)));
}
