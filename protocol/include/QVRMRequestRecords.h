#pragma once
// Small argument records that only manager requests carry.

#include <QDataStream>
#include <QString>

#include "RecordStream.h"

namespace qvr {

// One cut-out position (x, y, zoom); floats travel as 8-byte doubles.
struct KeyFrameTriple {
    float x = 0.0f;
    float y = 0.0f;
    float zoom = 0.0f;
};

inline QDataStream &operator<<(QDataStream &s, const KeyFrameTriple &k) {
    writeFloat(s, k.x);
    writeFloat(s, k.y);
    writeFloat(s, k.zoom);
    return s;
}

// One item of a monitor's on-screen display.
struct MonitorOsdItem {
    qint32 row = 0;
    qint32 firstColumn = 0;
    qint32 lastColumn = 39;
    qint32 value = 0;
    bool flag = false;
    QString text;
};

inline QDataStream &operator<<(QDataStream &s, const MonitorOsdItem &i) {
    s << i.row << i.firstColumn << i.lastColumn << i.value << i.flag << i.text;
    return s;
}

inline bool operator==(const MonitorOsdItem &a, const MonitorOsdItem &b) {
    return a.row == b.row && a.firstColumn == b.firstColumn && a.lastColumn == b.lastColumn &&
           a.value == b.value && a.flag == b.flag && a.text == b.text;
}

}  // namespace qvr
