// Motion-vector prediction: the predictors of the standard (median,
// directional 16x8 and 8x16 rules, C replaced by D, the B-and-C-unavailable
// rule), the P_Skip vector and the spatial direct predictor, over a small
// per-macroblock cache and a store of the bottom row of the row above.
// Reference index -5 marks a neighbour that is not available, -1 one that
// does not predict from the list.
#pragma once

#include <cstdint>

#include "AvcMbRecord.h"

namespace tvcore {

class AvcMvStore {
public:
    // Up to 256 macroblock columns; entries beyond the picture stay not available.
    static constexpr int kStoreEntries = 4 * 256 + 16;

    // Everything not available: the row above and the cache of both lists,
    // so that a slice that starts inside a row sees no stale neighbour.
    void Clear(int widthInMbs);

    int32_t widthInMbs = 256; // where a row ends, so the next row's first cache is ready
    AvcMvEntry store[2][kStoreEntries];
    AvcMvEntry cache[2][5][6];
    AvcMvEntry result;
};

class AvcMvPredictor : public AvcMvStore {
public:
    // Neighbour selection helper: the median rule with the exactly-one match.
    static AvcMvEntry SelectByRefIdx(const AvcMvEntry& a, const AvcMvEntry& b, const AvcMvEntry& c, int refIdx);

    // Single predictors: (r, c) the cache position of the 8x8 block's top-left 4x4 block.
    const AvcMvEntry& Predict16x16(int list, int refIdx);
    const AvcMvEntry& PredictUpper16x8(int list, int refIdx);
    const AvcMvEntry& PredictLower16x8(int list, int refIdx);
    const AvcMvEntry& PredictLeft8x16(int list, int refIdx);
    const AvcMvEntry& PredictRight8x16(int list, int refIdx);
    const AvcMvEntry& Predict8x8(int list, int r, int c, int refIdx);
    const AvcMvEntry& PredictFirst4Wide(int list, int r, int c, int refIdx);
    const AvcMvEntry& PredictLower8x4(int list, int r, int c, int refIdx);
    const AvcMvEntry& PredictRight4Wide(int list, int r, int c, int refIdx);
    const AvcMvEntry& PredictBlock2(int list, int r, int c, int refIdx);
    const AvcMvEntry& PredictBlock3(int list, int r, int c, int refIdx);
    const AvcMvEntry& PredictLower8x4GivenB(int list, int r, int c, const AvcMvEntry& b, int refIdx);
    const AvcMvEntry& PredictRight4WideGivenA(int list, int r, int c, const AvcMvEntry& a, int refIdx);
    const AvcMvEntry& PredictBlock2GivenBC(int list, int r, int c, const AvcMvEntry& b, const AvcMvEntry& cc,
                                           int refIdx);
    const AvcMvEntry& PredictGiven(const AvcMvEntry& a, const AvcMvEntry& b, const AvcMvEntry& c, int refIdx);
    // The P_Skip vector (list 0, reference 0).
    const AvcMvEntry& PredictPSkip();
    // The spatial direct reference index and vector of one list.
    const AvcMvEntry& PredictDirect(int list);

    // One 8x8 block's sub-partitions: mvd entries out, cache kept up to date.
    void PredictSubMb(int list, AvcMvEntry* out, const MbCodingRecord& mb, int b8, int shape);
    // The macroblock steps, called for every macroblock in decoding order;
    // out: 32 mvd entries (list 0 at 0..15, list 1 at 16..31).
    void PredictP(AvcMvEntry* out, const MbCodingRecord& mb, int mbKind, int column);
    void PredictB(AvcMvEntry* out, const MbCodingRecord& mb, int mbKind, int column);

private:
    const AvcMvEntry& Common(const AvcMvEntry& a, const AvcMvEntry& b, const AvcMvEntry& c, const AvcMvEntry& d,
                             int refIdx);
    const AvcMvEntry& Median(const AvcMvEntry& a, const AvcMvEntry& b, const AvcMvEntry& c, int refIdx);
    void Fill(int list, int r0, int c0, int rows, int cols, const AvcMvEntry& e);
    void Output(AvcMvEntry* out, int list, int block, const AvcMvEntry& mv);
    void BeginRow(int column);
    void PredictList(int list, AvcMvEntry* out, const MbCodingRecord& mb, int mbKind, bool bSlice);
    void NextMacroblock(int list, int column, bool notPredicted);
};

// 1 when the P_Skip vector of the macroblock about to be predicted is (0, 0).
int AvcPSkipMvIsZero(const AvcMvStore& store);

} // namespace tvcore
