#pragma once
// qvr::PortState: the state of one port of a server.
//
// flag10, value12, value14 and value17 get no meaningful value from the
// constructor; they are set to false / 0 so that a default record writes
// deterministic bytes.
// Wire form: value1..currentLength, flag8..flag11, value12, value14,
// value13, value15, currentFile, value17, value18.

#include "RecordStream.h"

#include <QDataStream>
#include <QMap>
#include <QMetaType>
#include <QString>

typedef qint32 PortNo;

namespace qvr {

using ::PortNo;

class PortState {
public:
    qint32 value1 = 0;
    qint32 value2 = -1;
    qint32 value3 = -1;
    qint32 status = 0;
    qint32 value5 = 0;
    qint32 frameRatio = 1;
    qint32 currentLength = 0;
    bool flag8 = true;
    bool flag9 = false;
    bool flag10 = false;
    bool flag11 = false;
    quint32 value12 = 0;
    quint32 value13 = 0xFFFFFFFFu;
    quint32 value14 = 0;
    quint32 value15 = 0xFFFFFFFFu;
    QString currentFile;
    qint32 value17 = 0;
    quint16 value18 = 0xFFFF;
};

bool operator==(const PortState &a, const PortState &b);
inline bool operator!=(const PortState &a, const PortState &b) { return !(a == b); }
QDataStream &operator<<(QDataStream &s, const PortState &r);
QDataStream &operator>>(QDataStream &s, PortState &r);

template <> struct WireSize<PortState> { static constexpr qint64 min = 7 * 4 + 4 + 4 * 4 + 4 + 4 + 2; };

// Port number -> state (get port states, port-states push).
typedef QMap<PortNo, PortState> PortStateMap;
QDataStream &operator>>(QDataStream &s, QMap<qint32, PortState> &m);

// Port number -> recording (recording-state push).
typedef QMap<PortNo, bool> RecordingStateMap;

} // namespace qvr

// Bounded reader of the recording-state map (found for every QMap<int,bool>).
QDataStream &operator>>(QDataStream &s, QMap<qint32, bool> &m);

Q_DECLARE_METATYPE(qvr::PortState)
