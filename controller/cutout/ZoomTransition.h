#pragma once
// The shaped motion between two windows: x, y and the window width each
// follow a natural cubic spline through five points, which the curve value
// bends from a straight line (0) to a slow start and slow end (100).

#include "CutoutPoint.h"

// Appends count entries moving from one window to the other; dWidth is the
// source width (window width = dWidth x 100 / zoom). A single entry is the
// start window itself.
void appendZoomTransition(CutoutPointTable &table, const CutoutPoint &from, const CutoutPoint &to, int count,
                          double dWidth, int iCurveValue);

// The 60 window widths of the zoom settings preview, from the narrowest
// window (600 %) to the full width; all 0 when no curve can be built.
QVector<double> zoomPreviewCurve(double dWidth, int iCurveValue);
