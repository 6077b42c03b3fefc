// The input frames, picture records and output buffers of a core, built
// inside one memory block sized in advance from the parameters.
#pragma once

#include <cstdint>

#include "ProcessorFeatures.h"
#include "tvenc.h"

namespace tvcore {

// A picture of 16-bit samples: luma and interleaved Cb/Cr planes.
struct CMpxP16Frame {
    uint16_t* plane[3] = {};     // luma, Cb, Cr (Cr one sample after Cb)
    int16_t pitch0 = 0, pitch1 = 0;
    int16_t width = 0, height = 0;
    int16_t paddingX = 0, paddingY = 0;
    int32_t columnOffset[3] = {};
    int32_t rowOffset[3] = {};
    int32_t chromaKind = 1;      // 1 4:2:0, 2 4:2:2, 4 4:4:4
    int32_t chromaPerBlock = 1;  // chroma samples per 2x2 luma block: 2 for 4:2:2, 4 for 4:4:4
    uint32_t errorWord = 0;
};

struct MpxTime {
    int32_t seconds = 0, ticks = 0, timeScale = 1;
};

// Adds two times of the same scale, carrying whole seconds out of the ticks.
MpxTime Normalised(int64_t seconds, int64_t ticks, int32_t scale);

constexpr int kMaxSeiPerRecord = 7;

struct MpxSeiSlot {
    uint8_t payload[276];
    uint32_t length;
};

// The per-picture record that travels with every picture request.
struct MpxPictureRecord {
    MpxTime presentation;
    MpxTime duration;
    int32_t structureWord = 0;   // bit 0: coded as two field pictures
    uint32_t flags = 0;          // bit 2 nominal duration, bit 3 last before the end point
    uint8_t pictureStructure = 0; // the timing message's code (7 doubles the frame)
    uint8_t code = 0;            // 0 frame, 1/3 first field, 7/5 second field
    uint32_t pictureType = 0;
    uint32_t pictureNumber = 0;  // the caller's number
    int32_t counter = 0;         // running picture count since initialisation
    int32_t firstPicture = 0;    // 2 for the first picture after initialisation
    int32_t macroblocks = 0;
    int32_t controlA = -1, controlB = -1;
    int32_t qp = -999;
    int32_t qpGiven = 0;
    uint32_t seiCount = 0;       // first list, then the second list after it
    MpxSeiSlot sei[kMaxSeiPerRecord];
    int32_t matrixIndex = -1;
    int32_t matrixInUse = 0;
    int32_t option = 0;
    int32_t bitRate = 0, maxBitRate = 0, maxBitRateChanged = -1, bufferInUse = 0, bufferLevel[2] = {0, 0};
    int32_t oneShot = 0;
    uint8_t copies[16] = {};     // per-picture copies of stream settings
    // Per-field coding parameters: (count, pointer) pairs.
    int32_t pairCount[3] = {};
    const void* pairPointer[3] = {};
    // Filled by the pipeline when the picture is coded.
    uint32_t codedBytes = 0;
    uint32_t codedWord = 0;
};

struct PoolPlan {
    int inputFrames = 4;
    int recordsPerFrame = 1;
    int streamBuffers = 4;
    int reconstructionBuffers = 0;
    uint32_t streamBytes = 0;
    int width = 16, height = 16;  // coded size
    int chromaKind = 1;
    uint8_t pipelineDelay = 0;
};

// The pool header: where everything lies once built.
struct PicturePool {
    PoolPlan plan;
    CMpxP16Frame* frames = nullptr;           // input frames, then reconstruction buffers
    MpxPictureRecord* records = nullptr;
    uint8_t* streamBase = nullptr;            // stream buffers, plan.streamBytes each
    uint64_t bytes = 0;

    // Bytes the pool needs for a plan.
    static uint64_t SizeFor(const PoolPlan& plan);
    CMpxP16Frame* InputFrame(int i) const { return &frames[i]; }
    CMpxP16Frame* ReconstructionFrame(int i) const { return &frames[plan.inputFrames + i]; }
    uint8_t* StreamBuffer(int i) const { return streamBase + uint64_t(i) * plan.streamBytes; }
};

// Lays out the pool's objects inside the block; 0 or 0x800302 when it is short.
uint32_t createCoreObjects(PicturePool& pool, void* block, uint64_t blockSize, const PoolPlan& plan);

// The descriptor the caller sees for a frame; width and height rounded to 16
// for input frames, as stored for reconstructed ones.
void FillFrameDescriptor(const CMpxP16Frame& f, tagTVENC_INPUT_FRAME& out, bool roundSize);
// The luma address a descriptor of this frame carries.
void* DescriptorLuma(const CMpxP16Frame& f);


} // namespace tvcore
