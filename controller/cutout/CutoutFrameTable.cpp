#include "CutoutFrameTable.h"

#include <cmath>

namespace {

CutoutPoint tableEntry(const CutoutPoint &p)
{
    CutoutPoint e = p;
    e.frame = -1;
    return e;
}

// The point once per source frame: h x stretch entries, compared as doubles.
void appendOneFrame(CutoutPointTable &table, const CutoutPoint &p, const CutoutRampParams &params)
{
    const double n = params.iEntriesPerFrame * params.dStretch;
    for (int i = 0; i < n; ++i)
        table.append(tableEntry(p));
}

// A still is joined to its target, and the target to the return, by a zoom
// transition instead of a straight ramp.
bool joinedByTransition(const CutoutPoint &r, const CutoutPoint &s)
{
    if (r.bStill && !r.bReturn && !r.bStillTarget && s.bStillTarget)
        return true;
    return r.bStillTarget && s.bReturn;
}

}  // namespace

void appendLinearRamp(CutoutPointTable &table, const CutoutPoint &start, const CutoutPoint &end, int count,
                      const CutoutRampParams &params)
{
    const float wStart = float(params.dWidth * 100.0 / start.zoom);
    const float wEnd = float(params.dWidth * 100.0 / end.zoom);
    const int divisor = params.bLive ? count - 1 : count;
    CutoutPoint entry;
    if (divisor == 0) {
        for (int i = 0; i < count; ++i)
            table.append(tableEntry(start));
        return;
    }
    const double stepX = std::fabs(double(start.x) - end.x) / divisor;
    const double stepY = std::fabs(double(start.y) - end.y) / divisor;
    const double stepW = std::fabs(double(wStart) - wEnd) / divisor;
    auto towards = [](double from, double to, double step, int i) {
        return from > to ? from - i * step : from + i * step;
    };
    for (int i = 0; i < count; ++i) {
        entry = CutoutPoint();
        entry.x = float(towards(start.x, end.x, stepX, i));
        entry.y = float(towards(start.y, end.y, stepY, i));
        const double w = towards(wStart, wEnd, stepW, i);
        entry.zoom = float(params.dWidth * 100.0 / w);
        table.append(entry);
    }
}

void appendRampsBetweenKeyPoints(CutoutPointTable &table, const QVector<CutoutTimedPoint> &keyPoints,
                                 const CutoutRampParams &params)
{
    if (keyPoints.isEmpty())
        return;
    for (int k = 0; k + 1 < keyPoints.size(); ++k) {
        const CutoutTimedPoint &r = keyPoints[k];
        const CutoutTimedPoint &s = keyPoints[k + 1];
        const int n = int((s.frame - r.frame) * params.iEntriesPerFrame * params.dStretch);
        if (joinedByTransition(r.point, s.point)) {
            if (params.zoomTransition)
                params.zoomTransition(table, r.point, s.point, n);
        } else if (n > 0) {
            appendLinearRamp(table, r.point, s.point, n, params);
        }
    }
    appendOneFrame(table, keyPoints.last().point, params);
}

void buildFrameTable(CutoutPointTable &table, const QVector<CutoutTimedPoint> &keyPoints, int iEndFrame,
                     const CutoutRampParams &params)
{
    table.resize(0);  // keeps the storage for the next build
    if (keyPoints.isEmpty())
        return;
    const int h = params.iEntriesPerFrame;
    const int before = int(h * keyPoints.first().frame * params.dStretch);
    for (int i = 0; i < before; ++i)
        table.append(tableEntry(keyPoints.first().point));
    appendRampsBetweenKeyPoints(table, keyPoints, params);
    const int after = int(h * (iEndFrame - keyPoints.last().frame - 1) * params.dStretch);
    for (int i = 0; i < after; ++i)
        table.append(tableEntry(keyPoints.last().point));
}
