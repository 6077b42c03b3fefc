#include "ServerFileInfo.h"

#include "Timecode.h"

namespace {

const cmn::timecode_mode* modeOf(const ServerFileInfo& f)
{
    return cmn::timecode_format_of_rate(f.frameRate, f.dropFrame != 0).mode;
}

bool isAllOnes32(qint32 v) { return v == -1; }

qint32 tcPlusFrames(const ServerFileInfo& f, qint64 offset, qint64 extra)
{
    const cmn::timecode_mode* mode = modeOf(f);
    if (!mode)
        return 0;
    const qint64 day = mode->frames_per_day();
    if (day <= 0)
        return 0;
    const qint64 start = mode->bcd_to_frames(cmn::tc_bin_to_bcd(f.startTimecode));
    qint64 v = (start + offset) % day;
    if (v < 0)
        v += day;
    v = (v + extra) % day;
    if (v < 0)
        v += day;
    return cmn::tc_bcd_to_bin(mode->frames_to_bcd(static_cast<int32_t>(v)));
}

bool clipIdPattern(const QString& id)
{
    if (id.size() != 4)
        return false;
    const QChar a = id.at(0), b = id.at(1), c = id.at(2), d = id.at(3);
    // Every digit may be 0: "0" is the tenth place of each digit, so ids
    // such as "101A" or "000F" are clips like any other.
    return a >= QLatin1Char('0') && a <= QLatin1Char('9') && b >= QLatin1Char('0')
        && b <= QLatin1Char('9') && c >= QLatin1Char('0') && c <= QLatin1Char('9')
        && d >= QLatin1Char('A') && d <= QLatin1Char('H');
}

} // namespace

bool ServerFileInfo::isValid() const
{
    if (entryType != 1 && entryType != 2)
        return false;
    if (serverSerial == 0xFFFFFFFFu || isAllOnes32(startTimecode) || isAllOnes32(secondTimecode)
        || isAllOnes32(refStartTimecode) || isAllOnes32(startOffset) || isAllOnes32(inOffset)
        || isAllOnes32(length))
        return false;
    if (baseFrameRate == 0 || frameRate == 0 || width == 0 || height == 0)
        return false;
    if (fileName.isEmpty() || identityBytes.isEmpty() || materialId.isEmpty())
        return false;
    return clipIdPattern(clipIdText);
}

qint32 ServerFileInfo::inFrame() const { return tcPlusFrames(*this, inOffset, 0); }
qint32 ServerFileInfo::outFrame() const { return tcPlusFrames(*this, outOffset, 0); }
qint32 ServerFileInfo::lastFrame() const { return tcPlusFrames(*this, length, -1); }

bool ServerFileInfo::isComplete() const
{
    return serverSerial != 0xFFFFFFFFu && entryType != 0 && startTimecode != -1
        && baseFrameRate != 0 && frameRate != 0 && width != 0 && height != 0
        && !fileName.isEmpty();
}

bool ServerFileInfo::isCompleteWithIds() const
{
    return isComplete() && !identityBytes.isEmpty() && !materialId.isEmpty();
}

bool ServerFileInfo::isFinishedAndEmpty() const
{
    return isCompleteWithIds() && !recording && length == 0;
}

QString ServerFileInfo::serverIdText() const
{
    return QStringLiteral("%1").arg(serverSerial, 8, 16, QLatin1Char('0'));
}

int ServerFileInfo::startFrames() const
{
    const cmn::timecode_mode* mode = modeOf(*this);
    if (!mode || startTimecode == -1)
        return 0;
    return mode->bcd_to_frames(cmn::tc_bin_to_bcd(startTimecode));
}

int ServerFileInfo::framesPerDay() const
{
    const cmn::timecode_mode* mode = modeOf(*this);
    return mode ? mode->frames_per_day() : 0;
}

int ServerFileInfo::availableLength(int use, bool otherServer, int recordedFrames) const
{
    if (!isComplete())
        return 0;
    if (!recording || recordedFrames < 0)
        return length;
    int guard = 0;
    if (use == 1 || use == 2)
        guard = (otherServer ? 120 : 45) * effectiveSpeedFactor();
    const int n = recordedFrames - guard;
    return n > 0 ? n : 0;
}
