#pragma once
// A position as a frame offset from a base timecode of a clip or a port, in
// that clip's or port's timecode mode, with the frame-rate ratio of
// high-frame-rate material (ratio 2: two clip frames per timecode frame, told
// apart by a sub-frame index).

#include "PortState.h"
#include "Timecode.h"

class AppClipObj;
class XAVCServerController;

class TimeCode {
public:
    TimeCode();

    static TimeCode fromClip(const AppClipObj *clip, int frame);
    void foldSubFrame();
    // Splits a scaled offset into whole frames and the sub-frame.
    void normalize();
    TimeCode durationFrom(const TimeCode &base, bool scaled) const;
    TimeCode relativeTo(const TimeCode &base, int ratio) const;
    // True when other lies at or before this timecode.
    bool isAtOrAfter(const TimeCode &other) const;
    bool isAtOrBefore(const TimeCode &other) const { return other.isAtOrAfter(*this); }
    TimeCode mapBetweenClips(const AppClipObj *from, const AppClipObj *to) const;

    int frames = 0;
    cmn::timecode_format format;
    int ratio = 1;
    int offset = -1;
    bool scaled = false;
    int subFrame = 0;
    int startSubFrame = 0;
};

// Frames of a packed binary timecode in a mode; 0 without a mode.
int packedTcToFrames(const cmn::timecode_format &fmt, int packedTc);
// The packed binary timecode of a frame count of a mode (wrapped into one
// day); 0 without a mode.
int framesToPackedTc(const cmn::timecode_format &fmt, int frames);
// A frame count brought into one day of the mode (0 without a mode).
int wrapFrames(const cmn::timecode_format &fmt, int frames);
// Above half a day counts as negative.
int normalizeTcFrames(const cmn::timecode_format &fmt, int frames);

int portPositionFrames(const qvr::PortState &state, int packedTc, TimeCode *base, int *ratio, bool useSecondOffset);
int toPortTimecode(const XAVCServerController *link, int port, int packedTc, TimeCode *base, int *ratio,
                   bool useSecondOffset);
TimeCode makePortTimecode(const XAVCServerController *link, int port, int packedTc, bool useSecondOffset);
