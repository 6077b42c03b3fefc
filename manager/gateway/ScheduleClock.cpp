#include "ScheduleClock.h"

#include "Timecode.h"

qint32 ScheduleClock::day() const
{
    const cmn::timecode_format fmt = cmn::timecode_format_of_rate(rateCode, dropFrame);
    return fmt.mode ? fmt.mode->frames_per_day() : 0;
}

qint32 ScheduleClock::frames(qint32 tc) const
{
    if (tc == -1)
        return 0;
    return cmn::timecode_from_tc(rateCode, dropFrame, tc).frames;
}

qint32 ScheduleClock::timecode(qint64 f) const
{
    return cmn::frames_to_tc(rateCode, dropFrame, qint32(wrapped(f)));
}

qint64 ScheduleClock::wrapped(qint64 f) const
{
    // A rate without a mode has no day: nothing to wrap by (and no
    // division by zero).
    const qint32 d = day();
    if (d <= 0)
        return f;
    f %= d;
    return f < 0 ? f + d : f;
}

qint64 scheduleDays(const QDate &a, const QDate &b)
{
    return a.isValid() && b.isValid() ? a.daysTo(b) : 0;
}

qint64 ScheduleClock::durationFrames(const QDate &d1, qint32 t1, const QDate &d2, qint32 t2) const
{
    const qint64 n = wrapped(qint64(frames(t2)) - 1);
    const qint32 e = timecode(n);
    qint64 days = scheduleDays(d1, d2);
    if (quint32(t2) < quint32(e) || quint32(e) < quint32(t1))
        --days;
    return days * day() + wrapped(n - frames(t1)) + 1;
}

bool ScheduleClock::crossedMidnight(qint32 storedTc, const ScheduleClock &storedClock, qint32 newTc) const
{
    if (storedTc == -1 || newTc == -1 || newTc >= storedTc)
        return false;
    const qint64 step = wrapped(qint64(frames(newTc)) - storedClock.frames(storedTc));
    return step >= 1 && step <= 9;
}
