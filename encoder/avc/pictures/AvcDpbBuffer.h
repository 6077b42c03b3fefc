// The decoded-picture buffer as the decoder of our stream keeps it: which
// reconstructed pictures are short- or long-term references, their frame
// and picture numbers and POCs, and when each picture leaves in output
// order. An entry holds a frame, a field pair or a single field; its index
// is where the core keeps that picture's reconstruction.
#pragma once

#include <cstdint>

#include "AvcRefListState.h"

namespace tvcore {

constexpr int kDpbMaxEntries = 128;
constexpr int32_t kDpbErrCall = int32_t(0x80000000u); // wrong call order or size
constexpr int32_t kDpbErrFullDraining = 512;         // full, but entries will free after output
constexpr int32_t kDpbErrFull = 8192;
constexpr int32_t kDpbErrNothingToEmit = 1024;
constexpr int32_t kDpbErrRefInProgress = 4096; // a reference is still being coded

enum AvcDpbOutput { OutNone = 0, OutWaiting = 1, OutSelected = 2, OutNumbered = 3, OutEmitting = 4, OutDone = 5 };

struct AvcDpbField {
    uint32_t m_timing[3] = {};
    int32_t m_bHasTiming = 0;
    int32_t m_nInUse = 0; // reference sets of pictures in flight holding it
    int32_t m_bInProgress = 0;
    int32_t m_nOutput = OutNone;
    int32_t m_bSlotFlag = 0;
    int32_t m_nSliceType = 0;
    int32_t m_nPoc = 0;
    int32_t m_nPicNum = 0;
    int32_t m_nDecodeIndex = 0;
    int32_t m_nOutputNumber = -1;
    int32_t m_nPictureId = 0;
    uint8_t m_nFlags[4] = {}; // output bits, caller byte, missing partner, held

    bool MissingPartner() const { return m_nFlags[2] != 0; }
};

struct AvcDpbEntry {
    int32_t m_nIndex = 0;
    AvcDpbField m_field[2];
    int32_t m_nStructure = 0; // 1 top, 2 bottom, 4 coded as frame
    int32_t m_nFrameNum = 0;  // LongTermFrameIdx once long-term
    int32_t m_nFrameNumCopy = 0;
    int32_t m_bWasReference = 0;
    int32_t m_nRef = 0; // 0 unused, 1 short-term, 2 long-term
    int32_t m_nPendingOp = 0;

    // POC of the only present parity, or the smaller of both.
    int32_t OutputKey() const;
};

// What EmitNext hands out.
struct AvcDpbEmitted {
    int32_t entry = -1;
    int32_t structure = 0; // 7 frame, 3 pair, 1 or 2 single field
    int32_t poc[2] = {};
    int32_t decodeIndex[2] = {};
    uint8_t flags[2] = {};
};

class AvcDpbBuffer {
public:
    enum PendingOp { OpUnused = 1, OpLongTerm = 2, OpShortTerm = 3 };

    int32_t Init(uint32_t capacity, uint32_t reorderLimit);

    int32_t StoreFrame(AvcRefListState& refList, int32_t maxFrameNum, int32_t numRefFrames, int32_t refFlags,
                       int32_t sliceType, int32_t frameNum, int32_t pocTop, int32_t pocBottom, bool noOutput,
                       bool newPicture, uint8_t callerByte, bool continued, const uint32_t* timing);
    int32_t StoreField(AvcRefListState& refList, int32_t maxFrameNum, int32_t numRefFrames, int32_t refFlags,
                       int32_t sliceType, bool bottom, int32_t frameNum, int32_t poc, bool newPicture,
                       uint8_t callerByte, bool continued, const uint32_t* timing);
    // newOutput: pictures numbered for output by this marking.
    int32_t Mark(int32_t* newOutput);
    int32_t CountReady(int32_t* flush) const;
    int32_t EmitNext(AvcDpbEmitted* out);
    void CompleteEmitted();
    void ReleaseLists(const AvcRefListState& refList);

    // Memory-management operations on the stored picture, applied by Mark.
    void BeginPending();
    void UnmarkShortTerm(int32_t difference);
    void UnmarkLongTerm(int32_t longTermPicNum);
    void ShortToLongTerm(int32_t difference, int32_t longTermIdx);
    void PicNumToLongTerm(int32_t picNum, int32_t longTermIdx);
    void SetMaxLongTermIdx(int32_t maxPlus1);
    void CurrentToLongTerm(int32_t longTermIdx);
    void AllUnused(bool currentLongTerm);
    // Keeps the short-term references whose PicNum is in one of the first
    // two lists and the long-term ones whose number is in the third.
    void KeepOnly(const int32_t* picNums0, int n0, const int32_t* picNums1, int n1, const int32_t* longTerm, int nl);

    // 4096 when a picture of the reference set is still being coded.
    int32_t CheckReferencesDone(const AvcRefListState& refList) const;
    // An entry never released or bumped (-1 none); returns the previous one.
    int32_t SetProtected(int32_t entry);

    int32_t CountReferences() const;
    int32_t CountFree() const;
    const AvcDpbEntry& Entry(int i) const { return m_entries[i]; }
    int32_t Current() const { return m_nCurrent; }

private:
    bool FreeParity(const AvcDpbEntry& e, int p) const;
    bool FreeEntry(int i) const;
    int32_t FindFree(int32_t* code) const;
    void ResetEntry(int i);
    void MarkMissingPartner();
    void BeginStore(bool newPicture, int32_t refFlags, bool continued);
    void FillParity(AvcDpbEntry& e, int p, int32_t sliceType, int32_t poc, bool noOutput, uint8_t callerByte,
                    const uint32_t* timing);
    void RefreshPicNums(int32_t frameNum, int32_t maxFrameNum, int fieldParity);
    void RecordCurrent(int entry, int32_t refFlags, int32_t frameNum, int32_t structure, int32_t maxFrameNum,
                       int32_t numRefFrames, int32_t minPoc);
    int32_t FrameNumWrap(const AvcDpbEntry& e) const;
    int32_t CurrPicNum() const;
    void SetStoredOutput(int state);
    void SlidingWindow();
    void ApplyPending();
    void Bump();
    int32_t NumberSelected();
    void ReleaseEntry(int i);
    void ReleaseAll();
    void AddInUse(const AvcRefListState& refList, int delta);
    void BuildLists(AvcRefListState& st, int cur, bool field, bool bottom, int32_t pocTop, int32_t pocBottom);
    bool FindNumber(int32_t number, int* entry, int* parity) const;

    AvcDpbEntry m_entries[kDpbMaxEntries];
    int32_t m_bStoreOpen = 0;
    uint32_t m_nReorderLimit = 0;
    uint32_t m_nCapacity = 0;
    int32_t m_bFlush = 0;
    int32_t m_nOutputCounter = 0;
    int32_t m_nNextEmit = 0;
    int32_t m_nDecodeCounter = 0;
    int32_t m_nNextDone = 0;
    int32_t m_nPictureCounter = 0;
    int32_t m_nRefBit = 0;
    int32_t m_bContinued = 0;
    int32_t m_nCurrent = -1;
    int32_t m_nCurRefFlags = 0;
    int32_t m_nCurFrameNum = 0;
    int32_t m_nCurStructure = 0;
    int32_t m_nMaxFrameNum = 0;
    int32_t m_nNumRefFrames = 0;
    int32_t m_nCurDecodeIndex = 0;
    int32_t m_nCurMinPoc = 0;
    int32_t m_nLastResult = 0;
    int32_t m_nPendingFlags = 0;
    int32_t m_nMaxLongTermIdxPlus1 = 0;
    int32_t m_nProtected = -1;
};

} // namespace tvcore
