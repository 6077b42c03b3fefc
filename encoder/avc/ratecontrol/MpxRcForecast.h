// Rate period length, nominal picture rate and the forecast of how many I,
// P and B pictures the next rate period holds.
#pragma once

#include "MpxRcRecords.h"

namespace tvcore {

// Pictures per rate period (at least one picture duration long).
int MpxRcPicturesPerPeriod(const MpxPictureInfo& cfg);
// Nominal pictures (fields when coded as fields) per second.
double MpxRcPictureRate(const MpxPictureInfo& cfg);

struct MpxRcForecastState {
    double x = 0, xPrev = 0, y = 0, yPrev = 0;
};

// One step of the second-order I-picture filter for one look-ahead entry
// (twice for a frame when fields are counted).
void MpxRcForecastStep(int periodPictures, int fieldCounting, const MpxRcHistoryEntry& e, MpxRcForecastState& s);

// Seeds the filter for a period length and runs it over the pending entries.
void MpxRcSeedForecast(int periodPictures, int fieldCounting, MpxRcHistory& pending, MpxRcForecastState& s,
                       int& lastId);

// Splits the non-intra pictures of a period into P and B by the anchor distance.
double MpxRcSplitNonIntra(int periodPictures, int anchorDistance, double y, double counts[2]);

// P and B pictures among the look-ahead entries covering `units` units, plus
// those among the newest `ringWindow` coded types.
void MpxRcCountLookAheadTypes(MpxRcHistory& pending, const MpxRcIntRing& typeRing, int fieldCounting, int units,
                              int ringWindow, int out[2]);

} // namespace tvcore
