#include "TimeCode.h"

#include "AppClipObj.h"
#include "TimecodeMode.h"
#include "XAVCServerController.h"

namespace {

int framesPerDay(const cmn::timecode_format &fmt) { return fmt.mode ? fmt.mode->frames_per_day() : 0; }

}  // namespace

int wrapFrames(const cmn::timecode_format &fmt, int frames)
{
    const int day = framesPerDay(fmt);
    if (day <= 0)
        return 0;
    const int r = frames % day;
    return r < 0 ? r + day : r;
}

int normalizeTcFrames(const cmn::timecode_format &fmt, int frames)
{
    const int w = wrapFrames(fmt, frames);
    return (fmt.mode && w > fmt.mode->frames_per_half_day()) ? w - framesPerDay(fmt) : w;
}

int packedTcToFrames(const cmn::timecode_format &fmt, int packedTc)
{
    return fmt.mode ? fmt.mode->bcd_to_frames(cmn::tc_bin_to_bcd(packedTc)) : 0;
}

int framesToPackedTc(const cmn::timecode_format &fmt, int frames)
{
    return fmt.mode ? cmn::tc_bcd_to_bin(fmt.mode->frames_to_bcd(wrapFrames(fmt, frames))) : 0;
}

TimeCode::TimeCode() { format = cmn::timecode_format_of_rate(30, false); }

TimeCode TimeCode::fromClip(const AppClipObj *clip, int frame)
{
    TimeCode t;
    t.offset = frame;
    if (clip) {
        t.format = cmn::timecode_format_of_rate(clip->frameRate, clip->dropFrame);
        t.frames = packedTcToFrames(t.format, clip->startTc);
        t.ratio = clip->fileValue;
        t.startSubFrame = clip->serverValue4;
        t.scaled = true;
    }
    return t;
}

void TimeCode::foldSubFrame()
{
    frames = wrapFrames(format, frames - startSubFrame);
    offset += startSubFrame;
    startSubFrame = 0;
}

void TimeCode::normalize()
{
    if (!scaled)
        return;
    const int r = ratio == 0 ? 1 : ratio;
    subFrame = offset % r;
    offset = offset / r;
}

TimeCode TimeCode::durationFrom(const TimeCode &base, bool asScaled) const
{
    if (normalizeTcFrames(format, frames) == normalizeTcFrames(format, base.frames))
        return *this;
    int x;
    if (!asScaled) {
        x = wrapFrames(format, wrapFrames(format, frames + offset) - base.frames);
    } else {
        const unsigned r = unsigned(ratio == 0 ? 1 : ratio);
        const unsigned o = unsigned(offset);
        x = wrapFrames(format, wrapFrames(format, frames + int(o / r)) - base.frames) * base.ratio +
            int((o % r) * unsigned(base.ratio) / r);
    }
    TimeCode t;
    t.frames = base.frames;
    t.format = base.format;
    t.offset = x;
    t.ratio = 1;
    t.scaled = true;
    return t;
}

TimeCode TimeCode::relativeTo(const TimeCode &base, int r) const
{
    if (r <= 0 || !scaled)
        return TimeCode();
    const int b = wrapFrames(format, wrapFrames(format, offset + frames) - base.frames);
    TimeCode t;
    t.frames = base.frames;
    t.format = base.format;
    t.offset = r * b + (r * subFrame) / (ratio == 0 ? 1 : ratio);
    t.ratio = r;
    t.scaled = true;
    return t;
}

bool TimeCode::isAtOrAfter(const TimeCode &other) const
{
    const TimeCode o = other.durationFrom(*this, false);
    if (unsigned(offset) > unsigned(o.offset))
        return true;
    return offset == o.offset && subFrame >= o.subFrame;
}

TimeCode TimeCode::mapBetweenClips(const AppClipObj *from, const AppClipObj *to) const
{
    if (!from || !to || ratio < 1 || to->fileValue < 1)
        return TimeCode();
    const cmn::timecode_format fromFmt = cmn::timecode_format_of_rate(from->frameRate, from->dropFrame);
    const cmn::timecode_format toFmt = cmn::timecode_format_of_rate(to->frameRate, to->dropFrame);
    const int a = wrapFrames(fromFmt, packedTcToFrames(fromFmt, from->startTc) - from->serverValue4);
    const int b = wrapFrames(toFmt, packedTcToFrames(toFmt, to->startTc) - to->serverValue4);
    const int d = normalizeTcFrames(toFmt, b) > normalizeTcFrames(toFmt, a) ? wrapFrames(toFmt, b - a)
                                                                            : -wrapFrames(fromFmt, a - b);
    const int n = offset + from->serverValue4;
    const int whole = n / ratio;
    const int part = to->fileValue * (n % ratio) / ratio;
    TimeCode t;
    t.frames = packedTcToFrames(toFmt, to->startTc);
    t.format = toFmt;
    t.ratio = to->fileValue;
    t.offset = (whole - d) * to->fileValue + part - to->serverValue4;
    t.scaled = true;
    return t;
}

int portPositionFrames(const qvr::PortState &state, int packedTc, TimeCode *base, int *ratio, bool useSecondOffset)
{
    const cmn::timecode_format fmt = cmn::timecode_format_of_rate(int(state.value12), state.flag10);
    int e = packedTcToFrames(fmt, packedTc);
    if (base) {
        base->frames = fmt.mode ? fmt.mode->bcd_to_frames(state.status) : 0;
        base->format = fmt;
    }
    if (ratio)
        *ratio = state.frameRatio;
    e = wrapFrames(fmt, e - packedTcToFrames(fmt, state.value2));
    if (fmt.mode && e > fmt.mode->frames_per_half_day())
        e -= fmt.mode->frames_per_day();
    return e + int(useSecondOffset ? state.value14 : state.value13);
}

int toPortTimecode(const XAVCServerController *link, int port, int packedTc, TimeCode *base, int *ratio,
                   bool useSecondOffset)
{
    const qvr::PortState state = link ? link->getPortState(port) : qvr::PortState();
    return portPositionFrames(state, packedTc, base, ratio, useSecondOffset);
}

TimeCode makePortTimecode(const XAVCServerController *link, int port, int packedTc, bool useSecondOffset)
{
    TimeCode t;
    t.offset = 0;
    t.scaled = true;
    t.offset = toPortTimecode(link, port, packedTc, &t, &t.ratio, useSecondOffset);
    return t;
}
