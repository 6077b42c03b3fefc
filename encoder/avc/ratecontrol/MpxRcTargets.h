// Times of the rate control and the free helpers of the rate targets:
// buffer room, deviation curves and the long-term rate correction.
#pragma once

#include <cstdint>

#include "MpxRcRecords.h"

namespace tvcore {

// A time as whole seconds plus ticks of a tick rate.
struct MpxRcTime {
    int64_t seconds = 0, ticks = 0;
    int scale = 1;
    double InSeconds() const { return double(seconds) + double(ticks) / (scale > 0 ? scale : 1); }
};
MpxRcTime MpxRcNormalize(MpxRcTime t);
// a - b in a's tick rate, borrowing a second while the ticks are negative.
MpxRcTime MpxRcDiff(MpxRcTime a, MpxRcTime b);
MpxRcTime MpxRcEntryStart(const MpxRcHistoryEntry& e);
double MpxRcEntryDuration(const MpxRcHistoryEntry& e);

int MpxRcFieldDuration(int pictureStructure, int timeUnit);
// The configured rate period in seconds, at least one picture duration.
double MpxRcPeriodSeconds(const MpxPictureInfo& cfg);

double MpxRcLevelDrift(int64_t cpbRefLevel, int64_t cpbLevel, const double sizes[2], const double counts[2],
                       double pictureRate, double seconds, int64_t cpbBitRate);

inline int64_t MpxRcPositive(int64_t a, int64_t b) { return a > b ? a - b : 0; }

// Room for one picture below the level (out room) and the same bounded by
// what the buffer holds after one picture's input (the result).
int64_t MpxRcRoom(int64_t cpbLevel, double pictureRate, int64_t cpbBitRate, int64_t level, int64_t* room,
                  double expectedIBits, int64_t cpbSize);

// From -100 with the room at the low mark towards 0 as the room grows.
double MpxRcDeviationCurve(double g, int64_t deficit, int64_t room, int64_t lowMark);

struct MpxRcDeviation {
    double first = 0, second = 0;
};
MpxRcDeviation MpxRcDeviations(const MpxPictureInfo& cfg, int64_t levelCap, int64_t room);

// Average rate over the elapsed time and the averaging window.
int64_t MpxRcAverageRate(double window, int64_t headroom, uint64_t totalBits, MpxRcTime periodStart, MpxRcTime start);
int64_t MpxRcRateCorrection(double window, double minPeriod, double period, int64_t headroom, uint64_t totalBits,
                            MpxRcTime periodStart, MpxRcTime start);

double MpxRcStepGain(double step, int bitDepthOffset);
int64_t MpxRcExpectedRate(double pictureRate, double iSize, const double pbSizes[2], const double counts[2],
                          double iCount);
int64_t MpxRcExpectedIntraBits(int64_t fallback, double step, double intraRatio, double macroblocks, int intraCost,
                               int reset, int pictureType);
// An I picture's running step rises by at most a fifth of a large gap.
double MpxRcModerateIntraRise(int pictureType, double step, double running);

} // namespace tvcore
