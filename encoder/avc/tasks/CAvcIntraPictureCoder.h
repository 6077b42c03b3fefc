// The intra coding task's picture loop: every macroblock of an intra picture
// through the mode choice and the pixel coding into the reconstruction, slice
// by slice, then the loop filter over the whole picture. The records it
// fills are what the slice writers code.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "AvcMbRecord.h"
#include "CAvcIntraMbDecision.h"
#include "CAvcP16PixelCoding.h"
#include "MacroblockCoefficients.h"
#include "PictureClasses.h"

namespace tvcore {

struct CAvcQuantMatrixTables;

// Where the macroblock modes come from. kGiven: the caller's hook sets them
// and the coder only codes. kDecide: the 8-bit decision on an 8-bit copy of
// the source, then the 16-bit coding re-decides 16x16 against 4x4 (an 8x8
// choice stays). kDecideFull: the 16-bit coding decides every type itself.
enum class IntraModeSource { kGiven, kDecide, kDecideFull };

struct IntraPictureSetup {
    int widthMbs = 0, heightMbs = 0;
    int chromaFormat = 1, bitDepth = 8;
    int profile = 100, level = 40;
    int qp = 26;
    int virtualQp = 0;     // on every macroblock (above 51 thins the levels)
    int restrictEvery = 0; // every n-th macroblock keeps its modes and codes no residual
    bool transform8x8 = true;
    bool deblocking = true;
    int sequenceMatrixMode = -1, pictureMatrixMode = -1;
    IntraModeSource modes = IntraModeSource::kDecideFull;
    std::vector<int> sliceFirstMbs{0}; // ascending, the first is 0
    const CAvcQuantMatrixTables* tables = nullptr;
};

struct IntraPictureOutcome {
    uint32_t status = 0;
    int i16 = 0, i4 = 0, i8 = 0; // macroblock kinds chosen
    int scaledIntraLists = 0;    // intra lists 0, 1, 2 quantised through a non-flat matrix
    int64_t samplesFiltered = 0; // luma samples the loop filter changed (when counted)
};

// Sets the modes of one macroblock before it is coded (kGiven).
using IntraModeHook = std::function<void(MbCodingRecord&, const IntraNeighbours&)>;

class CHmlP16Deblocking;

class CAvcIntraPictureCoder {
public:
    // source: the picture padded to whole macroblocks; recon receives the
    // reconstruction; mbs and coeffs are resized to the picture.
    IntraPictureOutcome Code(const frames::CMpxP16Frame& source, frames::CMpxP16Frame& recon,
                             const IntraPictureSetup& setup, std::vector<MbCodingRecord>& mbs,
                             std::vector<MacroblockCoefficients>& coeffs, const IntraModeHook& hook = {},
                             bool countFiltered = false);

    // The steps of Code, for callers that spread a picture over workers.
    // 0, or kStatusNullArgument for a setup that cannot be coded.
    static uint32_t CheckSetup(const IntraPictureSetup& setup, bool withHook);
    // Sizes mbs and coeffs to the picture and clears the coefficients.
    static void PrepareRecords(const IntraPictureSetup& setup, std::vector<MbCodingRecord>& mbs,
                               std::vector<MacroblockCoefficients>& coeffs);
    // The 8-bit copy of the source that the kDecide mode choice reads.
    uint32_t MakeSource8(const frames::CMpxP16Frame& source, const IntraPictureSetup& setup);
    // Codes slices [firstSlice, endSlice) with coding objects of its own;
    // calls on disjoint slice ranges may run at the same time (they only
    // read this object, once MakeSource8 has run).
    IntraPictureOutcome CodeSlices(const frames::CMpxP16Frame& source, frames::CMpxP16Frame& recon,
                                   const IntraPictureSetup& setup, MbCodingRecord* mbs,
                                   MacroblockCoefficients* coeffs, size_t firstSlice, size_t endSlice,
                                   const IntraModeHook& hook = {}) const;
    // Points the loop filter at the reconstruction and the records.
    static uint32_t SetUpLoopFilter(CHmlP16Deblocking& filter, frames::CMpxP16Frame& recon,
                                    const IntraPictureSetup& setup, const MbCodingRecord* mbs);

private:

    frames::CMpxFrame source8_;
    int source8Width_ = 0, source8Height_ = 0, source8Format_ = 0;
};

} // namespace tvcore
