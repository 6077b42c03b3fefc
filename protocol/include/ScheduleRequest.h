#pragma once
// ScheduleRequest: what a scheduling client asks for when it adds or changes
// a schedule: the archive destinations of the clip and of its proxy, the
// clip names, the window, the kind, and the ports that record.
// Wire form: fields in declaration order; targets as a count and pairs;
// proxyPorts as a map from target to port.

#include "RecordStream.h"

#include <QDataStream>
#include <QDate>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>

// One recording port: a server and a port number on it.
struct ScheduleTarget {
    QString serverId;
    qint32 port = 0;
};

bool operator<(const ScheduleTarget &a, const ScheduleTarget &b);
bool operator==(const ScheduleTarget &a, const ScheduleTarget &b);
QDataStream &operator<<(QDataStream &s, const ScheduleTarget &t);
QDataStream &operator>>(QDataStream &s, ScheduleTarget &t);

struct ScheduleRequest {
    // The type of the maintenance request the manager makes itself.
    static constexpr qint32 kMaintenanceType = 255;

    QString masterGatewayId;
    QString masterDriveId;
    QString masterFolderId;
    QString proxyGatewayId;
    QString proxyDriveId;
    QString proxyFolderId;
    QString names;        // primary clip name, a line feed, proxy clip name
    QDate startDate;
    qint32 start = -1;    // packed timecode
    QDate endDate;
    qint32 end = -1;      // packed timecode
    bool withProxy = false;
    qint32 type = 0;
    QList<ScheduleTarget> targets;
    QMap<ScheduleTarget, qint32> proxyPorts;
};

bool operator==(const ScheduleRequest &a, const ScheduleRequest &b);
inline bool operator!=(const ScheduleRequest &a, const ScheduleRequest &b) { return !(a == b); }
QDataStream &operator<<(QDataStream &s, const ScheduleRequest &r);
QDataStream &operator>>(QDataStream &s, ScheduleRequest &r);

namespace qvr {
template <> struct WireSize<ScheduleTarget> { static constexpr qint64 min = 4 + 4; };
template <> struct WireSize<ScheduleRequest> {
    static constexpr qint64 min = 7 * 4 + 8 + 4 + 8 + 4 + 1 + 4 + 4 + 4;
};
} // namespace qvr

Q_DECLARE_METATYPE(ScheduleRequest)
