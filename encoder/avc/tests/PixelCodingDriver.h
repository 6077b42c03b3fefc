// Test-only macroblock loop: codes an intra picture the way the intra coding
// task will (pixel coding into a reconstruction, then the slice writers) so
// that FFmpeg's decode of the stream can be compared with the
// reconstruction sample for sample. Sources come from ffmpeg's lavfi
// generators at test time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AvcScalingLists.h"
#include "BitstreamFixture.h"
#include "H264Oracle.h"

namespace tvcore::test {

struct YuvPicture {
    int width = 0, height = 0, chromaFormat = 1, bitDepth = 8;
    std::vector<uint16_t> planes[3];
    int ChromaWidth() const { return (width + 1) / 2; }
    int ChromaHeight() const { return chromaFormat == 2 ? height : (height + 1) / 2; }
};

// One frame of testsrc2 with noise, made by ffmpeg; empty on failure.
YuvPicture MakeSource(int width, int height, int chromaFormat, int bitDepth, int frameIndex = 0);

// kDecide: 8-bit copies of the source, the 8-bit intra decision, then the
// 16-bit coding re-decides 16x16 against 4x4 (an 8x8 choice stays) and
// refines block modes on the reconstruction. kDecideFull: the 16-bit coding
// decides all types itself.
enum class ModeChoice { kRandom, kDecide, kDecideFull };

struct DriverConfig;

// Scaling lists and quantisation tables of a configuration, built once; the
// coders only read them.
struct MatrixSet {
    tagTVENC_SCALING_LIST_ENTRY custom{};
    CAvcNewScalingListInfo lists;
    CAvcQuantMatrixTables tables;
    std::vector<uint8_t> pool;
};
std::unique_ptr<MatrixSet> BuildMatrixSet(const DriverConfig& config);

struct DriverConfig {
    int chromaFormat = 1, bitDepth = 8;
    int qp = 26;
    bool cabac = true;
    bool deblocking = false;
    int mbsPerSlice = 0; // 0: one slice
    ModeChoice modes = ModeChoice::kRandom;
    uint32_t seed = 1;
    bool transform8x8 = true;
    int sequenceMatrixMode = -1; // -1 flat, else a scaling-matrix mode sent in the SPS
    int pictureMatrixMode = -1;  // -1 none, else a mode sent in the PPS
    bool customMatrix = false;   // mode 100 is a custom entry (Intra Cr falls back to Cb)
    // After the I picture, a P picture of random vectors (up to 64 samples
    // outside the picture) and no residual; its expected samples come from
    // the motion-compensation kernels on the reconstruction.
    int virtualQp = 0;     // on every macroblock (above 51 thins the levels)
    int restrictEvery = 0; // every n-th macroblock keeps its modes and codes no residual
    bool randomP = false;
    const MatrixSet* shared = nullptr; // tables of another coder (else built here)
    bool deblockP = false; // the P picture is deblocked (strengths from motion alone)
};

struct CodedPicture {
    std::vector<uint8_t> stream;
    YuvPicture reconstruction; // cropped to the source size
    YuvPicture prediction;     // of the P picture, cropped
    uint32_t status = 0;
    int i16 = 0, i4 = 0, i8 = 0; // macroblock kinds chosen
    int scaledIntraLists = 0;
    int64_t samplesFiltered = 0; // luma samples the loop filter changed    // intra lists 0, 1, 2 quantised through a non-flat matrix
};

CodedPicture CodeIntraPicture(const YuvPicture& source, const DriverConfig& config);

// First differing sample of two pictures, or "" when equal.
std::string ComparePictures(const YuvPicture& coded, const DecodedFrame& decoded);

} // namespace tvcore::test
