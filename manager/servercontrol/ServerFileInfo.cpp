#include "ServerFileInfo.h"

#include "ServerSdkLog.h"
#include "Timecode.h"

namespace {

const cmn::timecode_mode* modeOf(const ServerFileInfo& f)
{
    return cmn::timecode_format_of_rate(f.frameRate, f.dropFrame != 0).mode;
}

bool isAllOnes32(qint32 v) { return v == -1; }

const QString kTag = QStringLiteral("SERVERSDK");

void logInfo(const QString& message)
{
    serverSdkLog(4, 4, kTag, message);
}

qint64 wrapDay(qint64 v, qint64 day)
{
    if (day <= 0)
        return v;
    v %= day;
    return v < 0 ? v + day : v;
}

// Frame count of a binary timecode in the record's timecode mode.
qint64 framesOfTc(const cmn::timecode_mode* mode, qint32 tc)
{
    return mode ? mode->bcd_to_frames(cmn::tc_bin_to_bcd(tc)) : 0;
}

QString bcdText(qint32 binTc)
{
    return QStringLiteral("%1").arg(quint32(cmn::tc_bin_to_bcd(binTc)), 8, 16, QLatin1Char('0'));
}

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

qint32 ServerFileInfo::lastAvailableTc(int recordedFrames) const
{
    if (!isCompleteWithIds())
        return -1;
    const int n = availableLength(1, false, recordedFrames);
    return tcPlusFrames(*this, n, -1);
}

bool ServerFileInfo::checkSubClipFrames(ServerFileInfo& clip, int recordedFrames, bool* wait,
                                        int* retrySeconds) const
{
    if (!isCompleteWithIds())
        return false;
    if (!recording && length == 0)
        return true;
    auto frameLine = [&](int current) {
        logInfo(QStringLiteral("The specified Frame does not exist in this file. Record train file name : [%1], Start TC : [%2], is Recording : [%3], Current length : [%4].")
                    .arg(fileName, bcdText(startTimecode)).arg(recording ? 1 : 0).arg(current));
    };
    const int b = availableLength(0, false, recordedFrames);
    const qint64 inPos = qint64(clip.startOffset) + clip.inOffset;
    if (inPos >= b) {
        frameLine(b);
        logInfo(QStringLiteral("The IN point specified does not exist. Couldn't create sub clip. Clip postion : [%1], In : [%2].")
                    .arg(clip.clipIdText).arg(inPos));
        return false;
    }
    const int l = availableLength(1, false, recordedFrames);
    const qint64 outPos = qint64(clip.startOffset) + clip.outOffset;
    const qint64 endPos = qint64(clip.startOffset) + clip.length - 1;
    if (wait && recording) {
        if (endPos < l) {
            *wait = false;
            return true;
        }
        *wait = true;
        const cmn::timecode_mode* mode = modeOf(*this);
        int retry = 1;
        if (mode) {
            const qint64 missing = wrapDay(framesOfTc(mode, clip.lastFrame())
                                               - framesOfTc(mode, lastAvailableTc(recordedFrames)),
                                           mode->frames_per_day());
            // Whole seconds of the missing time, its frames dropped.
            const qint32 t = cmn::tc_bcd_to_bin(mode->frames_to_bcd(static_cast<int32_t>(missing)));
            const int seconds = ((t >> 24) & 0xFF) * 3600 + ((t >> 16) & 0xFF) * 60 + ((t >> 8) & 0xFF);
            const int factor = speedFactor < 2 ? 1 : speedFactor;
            retry = seconds / factor + 1;
        }
        if (retry >= 72)
            retry = 72;
        if (retrySeconds)
            *retrySeconds = retry;
        frameLine(l);
        logInfo(QStringLiteral("The Out + Guard Band point specified does not exist yet. Waiting to retry... Clip postion : [%1], Out specified : [%2], End specified : [%3], will retry after [%4]s.")
                    .arg(clip.clipIdText).arg(outPos).arg(endPos).arg(retry));
        return true;
    }
    if (outPos >= l) {
        frameLine(l);
        logInfo(QStringLiteral("The OUT point specified does not exist. Couldn't create sub clip. Clip postion : [%1], Out : [%2].")
                    .arg(clip.clipIdText).arg(outPos));
        return false;
    }
    if (endPos >= l) {
        clip.length = l - clip.startOffset;
        logInfo(QStringLiteral("There is no enough frame in the source file to create clip with specified Guard Band after OUT. End will be : [%1].")
                    .arg(bcdText(clip.lastFrame())));
    }
    return true;
}

bool ServerFileInfo::checkOpenEndFrame(const ServerFileInfo& clip, bool start, int recordedFrames,
                                       int* waitMs) const
{
    if (!isCompleteWithIds())
        return false;
    if (!recording) {
        if (length == 0)
            return true;
        logInfo(QStringLiteral("Can not creat open end clip because not recording. Record train file name : [%1], is Recording : [%2], Current length : [%3].")
                    .arg(fileName).arg(0).arg(length));
        return false;
    }
    const int g = availableLength(1, false, recordedFrames);
    const qint64 pos = qint64(clip.startOffset) + (start ? clip.inOffset : clip.length - 1);
    if (pos < g) {
        if (waitMs)
            *waitMs = 0;
        return true;
    }
    const cmn::timecode_format format = cmn::timecode_format_of_rate(frameRate, dropFrame != 0);
    const qint64 guard = 45 * effectiveSpeedFactor();
    int wait = 2000;
    if (format.mode && format.mode->rate() > 0) {
        const qint64 missing = wrapDay((pos < guard ? pos + guard : pos) - g,
                                       format.mode->frames_per_day());
        const double ms = double(missing) * format.divisor / (format.mode->rate() * 1000.0) * 1000.0;
        if (ms < 2000.0)
            wait = static_cast<int>(ms);
    }
    if (waitMs)
        *waitMs = wait;
    logInfo(QStringLiteral("The specified frame does not exist in this file. Record train file name : [%1], Start TC : [%2], is Recording : [%3], Current length : [%4].")
                .arg(fileName, bcdText(startTimecode)).arg(1).arg(g));
    logInfo(QStringLiteral("The specified frame does not exist yet. Waiting... Clip postion : [%1], Frame specified : [%2], will retry after [%3 ms].")
                .arg(clip.clipIdText).arg(pos).arg(wait));
    return true;
}

int ServerFileInfo::cameraOfName() const
{
    if (fileName.size() > 3 && fileName.startsWith(QLatin1String("CAM"))) {
        const QChar c = fileName.at(3);
        if (c >= QLatin1Char('A') && c <= QLatin1Char('H'))
            return c.unicode() - 'A' + 1;
    }
    return 0;
}

int ServerFileInfo::cameraNumber(int statusCamera) const
{
    if (statusCamera > 0 && statusCamera <= 8)
        return statusCamera;
    return cameraOfName();
}
