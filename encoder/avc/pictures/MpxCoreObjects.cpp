#include "MpxCoreObjects.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "AvcScalingLists.h"
#include "CMpxFrameVariance.h"
#include "MpxRcRecords.h"
#include "PictureClasses.h"

namespace tvcore {

namespace {

// A rate-control state: the task's model state, its history and the two
// counters behind it.
struct MpxRcStateRecord {
    MpxRcTaskState state;
    MpxRcHistoryEntry history[61];
    int32_t counters[2] = {0, 0};
};

template <class T>
void DestroyArray(T* objects, int n)
{
    for (int i = 0; objects && i < n; ++i)
        objects[i].~T();
}

uint32_t ChromaCode(int chroma) { return chroma == 2 ? frames::kChroma422 : chroma == 0 ? frames::kChroma400 : frames::kChroma420; }

bool AnalyserLevel(int level) { return level == 0 || (level >= 7 && level <= 11) || level == 13; }

} // namespace

void* MpxBlockRegistry::Alloc(uint64_t n)
{
    if (m_nBlockCount >= kMaxBlocks)
        return nullptr;
    void* p = MpxAlignedAlloc(n);
    m_pBlocks[m_nBlockCount++] = p;
    return p;
}

void MpxBlockRegistry::FreeAll()
{
    for (int i = 0; i < kMaxBlocks; ++i) {
        if (m_pBlocks[i])
            MpxAlignedFree(m_pBlocks[i]);
        m_pBlocks[i] = nullptr;
    }
    m_nBlockCount = 0;
}

void MpxCoreObjects::Init()
{
    for (void*& p : m_registry.m_pBlocks)
        p = nullptr;
    m_registry.m_nBlockCount = 0;
    m_bCreated = 0;
}

// Objects in the blocks that hold memory of their own (the analysers' maps,
// the scaling-list entries) are destroyed before their blocks are freed.
void MpxCoreObjects::DestroyObjects()
{
    const int p16 = std::min<int>(m_nBuiltP16Pictures, m_nP16PictureCount + m_nP16RefPictureCount);
    DestroyArray(m_pP16Pictures, p16);
    DestroyArray(m_pPictures, m_nBuiltPictures);
    DestroyArray(m_pAnalysisPictures, m_nBuiltAnalysisPictures);
    DestroyArray(static_cast<CMpxFrameVariance_C*>(m_pAnalysers), m_nBuiltAnalysers);
    DestroyArray(reinterpret_cast<MpxRcStateRecord*>(m_pRcStates), m_nBuiltRcStates);
    if (m_bBuiltScalingInfo && m_pScalingListInfo)
        m_pScalingListInfo->~CAvcNewScalingListInfo();
    DestroyArray(m_pScalingListData, m_nBuiltScalingData);
    m_nBuiltScalingData = 0;
    m_nBuiltP16Pictures = m_nBuiltPictures = m_nBuiltAnalysisPictures = m_nBuiltAnalysers = m_nBuiltRcStates = 0;
    m_bBuiltScalingInfo = false;
}

void MpxCoreObjects::Release()
{
    if (m_bCreated == 1) {
        DestroyObjects();
        m_registry.FreeAll();
        m_bCreated = 0;
    }
}

void MpxCoreObjects::ReleaseAll()
{
    Release();
    DestroyObjects();
    m_registry.FreeAll();
}

uint32_t CoreStreamBufferBytes(const MpxCoreObjectSettings& s)
{
    const int64_t bits = s.bitsPerPicture != -1 ? s.bitsPerPicture : s.bitsFallback;
    const int64_t perSlice = ((bits + 7) / 8 + 8 + 31) & ~int64_t(31);
    const int64_t n = s.sliceCount;
    int64_t payload = perSlice * n;
    if (s.rawSizeLimit && s.limitMode == 1) {
        const int64_t dl = 8 + s.lumaDepthOffset, dc = 8 + s.chromaDepthOffset;
        const int64_t k = s.chromaFormat == 0 ? 0 : s.chromaFormat == 2 ? 128 : 64;
        const int64_t mbBytes = ((((256 * dl + 2 * k * dc + 135) >> 3) + 31) & ~int64_t(31));
        const int64_t rows = s.fieldCoding == 1 ? (s.height >> 5) : (s.height >> 4);
        const int64_t raw = mbBytes * (s.width >> 4) * rows + s.rawSizeAddend;
        payload = std::min(payload, raw);
    }
    return uint32_t((8224 + payload + (s.extraBuffer ? 2176 * n : 0) + 31) & ~int64_t(31));
}

uint32_t createCoreObjects(MpxCoreObjects& o, const MpxCoreObjectSettings& s)
{
    const int W = s.width, H = s.height;
    const int mbx = W >> 4, mby = H >> 4, mbs = mbx * mby;
    const int field = s.fieldCoding ? 1 : 0;
    const uint32_t F = ChromaCode(s.chromaFormat);
    const uint64_t w16 = uint64_t((W + 15) & ~15), h32 = uint64_t((H + 31) & ~31);
    const uint64_t L = (2 * w16 + 95) & ~uint64_t(31), pc = (w16 + 63) & ~uint64_t(31);
    auto chromaPart = [&](uint64_t rows420, uint64_t rows422) -> uint64_t {
        switch (F) {
        case frames::kChroma420:
            return rows420 * pc + 32;
        case frames::kChroma422:
            return rows422 * pc + 32;
        case frames::kChroma400:
            return 0;
        default:
            return L;
        }
    };
    const uint64_t sizeA = (h32 * L + 2 * chromaPart(h32 / 2, h32) + 64 + 31) & ~uint64_t(31);
    const uint64_t sizeB = ((h32 + 64) * L + 2 * chromaPart(h32 / 2 + 32, h32 + 64) + 64 + 31) & ~uint64_t(31);
    const uint64_t sizeQ = (frames::CMpxFrame::RequiredBufferSize(W, H, 16, 32, F) + 31) & ~uint64_t(31);
    const uint32_t sizeS = CoreStreamBufferBytes(s);

    MpxBlockRegistry& reg = o.m_registry;
    o.DestroyObjects();
    reg.FreeAll();
    auto block = [&](uint64_t n) { return static_cast<uint8_t*>(reg.Alloc(n)); };

    o.m_nMbRecordsABytes = uint32_t(mbs) * s.mbRecordABytes;
    if (!(o.m_pMbRecordsA = block(uint64_t(o.m_nMbSetCountA) * o.m_nMbRecordsABytes)))
        return 1;
    std::memset(o.m_pMbRecordsA, 0, uint64_t(o.m_nMbSetCountA) * o.m_nMbRecordsABytes);
    o.m_nMbRecordsBBytes = uint32_t(mbs) * s.mbRecordBBytes;
    if (!(o.m_pMbRecordsB = block(uint64_t(o.m_nMbSetCountB) * o.m_nMbRecordsBBytes)))
        return 1;
    o.m_nSliceRecordBytes = s.sliceRecordBytes;
    if (!(o.m_pSliceRecords = block(uint64_t(o.m_nSliceRecordCount) * s.sliceRecordBytes)))
        return 1;
    std::memset(o.m_pSliceRecords, 0, uint64_t(o.m_nSliceRecordCount) * s.sliceRecordBytes);
    o.m_nContextRecordBytes = s.largeContextRecords ? s.largeContextRecordBytes : s.contextRecordBytes;
    if (!(o.m_pContextRecords = block(uint64_t(o.m_nContextCount) * o.m_nContextRecordBytes)))
        return 1;
    std::memset(o.m_pContextRecords, 0, uint64_t(o.m_nContextCount) * o.m_nContextRecordBytes);

    o.m_nRcStateBytes = sizeof(MpxRcStateRecord);
    if (!(o.m_pRcStates = block(uint64_t(o.m_nRcStateCount) * sizeof(MpxRcStateRecord))))
        return 1;
    auto* rc = reinterpret_cast<MpxRcStateRecord*>(o.m_pRcStates);
    for (int i = 0; i < o.m_nRcStateCount; ++i, ++o.m_nBuiltRcStates) {
        new (&rc[i]) MpxRcStateRecord();
        MpxRcTaskState::Init(rc[i].state);
    }

    void* info = block(sizeof(CAvcNewScalingListInfo));
    if (!info)
        return 1;
    o.m_pScalingListInfo = new (info) CAvcNewScalingListInfo();
    o.m_bBuiltScalingInfo = true;
    // The caller's custom lists: their entries in a block of the set too.
    const int nData = CAvcNewScalingListInfo::CustomCountOf(s.scalingLists);
    CAvcNewScalingListInfoData* data = nullptr;
    if (nData > 0) {
        if (!(data = static_cast<CAvcNewScalingListInfoData*>(reg.Alloc(uint64_t(nData) * sizeof *data))))
            return 1;
        for (int i = 0; i < nData; ++i, ++o.m_nBuiltScalingData)
            ::new (&data[i]) CAvcNewScalingListInfoData();
    }
    o.m_pScalingListData = data;
    if (o.m_pScalingListInfo->Create(s.scalingModeValue, s.scalingClass, s.scalingLists, data) != 0)
        return 1;

    o.m_nRecordEBytes = s.recordEBytes;
    if (!(o.m_pRecordsE = block(uint64_t(o.m_nRecordECount) * s.recordEBytes)))
        return 1;

    const int p16Total = o.m_nP16PictureCount + o.m_nP16RefPictureCount;
    void* p16 = block(uint64_t(p16Total) * sizeof(frames::CMpxP16Frame));
    if (!p16)
        return 1;
    o.m_pP16Pictures = static_cast<frames::CMpxP16Frame*>(p16);
    for (int i = 0; i < p16Total; ++i, ++o.m_nBuiltP16Pictures)
        ::new (&o.m_pP16Pictures[i]) frames::CMpxP16Frame();
    o.m_pP16RefPictures = o.m_pP16Pictures + o.m_nP16PictureCount;
    o.m_nP16PictureBytes = uint32_t(sizeA);
    if (!(o.m_pP16Storage = block(o.m_nP16PictureCount * sizeA)))
        return 1;
    for (int i = 0; i < o.m_nP16PictureCount; ++i) {
        o.m_pP16Pictures[i].AttachBuffer(o.m_pP16Storage + i * sizeA, uint32_t(sizeA));
        o.m_pP16Pictures[i].SetLayout(W, H, 16, 0, F);
    }

    // Analysers of the processor level; levels without a class end here.
    if (!AnalyserLevel(s.cpuLevel))
        return 1;
    void* analysers = block(uint64_t(o.m_nContextCount) * sizeof(CMpxFrameVariance_C));
    if (!analysers)
        return 1;
    o.m_pAnalysers = analysers;
    o.m_nAnalyserStride = sizeof(CMpxFrameVariance_C);
    for (int i = 0; i < o.m_nContextCount; ++i, ++o.m_nBuiltAnalysers)
        new (static_cast<CMpxFrameVariance_C*>(analysers) + i) CMpxFrameVariance_C();
    o.m_nBlockStatStride = s.blockStatBytes;
    if (!(o.m_pBlockStats = block(uint64_t(o.m_nContextCount) * s.blockStatBytes)))
        return 1;
    std::memset(o.m_pBlockStats, 0, uint64_t(o.m_nContextCount) * s.blockStatBytes);
    // Each block-statistics record leads with its analyser.
    for (int i = 0; i < o.m_nContextCount; ++i) {
        void* analyser = static_cast<CMpxFrameVariance_C*>(analysers) + i;
        std::memcpy(o.m_pBlockStats + uint64_t(i) * s.blockStatBytes, &analyser, sizeof analyser);
    }

    o.m_nP16RefPictureBytes = uint32_t(sizeB);
    if (!(o.m_pP16RefStorage = block(o.m_nP16RefPictureCount * sizeB)))
        return 1;
    for (int i = 0; i < o.m_nP16RefPictureCount; ++i) {
        o.m_pP16RefPictures[i].AttachBuffer(o.m_pP16RefStorage + i * sizeB, uint32_t(sizeB));
        o.m_pP16RefPictures[i].SetLayout(W, H, 16, 32, F);
    }

    void* pictures = block(uint64_t(o.m_nPictureCount) * sizeof(frames::CMpxFrame));
    if (!pictures)
        return 1;
    o.m_pPictures = static_cast<frames::CMpxFrame*>(pictures);
    for (int i = 0; i < o.m_nPictureCount; ++i, ++o.m_nBuiltPictures)
        ::new (&o.m_pPictures[i]) frames::CMpxFrame();
    o.m_nPictureBytes = uint32_t(sizeQ);
    if (!(o.m_pPictureStorage = block(o.m_nPictureCount * sizeQ)))
        return 1;
    for (int i = 0; i < o.m_nPictureCount; ++i) {
        o.m_pPictures[i].AttachBuffer(o.m_pPictureStorage + i * sizeQ, uint32_t(sizeQ));
        o.m_pPictures[i].Allocate(W, H, 16, 32, F);
    }

    o.m_nMbRecordsCBytes = uint32_t(mbs >> field) * s.mbRecordCBytes;
    if (!(o.m_pMbRecordsC = block(uint64_t(o.m_nMbSetCountC) * o.m_nMbRecordsCBytes)))
        return 1;
    std::memset(o.m_pMbRecordsC, 0, uint64_t(o.m_nMbSetCountC) * o.m_nMbRecordsCBytes);

    o.m_nStreamBufferBytes = sizeS;
    if (!(o.m_pStreamBuffers = block(uint64_t(o.m_nStreamBufferCount) * sizeS)))
        return 1;

    const int divisor = s.analysisDivisor > 0 ? s.analysisDivisor : 1;
    const int wd = int16_t(W / divisor), hd = int16_t(H / divisor) >> field;
    const uint64_t sizeD = (frames::CMpxFrame::RequiredBufferSize(wd, hd, 0, 0, frames::kChroma400) + 31) &
                           ~uint64_t(31);
    void* reduced = block(uint64_t(o.m_nAnalysisPictureCount) * sizeof(frames::CMpxFrame));
    if (!reduced)
        return 1;
    o.m_pAnalysisPictures = static_cast<frames::CMpxFrame*>(reduced);
    for (int i = 0; i < o.m_nAnalysisPictureCount; ++i, ++o.m_nBuiltAnalysisPictures)
        ::new (&o.m_pAnalysisPictures[i]) frames::CMpxFrame();
    o.m_nAnalysisPictureBytes = uint32_t(sizeD);
    if (!(o.m_pAnalysisStorage = block(o.m_nAnalysisPictureCount * sizeD)))
        return 1;
    for (int i = 0; i < o.m_nAnalysisPictureCount; ++i) {
        o.m_pAnalysisPictures[i].AttachBuffer(o.m_pAnalysisStorage + i * sizeD, uint32_t(sizeD));
        o.m_pAnalysisPictures[i].Allocate(wd, hd, 0, 0, frames::kChroma400);
    }

    // Row tables: rows 0 to MBY of 16-byte cells whose first two words start
    // at zero.
    o.m_nMbRowTableBytes = uint32_t(((16 * mbx + 31) >> 5) * (mby + 1) * 32);
    if (!(o.m_pMbRowTables = block(uint64_t(o.m_nMbRowTableCount) * o.m_nMbRowTableBytes)))
        return 1;
    std::memset(o.m_pMbRowTables, 0, uint64_t(o.m_nMbRowTableCount) * o.m_nMbRowTableBytes);

    o.m_bCreated = 1;
    return 0;
}

} // namespace tvcore
