#pragma once
// The per-frame window table a server plays with a clip: the first key point
// holds until its frame, consecutive key points are joined by ramps (or by a
// zoom transition around a still), the last one holds to the end.

#include <functional>

#include "CutoutPoint.h"

struct CutoutRampParams {
    double dWidth = 3840;   // source picture width: window width = dWidth x 100 / zoom
    int iEntriesPerFrame = 1;  // 2 for interlaced sources of 50 fields or more
    double dStretch = 1.0;  // 100 / speed for playlist items played at another speed
    bool bLive = false;     // live ramps end exactly on their end point
    // Joins a still and its target, or a target and the return: appends
    // count entries (count may be 0 or less).
    std::function<void(CutoutPointTable &, const CutoutPoint &, const CutoutPoint &, int)> zoomTransition;
};

// Appends count entries from start towards end, linear in window width.
void appendLinearRamp(CutoutPointTable &table, const CutoutPoint &start, const CutoutPoint &end, int count,
                      const CutoutRampParams &params);

// Appends the ramps between consecutive key points and the last point once
// per source frame.
void appendRampsBetweenKeyPoints(CutoutPointTable &table, const QVector<CutoutTimedPoint> &keyPoints,
                                 const CutoutRampParams &params);

// The whole table of a source of iEndFrame frames (the clip's duration, or
// the still playlist's): replaces the table's entries, keeping its storage.
void buildFrameTable(CutoutPointTable &table, const QVector<CutoutTimedPoint> &keyPoints, int iEndFrame,
                     const CutoutRampParams &params);
