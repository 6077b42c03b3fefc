// The memory plan of an encoder instance: where every piece of the working
// memory lies, how many there are, and the settings that size the buffer
// sets between the pipeline tasks. It is the leading part of the core's
// object set, published to the task realizer before encoding starts.
#pragma once

#include <cstdint>

namespace tvcore {

class CAvcNewScalingListInfo;
class CAvcNewScalingListInfoData;
namespace frames {
class CMpxFrame;
class CMpxP16Frame;
} // namespace frames

struct MpxMemoryPlan {
    uint8_t* m_pSliceRecords = nullptr;
    uint8_t* m_pContextRecords = nullptr;
    uint8_t* m_pMbRecordsA = nullptr;
    uint8_t* m_pMbRecordsB = nullptr;
    uint8_t* m_pMbRecordsC = nullptr;
    uint8_t* m_pStreamBuffers = nullptr;
    uint8_t* m_pRecordsE = nullptr;
    uint8_t* m_pMbRowTables = nullptr;
    frames::CMpxP16Frame* m_pP16Pictures = nullptr;
    frames::CMpxP16Frame* m_pP16RefPictures = nullptr;
    frames::CMpxFrame* m_pAnalysisPictures = nullptr;
    uint8_t* m_pP16Storage = nullptr;
    uint8_t* m_pP16RefStorage = nullptr;
    uint8_t* m_pAnalysisStorage = nullptr;
    void* m_pAnalysers = nullptr;
    uint8_t* m_pBlockStats = nullptr;
    CAvcNewScalingListInfo* m_pScalingListInfo = nullptr;
    CAvcNewScalingListInfoData* m_pScalingListData = nullptr;
    uint32_t m_nP16PictureBytes = 0, m_nP16RefPictureBytes = 0;
    uint64_t m_nAnalyserStride = 0, m_nBlockStatStride = 0;
    frames::CMpxFrame* m_pPictures = nullptr;
    uint8_t* m_pPictureStorage = nullptr;
    uint32_t m_nPictureBytes = 0;
    uint8_t* m_pRcStates = nullptr;
    uint32_t m_nAnalysisPictureBytes = 0, m_nStreamBufferBytes = 0, m_nMbRecordsABytes = 0, m_nMbRecordsCBytes = 0,
             m_nMbRecordsBBytes = 0, m_nMbRowTableBytes = 0, m_nContextRecordBytes = 0, m_nRcStateBytes = 0;
    // Strides of the slice records and records E, whose types belong to the
    // pipeline tasks.
    uint32_t m_nSliceRecordBytes = 0, m_nRecordEBytes = 0;

    // Resource counts, set by the core before the objects are created.
    uint16_t m_nSliceRecordCount = 0, m_nContextCount = 0, m_nMbSetCountA = 0, m_nMbSetCountB = 0,
             m_nMbSetCountC = 0, m_nStreamBufferCount = 0, m_nP16PictureCount = 0, m_nP16RefPictureCount = 0,
             m_nAnalysisPictureCount = 0, m_nRecordECount = 0, m_nMbRowTableCount = 0, m_nRcStateCount = 0,
             m_nPictureCount = 0;

    // Settings of the buffer-set pools and the picture flow.
    uint8_t poolDepth[7] = {};
    uint8_t poolLimit[7] = {};
    uint8_t reserved0 = 0;
    uint8_t refCount = 1;
    uint8_t reserved1 = 0;
    uint8_t delay = 0;        // analysis delay in pictures
    uint8_t refMbHold = 0;    // kind-A sets of reference pictures held back, minus one
    uint8_t outputRecon = 0;  // reconstructed pictures go to the caller
    uint8_t stashFactor = 0, stashExtra = 0;
    uint8_t fieldsPerFrame = 1;
    uint8_t partMaskMode = 0;
    uint8_t secondGSets = 0;
    uint8_t extraKSets = 0;
    uint8_t taskGEnabled = 1;
};

// How each pipeline task runs: indexed by task number 0 to 18.
struct MpxTaskTableEntry {
    uint8_t runMode = 0;   // 0 one run per unit, each a part of the set; 1, 2 one run per set
    uint8_t reserved = 0;
    uint8_t unitByte = 0;  // read by the task unit
    uint8_t unitCount = 0;
};

struct MpxTaskTable {
    MpxTaskTableEntry entries[19];
};

} // namespace tvcore
