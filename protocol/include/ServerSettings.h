#pragma once
// qvr::ServerSettings: the settings of one server (get-server-settings).
//
// value8 and value9 get no meaningful value from the constructor; they are
// set to 0 so that a default record writes deterministic bytes.
// Wire form: value1, value2, value3, value5, value4, value6, value7, value9,
// value8, value10..value13, numbers14, model (1 byte), flag16, flag18,
// pgmPrvAllowed, hfrClipsUsable, flag20, map21, map22, portCount1,
// portCount2.

#include "RecordStream.h"

#include <QDataStream>
#include <QMap>
#include <QMetaType>
#include <QVector>

namespace qvr {

class ServerSettings {
public:
    static constexpr quint8 kModelRXC7100 = 21;

    qint32 value1 = 0;
    qint32 value2 = 0;
    qint32 value3 = 0;
    qint32 value4 = 0;
    qint32 value5 = 0;
    qint32 value6 = 0;
    qint32 value7 = 0;
    qint32 value8 = 0;
    qint32 value9 = 0;
    qint32 value10 = 0;
    qint32 value11 = 0;
    qint32 value12 = 0;
    qint32 value13 = 0;
    QVector<qint32> numbers14;
    quint8 model = 0;             // 21: RXC7100
    bool flag16 = false;
    bool pgmPrvAllowed = false;   // 17
    bool flag18 = false;
    bool hfrClipsUsable = false;  // 19
    bool flag20 = false;
    QMap<qint32, qint32> map21;
    QMap<qint32, qint32> map22;
    qint32 portCount1 = 0;
    qint32 portCount2 = 0;
};

bool operator==(const ServerSettings &a, const ServerSettings &b);
inline bool operator!=(const ServerSettings &a, const ServerSettings &b) { return !(a == b); }
QDataStream &operator<<(QDataStream &s, const ServerSettings &r);
QDataStream &operator>>(QDataStream &s, ServerSettings &r);

template <> struct WireSize<ServerSettings> { static constexpr qint64 min = 13 * 4 + 4 + 6 + 2 * 4 + 2 * 4; };

} // namespace qvr

Q_DECLARE_METATYPE(qvr::ServerSettings)
