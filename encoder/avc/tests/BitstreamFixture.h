// Test records and streams: a builder that fills the decision and
// coefficient records of pictures from a seeded random source (every
// macroblock kind the writers code, consistent with what a decoder accepts),
// and a writer that turns them into an H.264 byte stream through the bit
// generators, CABAC or CAVLC, with the counting twins beside it.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "AvcBitstreamRecords.h"
#include "AvcMbRecord.h"
#include "CAvcCabacCtxTable.h"
#include "MacroblockCoefficients.h"

namespace tvcore::test {

struct StreamFormat {
    int widthMbs = 10, heightMbs = 6;
    int chromaFormat = 1; // 1 4:2:0, 2 4:2:2
    int bitDepth = 8;
    int profile = 100;
    bool transform8x8 = true;
    int maxBitsPerMbDenom = 0; // 0: no per-macroblock limit
};

enum PictureType { kPictureP = 0, kPictureB = 1, kPictureI = 2 };

struct SliceSpec {
    int firstMb = 0;
    int cabacInitIdc = 0;
    int sliceQp = 26;
    int numRefIdxOverride = -1; // num_ref_idx_l0_active_minus1 when >= 0
};

struct PictureSpec {
    PictureType type = kPictureI;
    bool idr = false;
    int nalRefIdc = 1;
    int frameNum = 0, poc = 0;
    bool allSkip = false;     // written as NAL kind 14
    bool modifyList0 = false; // commands 0 and 3
    std::vector<SliceSpec> slices{SliceSpec{}};
    bool deblocking = true;
    int deblockingIdc = -1; // disable_deblocking_filter_idc when >= 0 (else from deblocking)
};

struct PictureRecords {
    std::vector<MbCodingRecord> mbs;
    std::vector<MacroblockCoefficients> coeffs;
};

class RecordBuilder {
public:
    RecordBuilder(uint32_t seed, const StreamFormat& format) : rng_(seed), format_(format) {}
    // Active references: list 0 and list 1 counts of the picture.
    PictureRecords Build(const PictureSpec& picture, int refsL0, int refsL1);
    // Scales the chance of a nonzero coefficient (fewer bits below 1).
    double densityScale = 1.0;

private:
    int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    int32_t Level(double density);
    uint32_t FillBlock(int32_t* values, int count, int start, double density);
    void FillLuma(MbCodingRecord& mb, MacroblockCoefficients& c, bool transform8x8, bool forceCoded);
    void FillChroma(MbCodingRecord& mb, MacroblockCoefficients& c);
    void FillIntra(MbCodingRecord& mb, MacroblockCoefficients& c, bool top, bool left, bool topLeft, bool i8x8Ok);
    AvcMvEntry RandomMotion(int refs);
    int NextQp();

    std::mt19937 rng_;
    StreamFormat format_;
    int qp_ = 28;
};

struct SliceCount {
    int writtenBits = 0;      // the slice NAL unit as stored
    int emulationBytes = 0;   // inserted into it
    int zeroWords = 0;        // cabac_zero_words of the written slice
    int countedBits = 0;      // what the counting generator reports
    int countedZeroWords = 0;
    uint32_t writeStatus = 0, countStatus = 0;
};

struct StreamOptions {
    bool cabac = true;
    bool withSei = true;
    bool delimiters = true;
    int firstPictureOnly = -1;
    int callsPerSlice = 1; // runs of macroblocks each slice is written in
    bool raiseQp = false;  // macroblocks over the bit limit get a higher re-encode QP
    bool write = true, count = true; // which generators run (the stream is empty without write)
    bool abortOnOverflow = false;
};

// Writes SPS, PPS, SEI and the pictures' slices; the records are copied per
// writer (the writers change them), counts gathered per slice.
class StreamWriter {
public:
    StreamWriter(const StreamFormat& format, const AvcSequenceParams& sps, const AvcPictureParams& pps);
    std::vector<uint8_t> Write(const std::vector<PictureSpec>& pictures, const std::vector<PictureRecords>& records,
                               const StreamOptions& options, std::vector<SliceCount>* counts = nullptr);
    // The records as the writer left them (skip conversion and the like).
    const std::vector<PictureRecords>& WrittenRecords() const { return written_; }

    AvcSequenceParams sps;
    AvcPictureParams pps;
    double writeSeconds = 0, countSeconds = 0; // thread CPU time in the generators' calls

private:
    StreamFormat format_;
    std::vector<int8_t> initTable_;
    CabacSliceTables tables_;
    std::vector<PictureRecords> written_;
};

// Sequence and picture records for a test format (profile, depth, chroma).
void MakeParameterSets(const StreamFormat& f, AvcSequenceParams& sps, AvcPictureParams& pps);
// In an MBAFF frame first_mb_in_slice counts pairs (SliceSpec::firstMb
// counts macroblocks).
AvcSliceHeaderParams SliceHeaderFor(const PictureSpec& p, const SliceSpec& s, const AvcPictureParams& pps,
                                    bool mbaffFrame = false);

// The group of pictures the stream tests use: IDR I0, I1, I2 (references),
// B (non-reference, list 1 starting with I2) and P (three references).
std::vector<PictureSpec> StandardGop(int widthMbs, int heightMbs, uint32_t seed);
// Reference counts of a picture of StandardGop.
void GopReferences(const PictureSpec& p, int* refsL0, int* refsL1);

} // namespace tvcore::test
