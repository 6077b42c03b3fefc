// The object set of an encoder instance: every long-lived working object
// (pictures, per-macroblock records, slice and context records, rate-control
// states, stream buffers, frame-variance analysers, scaling-list
// information) created in one pass from at most 128 aligned heap blocks, so
// that releasing the registry releases the whole set.
#pragma once

#include <cstdint>

#include "MpxMemoryPlan.h"
#include "tvenc.h"

namespace tvcore {

struct MpxBlockRegistry {
    static constexpr int kMaxBlocks = 128;
    void* m_pBlocks[kMaxBlocks] = {};
    int32_t m_nBlockCount = 0;

    // n bytes, 32-byte aligned; null when 128 blocks are held or the heap
    // is short. A null result is recorded as well.
    void* Alloc(uint64_t n);
    void FreeAll();
};

// What the factory reads of the encoder settings.
struct MpxCoreObjectSettings {
    int width = 0, height = 0;
    int chromaFormat = 1; // 0 4:0:0, 2 4:2:2, any other 4:2:0
    int lumaDepthOffset = 0, chromaDepthOffset = 0;
    int fieldCoding = 0;
    int cpuLevel = 0;
    int analysisDivisor = 4;
    // Stream-buffer size inputs.
    int bitsPerPicture = -1, bitsFallback = 0;
    int8_t sliceCount = 1;
    int extraBuffer = 0;
    int rawSizeLimit = 0, limitMode = 0, rawSizeAddend = 0;
    int largeContextRecords = 0;
    const tagTVENC_MATRIX_TABLE* scalingLists = nullptr; // its count is the number of data objects
    int scalingModeValue = 0, scalingClass = 0;
    // Record sizes of the pipeline's own record types.
    uint32_t mbRecordABytes = 256, mbRecordBBytes = 256, mbRecordCBytes = 64;
    uint32_t sliceRecordBytes = 1024, contextRecordBytes = 512, largeContextRecordBytes = 2048;
    uint32_t recordEBytes = 256, blockStatBytes = 256;
};

struct MpxCoreObjects : MpxMemoryPlan {
    MpxBlockRegistry m_registry;
    uint32_t m_bCreated = 0;

    void Init();
    uint32_t Prepare() { return 0; }
    // Both release the set; ReleaseAll also what a half-finished creation
    // left.
    void Release();
    void ReleaseAll();

    // Objects constructed in the blocks, destroyed before the blocks go.
    uint16_t m_nBuiltP16Pictures = 0, m_nBuiltPictures = 0, m_nBuiltAnalysisPictures = 0, m_nBuiltAnalysers = 0,
             m_nBuiltRcStates = 0, m_nBuiltScalingData = 0;
    bool m_bBuiltScalingInfo = false;

    // Runs the destructors of what was constructed; the blocks stay.
    void DestroyObjects();
};

// Stream-buffer bytes per buffer for these settings.
uint32_t CoreStreamBufferBytes(const MpxCoreObjectSettings& s);

// 0 on success, 1 when a block was refused or the processor level has no
// analyser class.
uint32_t createCoreObjects(MpxCoreObjects& set, const MpxCoreObjectSettings& settings);

} // namespace tvcore
