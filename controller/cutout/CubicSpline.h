#pragma once
// A natural cubic spline through a few points kept in ascending x order. The
// zoom transitions sample one per quantity once per frame; the zoom widget's
// preview draws one.

#include <vector>

class CubicSpline {
public:
    // Two points in x order; equal x keeps both and leaves no table.
    CubicSpline(double x0, double y0, double x1, double y1);

    // Inserts a point; false when its x is already present (nothing
    // changes) or when the table cannot be built.
    bool addPoint(double x, double y);
    // Rebuilds the second derivatives; false, and no table, with fewer than
    // two points or x values that are not strictly increasing.
    bool computeTable();
    bool hasTable() const { return !m_table.empty(); }
    // The spline at x; end segments are extended, not clamped. Needs a table.
    double value(double x) const;

private:
    struct Point { double x; double y; };
    std::vector<Point> m_points;
    std::vector<double> m_table;  // M(i), one per point, or empty
};
