#pragma once
// Frame arithmetic of the schedules: packed timecodes measured in the
// timecode mode of a frame-rate code and a drop-frame flag, durations across
// dates, and the date step of the master timecode at midnight.

#include <QDate>
#include <QtGlobal>

struct ScheduleClock {
    qint32 rateCode = 0;
    bool dropFrame = false;

    // Frames of one day in this mode; 0 for a rate without a mode.
    qint32 day() const;
    // Frames of a packed timecode (0 without a mode).
    qint32 frames(qint32 tc) const;
    // Packed timecode of a frame count, brought into one day.
    qint32 timecode(qint64 frames) const;
    // Brought into 0 .. day - 1 (unchanged without a mode).
    qint64 wrapped(qint64 frames) const;
    // Frames from (d1, t1) to (d2, t2); from 10:00:00:00 to 11:00:00:00 of
    // one day one hour, to 10:00:00:00 of the next day one day.
    qint64 durationFrames(const QDate &d1, qint32 t1, const QDate &d2, qint32 t2) const;
    // Whether going from the stored to the new master timecode crossed
    // midnight: the new one smaller and 1 to 9 frames later, wrapped.
    bool crossedMidnight(qint32 storedTc, const ScheduleClock &storedClock, qint32 newTc) const;
};

// Days from a to b; 0 when either date is invalid.
qint64 scheduleDays(const QDate &a, const QDate &b);
