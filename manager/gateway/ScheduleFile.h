#pragma once
// Schedules.xml: the schedules that survive a restart, with the offset
// between the computer clock and the master timecode. Pure text work, so
// that the schedule manager and the tests share one reading of the file.

#include "ScheduleInfo.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>

// Longest file read and most schedules taken from it.
constexpr qint64 kMaxScheduleFileBytes = 16 * 1024 * 1024;
constexpr int kMaxSchedules = 20000;

// The maintenance entry's type; a record on a higher port is not a recording.
constexpr int kScheduleMaintenanceType = 255;
constexpr int kScheduleLastPort = 7;

struct ScheduleFileContents {
    int delta = 0;                      // seconds from the clock to the master timecode
    QDate scheduleDate;                 // the date that goes with the master timecode
    QMap<QString, qvr::ScheduleInfo> schedules;
    QMap<QString, QSet<QString>> usedClipIds;  // server id -> clip ids of schedules
    QString dailyMaintenanceId;
};

// The document: every recording schedule on ports 0 to 7 and the dateless
// maintenance entry, in id order.
QByteArray schedulesToXml(const QMap<QString, qvr::ScheduleInfo> &schedules, int delta);

enum class ScheduleFileRead { Ok, Malformed };
// Reads a document into contents, whose scheduleDate is the date to filter
// with until a "delta" element sets it (from now + offset). What was read
// before an error is kept; Malformed tells the caller to keep the file aside.
ScheduleFileRead readSchedulesXml(const QByteArray &bytes, const QDateTime &now, ScheduleFileContents *contents);

// Brings an offset read from the file into one day.
int normalisedScheduleDelta(qint64 seconds);
