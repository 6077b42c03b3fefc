#pragma once
// What the cut-out needs to know of the clip or record train on the channel:
// its timecode mode, how many table entries a frame takes, its extent.

struct CutoutSourceInfo {
    int rateCode = 0;
    bool dropFrame = false;
    int scanMode = 0;  // 0 interlaced, 1 progressive, 2 progressive at twice the timecode rate
    int startTc = 0;   // packed HH:MM:SS:FF
    int inFrame = -1;  // from the source's start; -1 for a record train
    int outFrame = -1;
    int duration = 0;
    int frameMultiplier = 1;
    int subFrameOffset = 0;

    // Two table entries a frame for progressive material at twice the
    // timecode rate.
    int entriesPerFrame() const { return scanMode == 2 && rateCode >= 50 ? 2 : 1; }
};

// The constant spans of the cut-out window, as packed timecodes, and their
// length in frames of a source's mode (0 for an unknown mode).
constexpr int kCutoutSpan45s = 0x00002D00;    // 00:00:45:00
constexpr int kCutoutSpan90s = 0x00011E00;    // 00:01:30:00
constexpr int kCutoutSpanMargin = 0x0000000A; // 10 frames
int cutoutSpanFrames(const CutoutSourceInfo &info, int packedTc);
