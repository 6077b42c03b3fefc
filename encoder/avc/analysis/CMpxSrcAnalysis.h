// Source analysis of a picture, macroblock by macroblock: the activity and
// variance of the 8-bit analysis copy's luma, and Hadamard AC measures of
// the 16-bit source's luma and chroma. The kernels are pure: each reads one
// block and returns one value.
#pragma once

#include <atomic>
#include <cstdint>

namespace tvcore {

namespace frames {
class CMpxFrame;
class CMpxP16Frame;
} // namespace frames

// The first task's record of one macroblock (48 words); the words these
// kernels fill are named.
struct MpxMbAnalysisRecord {
    int32_t activity = 0;
    int32_t variance = 0;
    int32_t cost = 0;
    int32_t other[45] = {};
};
static_assert(sizeof(MpxMbAnalysisRecord) == 48 * 4, "48 words a macroblock");

// Per-picture sums the analysing units share.
struct MpxPictureAnalysisTotals {
    std::atomic<int32_t> meCostSum{0};
    std::atomic<int32_t> activitySum{0};
    std::atomic<int64_t> lumaAcSum{0};
    std::atomic<int64_t> chromaAcSum{0};

    void Clear()
    {
        meCostSum.exchange(0);
        activitySum.exchange(0);
        lumaAcSum.exchange(0);
        chromaAcSum.exchange(0);
    }
};

class CMpxSrcAnalysis {
public:
    CMpxSrcAnalysis() = default;
    CMpxSrcAnalysis(const CMpxSrcAnalysis&) = delete;
    CMpxSrcAnalysis& operator=(const CMpxSrcAnalysis&) = delete;
    virtual ~CMpxSrcAnalysis();

    // 8-bit samples, pitch in bytes.
    virtual int32_t CalcMbActivity8x8(const uint8_t* p, int pitch) const;
    // pitch: between two rows of one field (twice the frame pitch).
    virtual int32_t CalcMbActivity8x8Field(const uint8_t* p, int pitch) const;
    virtual int32_t CalcMbActivity4x4(const uint8_t* p, int pitch) const;
    virtual int32_t CalcMbVariance(const uint8_t* p, int pitch) const;
    // 16-bit samples, pitch in samples.
    virtual int32_t CalcMbActivity8x8P16(const uint16_t* p, int pitch) const;
    virtual int32_t CalcMbVarianceP16(const uint16_t* p, int pitch) const;
    // One component of an interleaved Cb/Cr 8x8 block: the Cb address or
    // one sample further for Cr.
    virtual int32_t CalcChromaHadamardAcP16(const int16_t* p, int pitch) const;
    virtual int32_t CalcLumaHadamardAcP16(const int16_t* p, int pitch) const;

    uint32_t reserved[2] = {};
    void* workBuffer = nullptr;
};

// What one analysis unit does for its band of macroblock rows.
struct MpxSrcAnalysisBand {
    int firstMbRow = 0, mbRows = 0;
    int profileIdc = 100;
    int chromaFormatIdc = 1;
    bool acPass = false; // the picture had no first-stage motion search and AC statistics are on
};

// Activity (and for the profiles with the 8x8 transform the variance) of
// every macroblock of the band into its record; with the AC pass the luma
// and chroma AC measures of the 16-bit source. The band sums are added to
// the picture totals at the end.
void AnalyseSourceBand(const CMpxSrcAnalysis& analysis, const frames::CMpxFrame& copy8,
                       const frames::CMpxP16Frame& source, MpxMbAnalysisRecord* records, int mbWidth,
                       const MpxSrcAnalysisBand& band, MpxPictureAnalysisTotals& totals);

} // namespace tvcore
