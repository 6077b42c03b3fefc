#pragma once
// qvr::ScheduleInfo: a recording or archive schedule of the manager, with
// one qvr::ScheduleClip for the master and one for the proxy recording.
//
// Wire form of ScheduleInfo: id, parentId, serverId, name, withProxy,
// startDate, start, endDate, end, port, type, master, proxy.
// Wire form of ScheduleClip: fields 1 to 6, progress, status, creating,
// text7.

#include "RecordStream.h"

#include <QDataStream>
#include <QDate>
#include <QList>
#include <QMetaType>
#include <QString>

namespace qvr {

struct ScheduleClip {
    QString clipId;
    QString clipUmid;
    QString jobId;
    QString mgwId;
    QString mgwDriveId;
    QString mgwFolderId;
    QString text7;
    qint32 progress = -1;
    qint32 status = 0;
    bool creating = false;
};

bool operator==(const ScheduleClip &a, const ScheduleClip &b);
inline bool operator!=(const ScheduleClip &a, const ScheduleClip &b) { return !(a == b); }
QDataStream &operator<<(QDataStream &s, const ScheduleClip &c);
QDataStream &operator>>(QDataStream &s, ScheduleClip &c);

template <> struct WireSize<ScheduleClip> { static constexpr qint64 min = 7 * 4 + 4 + 4 + 1; };

class ScheduleInfo {
public:
    ScheduleInfo() = default;
    ScheduleInfo(const ScheduleInfo &) = default;
    ScheduleInfo &operator=(const ScheduleInfo &) = default;
    ScheduleInfo(ScheduleInfo &&) = default;
    ScheduleInfo &operator=(ScheduleInfo &&) = default;
    virtual ~ScheduleInfo();

    QString id;
    QString parentId;
    QString serverId;
    QString name;
    bool withProxy = false;
    QDate startDate;
    QDate endDate;
    qint32 start = -1;
    qint32 end = -1;
    qint32 port = -1;
    qint32 type = 0;
    ScheduleClip master;
    ScheduleClip proxy;
};

bool operator==(const ScheduleInfo &a, const ScheduleInfo &b);
inline bool operator!=(const ScheduleInfo &a, const ScheduleInfo &b) { return !(a == b); }
QDataStream &operator<<(QDataStream &s, const ScheduleInfo &r);
QDataStream &operator>>(QDataStream &s, ScheduleInfo &r);
QDataStream &operator>>(QDataStream &s, QList<ScheduleInfo> &v);

template <> struct WireSize<ScheduleInfo> {
    static constexpr qint64 min = 4 * 4 + 1 + 8 + 4 + 8 + 4 + 4 + 4 + 2 * WireSize<ScheduleClip>::min;
};

} // namespace qvr

Q_DECLARE_METATYPE(qvr::ScheduleInfo)
