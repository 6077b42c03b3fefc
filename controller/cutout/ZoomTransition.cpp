#include "ZoomTransition.h"

#include "CubicSpline.h"

namespace {

double bend(int iCurveValue) { return 1.0 - iCurveValue * 0.65 / 100.0; }

// Five points over [0, n]: the inner ones pulled towards the ends by l.
bool shapedSpline(CubicSpline &s, double c0, double c1, double n, double l)
{
    const double a = n * 0.25;
    const double m = (c1 - c0) / n;
    return s.addPoint(a, c0 + l * m * a) && s.addPoint(2 * a, c0 + 2 * m * a)
        && s.addPoint(3 * a, c1 - (c1 - (c0 + 3 * m * a)) * l);
}

}  // namespace

void appendZoomTransition(CutoutPointTable &table, const CutoutPoint &from, const CutoutPoint &to, int count,
                          double dWidth, int iCurveValue)
{
    if (count <= 0)
        return;
    if (count == 1) {
        // Five points on one x make no spline: the move has no room.
        CutoutPoint p = from;
        p.frame = -1;
        p.bStill = p.bReturn = p.bStillTarget = false;
        table.append(p);
        return;
    }
    const double n = count - 1;
    const double l = bend(iCurveValue);
    const float w0 = float(dWidth * 100.0 / from.zoom);
    const float w1 = float(dWidth * 100.0 / to.zoom);
    CubicSpline sx(0, from.x, n, to.x), sy(0, from.y, n, to.y), sw(0, w0, n, w1);
    const bool ok = shapedSpline(sx, from.x, to.x, n, l) && shapedSpline(sy, from.y, to.y, n, l)
        && shapedSpline(sw, w0, w1, n, l);
    for (int i = 0; i < count; ++i) {
        CutoutPoint p;
        if (ok) {
            p.x = float(sx.value(i));
            p.y = float(sy.value(i));
            p.zoom = float(dWidth * 100.0 / sw.value(i));
        } else {
            p = i == 0 ? from : to;
            p.frame = -1;
            p.bStill = p.bReturn = p.bStillTarget = false;
        }
        table.append(p);
    }
}

QVector<double> zoomPreviewCurve(double dWidth, int iCurveValue)
{
    QVector<double> widths(60, 0.0);
    const double w0 = dWidth * 100.0 / 600.0;
    const double w1 = dWidth * 100.0 / 100.0;
    CubicSpline s(0, w0, 59, w1);
    if (!shapedSpline(s, w0, w1, 59, bend(iCurveValue)))
        return widths;
    for (int i = 0; i < 60; ++i)
        widths[i] = s.value(i);
    return widths;
}
