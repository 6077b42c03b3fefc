// The windowed picture-type decision: input pictures collect in a decision
// window; when it is full or the input has ended, a leading run of it gets
// its types (I, P, B), stored flags and GOP starts, and waits in display
// order in an output queue. Stored positions, I-picture placement and the
// remaining types are decided by three components.
#pragma once

#include <cstdint>
#include <vector>

#include "MpxIPicDecision.h"
#include "MpxPicTypeRecords.h"

namespace tvcore {

// Which window positions are stored pictures: one every M positions,
// phased on from the last stored picture, moved by surviving requests.
class MpxStoredPicDecision {
public:
    virtual ~MpxStoredPicDecision() = default;
    uint32_t Decide(int32_t n, int32_t anchorDistance, int32_t sinceStored, MpxPicTypeRequest* requests,
                    int32_t* stored);
};

// The type of every position from its flags and requests.
class MpxRemainPicDecision {
public:
    virtual ~MpxRemainPicDecision() = default;
    uint32_t Decide(int32_t count, int32_t sceneMode, const MpxPicTypeRequest* requests, const int32_t* stored,
                    const int32_t* iFlags, const int32_t* decided, int32_t* types);
};

class MpxPicTypeDecisionNew {
public:
    MpxPicTypeDecisionNew() = default;
    virtual ~MpxPicTypeDecisionNew() { Release(); }

    uint32_t Init(int32_t mode, int32_t capacity, int32_t reserved);
    uint32_t EnableQueueShift();
    uint32_t Start(const int32_t* fieldPair, const MpxPicSeqInfo& record, const int32_t* sceneMode,
                   const int32_t* placementMode, int32_t threshold);
    uint32_t PushPicture(const int32_t* maxRun, const int32_t* anchorDistance, const int32_t* reserved1,
                         const int32_t* reserved2, const MpxPicInfo* picture, int32_t* counts);
    uint32_t PopDecided(MpxDecidedPic* out);
    void Release();

    MpxTime LastITime() const { return lastI_; }
    int32_t State() const { return state_; }
    int32_t DecidedCount() const { return decidedCount_; }
    int32_t WaitingCount() const { return waitingCount_; }

    uint32_t flags = 0; // 0x81000000 after an allocation failure

private:
    uint32_t CheckTiming(const MpxPicInfo& p, int32_t maxRun) const;
    uint32_t DecideBatch(int32_t n, int32_t maxRun, int32_t anchorDistance, int32_t& outCount);
    void OutputBatch(int32_t d);
    static void Fold(uint32_t& status, uint32_t result);

    int32_t state_ = 0;
    int32_t decidedCount_ = 0, waitingCount_ = 0, readPos_ = -1;
    int32_t firstWindow_ = 0, endFlag_ = 0, lastIndex_ = -1, queueShift_ = 0, single_ = 0;
    MpxStoredPicDecision storedDecision_;
    MpxIPicDecision iDecision_;
    MpxRemainPicDecision remainDecision_;
    int32_t externalMode_ = 0;
    int32_t capacity_ = 0;
    int32_t fieldPair_ = 0;
    MpxPicSeqInfo record_;
    int32_t sceneMode_ = 0, placementMode_ = 0, threshold_ = 40;
    MpxTime lastGopStart_ = MpxTime::Unset(), lastI_ = MpxTime::Unset(), lastStored_ = MpxTime::Unset();
    int32_t pendingScene_ = 0, sinceI_ = 0, sinceStored_ = 0, storedDistance_ = -1;
    // Decision table and waiting pictures, capacity + 1 entries each.
    MpxPicTable table_;
    std::vector<MpxDecidedPic> output_;
    std::vector<uint32_t> outputStatus_;
    int32_t started_ = 0;
};

} // namespace tvcore
