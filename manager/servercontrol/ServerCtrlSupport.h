#pragma once
// Small helpers the server control module's source files share: its log
// lines and the frame arithmetic of a file's timecode mode.

#include "ServerFileInfo.h"
#include "ServerSdkLog.h"
#include "Timecode.h"

#include <QString>

namespace scm {

inline void logInfo(const QString& message)
{
    serverSdkLog(4, 4, QStringLiteral("SERVERSDK"), message);
}

inline void logAt(int severity, const QString& message)
{
    serverSdkLog(quint32(severity), severity, QStringLiteral("SERVERSDK"), message);
}

inline QString hexText(quint32 v, int digits)
{
    return QStringLiteral("%1").arg(v, digits, 16, QLatin1Char('0'));
}

inline const cmn::timecode_mode* modeOf(const ServerFileInfo& f)
{
    return cmn::timecode_format_of_rate(f.frameRate, f.dropFrame != 0).mode;
}

// Frames of a packed binary timecode in the file's timecode mode.
inline qint64 framesOf(const ServerFileInfo& f, qint32 tc)
{
    const cmn::timecode_mode* mode = modeOf(f);
    if (!mode || tc == -1)
        return 0;
    return mode->bcd_to_frames(cmn::tc_bin_to_bcd(tc));
}

// Frames wrapped into one day of the file's timecode mode.
inline qint64 wrapDay(const ServerFileInfo& f, qint64 frames)
{
    const cmn::timecode_mode* mode = modeOf(f);
    const qint64 day = mode ? mode->frames_per_day() : 0;
    if (day <= 0)
        return frames;
    frames %= day;
    if (frames < 0)
        frames += day;
    return frames;
}

// Packed binary timecode of a frame count (wrapped) in the file's mode.
inline qint32 tcOfFrames(const ServerFileInfo& f, qint64 frames)
{
    const cmn::timecode_mode* mode = modeOf(f);
    return mode ? qint32(cmn::tc_bcd_to_bin(mode->frames_to_bcd(int32_t(wrapDay(f, frames))))) : 0;
}

// BCD of a packed binary timecode as eight hex digits (reads HHMMSSFF).
inline QString bcdText(qint32 tc)
{
    return hexText(quint32(cmn::tc_bin_to_bcd(tc)), 8);
}

} // namespace scm
