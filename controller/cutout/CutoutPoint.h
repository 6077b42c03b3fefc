#pragma once
// Window positions the cut-out hands to the channel: a centre in source
// pixels and a zoom in percent of the source width, with the still flags.

#include <QVector>

struct CutoutPoint {
    int frame = -1;  // -1 in per-frame tables
    float x = 0, y = 0;
    float zoom = 100;
    bool bStill = false;        // rests on a still
    bool bReturn = false;       // goes back to the key frame after a still
    bool bStillTarget = false;  // the still's own position
};

struct CutoutTimedPoint {
    int frame = 0;
    CutoutPoint point;
};

struct CutoutPos {
    float x = 0, y = 0;
    float zoom = 100;
};

using CutoutPointTable = QVector<CutoutPoint>;
