#pragma once
// One entry of a port's cut-out control table as a controller sends it: the
// three cut-out coordinates, handed to the server unchanged.

#include <QDataStream>
#include <QVector>

struct CutoutPoint {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

using CutoutPoints = QVector<CutoutPoint>;

// Stream form: three floats (the stream's floating-point precision applies).
inline QDataStream& operator<<(QDataStream& s, const CutoutPoint& p) { return s << p.x << p.y << p.z; }
inline QDataStream& operator>>(QDataStream& s, CutoutPoint& p) { return s >> p.x >> p.y >> p.z; }
