// What the three buffer-control variants share: the rings, pools, delay
// lines and rerun stashes of all of them (each variant sizes only its own),
// the per-task state words, rerun states, part and completion counters,
// set-up from the memory plan, the analysis and look-ahead tasks at the
// head of the pipeline, the finishing and coding tasks at its end, reruns,
// retirement, supply of input, scheduling and the status operations. A
// variant states in its table (VariantTraits) where these differ and
// codes only the stages between head and end.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "CMpxBufferControl.h"

namespace tvcore {

class CAvcBufferControlCommon : public CMpxBufferControl {
public:
    explicit CAvcBufferControlCommon(MpxBufferControlKind kind);

    uint32_t Initialize(const MpxMemoryPlan* plan, const MpxTaskTable* tasks) override;
    // Tasks A, E, F and I (and task I's hand-out where the variant has no
    // word exchange) are shared; the stages between are the variant's.
    void AcquireBuffers(int32_t task, uint64_t* out, int32_t* outStatus) override;
    int32_t ReleaseBuffers(int32_t task, int32_t part, const int32_t* result) override;
    void NextParameterBlock(int32_t task, void** out) override;
    void SupplyBuffers(void* inputPicture, void* inputRecord, void* returnedRecon,
                       void* returnedStreamBuffer) override;
    void MarkTaskDone(int32_t task) override;
    int32_t PendingMask() override;
    int32_t GetCompletedCount(int32_t task) override;
    int32_t GetPartIndex(int32_t task) override;
    int32_t IsPictureComplete(int32_t task, const int32_t* result) override;
    void SetEndPoint(int32_t lastPicture) override;
    int32_t NextReadyTask() override;
    int32_t IsTaskActive(int32_t task) override;

    MpxBufferControlKind Kind() const { return kind_; }

    // Per task number.
    uint32_t m_taskState[kBufferControlTasks] = {};
    int32_t m_rerunState[kBufferControlTasks] = {};
    int32_t m_completed[kBufferControlTasks] = {};
    int32_t m_partIndex[kBufferControlTasks] = {};
    int32_t m_partCount[kBufferControlTasks] = {};
    MpxBufferSet m_current[kBufferControlTasks];
    MpxRing<MpxBufferSet> m_stash[kBufferControlTasks]; // rerun stashes of tasks 8 to 13

    // Kept settings.
    int32_t m_poolDepth[7] = {};
    int32_t m_limitE = 0, m_limitM = 0, m_limitK = 0;
    int32_t m_delay = 0, m_refCount = 0, m_refMbHold = 0, m_refReducedHold = 0;
    int32_t m_partMaskMode = 0, m_secondGSets = 0, m_extraKSets = 0, m_taskGEnabledSetting = 0;
    int32_t m_taskEEnabled = 1, m_taskJEnabled = 1, m_taskGEnabled = 1;

    // Progress.
    int32_t m_nextSequence = 0;
    int32_t m_lastInputTaken = -1, m_lastPictureA = -1, m_lastPictureE = -1, m_lastPictureDZ = -1;
    int32_t m_handoutStatus = 0;
    int32_t m_rerunDeferred = 0, m_rowTableDeferred = 0;
    int32_t m_partMaskWidth = 2, m_partBits = 0;
    int32_t m_keptR3 = 0; // intra: the last r3 task I reported

    // Free and held memory besides the base rings.
    MpxRing<void*> m_parameterBlocks, m_freeReducedPictures, m_freeLookaheadArrays, m_freeMbArraysM,
        m_freeMbArraysK, m_prevReducedPictures, m_refReducedPictures, m_nonRefReconPictures, m_refMbArrays,
        m_freeRecordsE, m_rowTables, m_freeRecordsM, m_freeAnalysisRecords, m_freeExtraPictures,
        m_refExtraPictures, m_exchangeI, m_exchangeM;
    MpxRing<uint32_t> m_refReducedNumbers, m_refReconNumbers;
    MpxRing<MpxNonRefInfo> m_nonRefReconInfo;
    TCQueue<unsigned long long> m_delayInputRecords, m_delayInputPictures, m_delayReducedPictures,
        m_delayLookaheadArrays, m_delayAnalysisRecords;

    // Buffer-set pools between the tasks.
    MpxRing<MpxBufferSet> m_setsE, m_setsM, m_setsG, m_setsG2, m_setsDZ, m_setsY, m_setsK, m_setsJ, m_setsQO,
        m_setsPool3, m_setsI, m_setsF, m_setsRetire;
    MpxRing<MpxRetireToken> m_retireTokens;

    // Where the variants differ in scheduling and in the state bits that
    // the end of the pipeline hands back; everything else of the shared
    // steps below is the same for all of them.
    enum StepKind { Plain, PassJ, PassG };
    struct SchedStep {
        int32_t task;
        uint32_t ready;
        StepKind kind;
    };
    struct VariantTraits {
        // Tasks in the order they are asked, tail of the pipeline first;
        // then the head (task M's ready word, tasks E and A).
        SchedStep steps[8];
        int nSteps;
        uint32_t mReady;
        bool headWaitsIdle;  // tasks E and A start only while M and G are idle
        bool rerunNeedsIdle; // a rerun is handed out only to an idle task
        // Task M's bits: given back by a commit, by a row table.
        int mCommitBit, mRowBit;
        bool rowBitAlways;   // the intra pipeline sets them without conditions
        bool deferRowTables; // with part masks, task F's row table waits for task I
        int fRowWord;        // the row table's word in task F's set
        // Bits cleared while a rerun runs and set again at the commit.
        int noRerunBits[8][2];
        int nNoRerunBits;
        // Tasks that keep their last sets for a rerun.
        int stashTasks[6];
        int nStashTasks;
        // Retirement: the task that waits for a kind-B array, the bit of
        // task DZ it gives back (-1 none).
        int mbKTask, retireDZBit;
        // Task I's set: where the stream buffer goes in (-1: the variant
        // hands it out itself) and a hand-out word set to null (-1 none).
        int iStreamWord, iNullWord;
        // Task F's set: the words it takes from its pool (the row table
        // follows them) and the order it hands them out in.
        int fFrom[8];
        int nFFrom;
        int fOut[8];
        int nFOut;
        // Per task number: the state word at set-up and the idle bit (0 for
        // a task the variant keeps no state word for).
        uint32_t initialState[kBufferControlTasks];
        uint32_t idleBit[kBufferControlTasks];
    };

protected:
    void SetBit(int32_t task, int bit) { m_taskState[task] |= 1u << bit; }
    void ClearBit(int32_t task, int bit) { m_taskState[task] &= ~(1u << bit); }
    bool HasBit(int32_t task, int bit) const { return (m_taskState[task] >> bit) & 1u; }
    bool LastPart(int32_t task) const { return m_partIndex[task] >= m_partCount[task] - 1; }
    // Advances the part index; true at the wrap to part 0.
    bool AdvancePart(int32_t task);
    static MpxBufferSet MakeSet(std::initializer_list<void*> words, uint32_t sequence);
    static void Out(uint64_t* out, int pos, const void* p) { out[pos] = uint64_t(uintptr_t(p)); }
    // Copies the head of the task's stash into its current set (rerun flag
    // 1); an empty stash leaves the set as it is.
    void RestoreFromStash(int32_t task);
    // A pool's enough-sets condition: exactly `limit` sets left, or at the
    // end point none.
    static bool DrainedTo(const MpxRing<MpxBufferSet>& pool, int32_t limit, bool atEnd);
    bool AtEnd(int32_t counter) const { return counter == m_endPoint; }

    // The head of the pipeline, shared by the variants with their word
    // orders: task A (6) and task E (7).
    void AcquireA(uint64_t* out);
    void AcquireE(uint64_t* out);
    void ReleaseA(const int32_t* result);
    void ReleaseE();

    bool Chosen(int32_t task, uint32_t ready) const;
    uint32_t ReadyOf(int32_t task) const;
    // The rerun branch of a release: hands the rerun on at the last part.
    void HandOnRerun(int32_t task, int32_t next);
    // The same at the task before the coding end: tasks I and (with part
    // masks) F run again.
    void HandOnRerunToCoding(int32_t task);
    static void OutWords(uint64_t* out, const MpxBufferSet& s, std::initializer_list<int> order);
    // A task that takes its set from the pool of the task before it; true
    // when a set was taken (no rerun).
    bool AcquireRelay(int32_t task, MpxRing<MpxBufferSet>& pool, int32_t upTask, int upBit, int readyBit,
                      int busyBit);
    // Gives the set on to the next pool, stashed at its last part; the
    // result is 1 when stashed.
    int32_t ReleaseRelay(int32_t task, MpxRing<MpxBufferSet>& next, int32_t nextTask, int nextBit, int idleBit,
                         bool resetStatus);
    int32_t StashAtLastPart(int32_t task, const MpxBufferSet& set);
    void SetNoRerunBits(bool set);

    // Task F: the retire token and the row table.
    int32_t ReleaseF(const int32_t* r);
    // Task I: rerun, intermediate part or commit; CommitPicture is the
    // variant's part of the commit.
    int32_t ReleaseI(const int32_t* r);
    virtual void CommitPicture(const int32_t* r) = 0;
    virtual void AcquireStage(int32_t task, uint64_t* out, int32_t* outStatus) = 0;
    // r: the unit's result words, never null.
    virtual int32_t ReleaseStage(int32_t task, const int32_t* r) = 0;
    void AcquireI(uint64_t* out);
    void AcquireF(uint64_t* out);
    // A rerun of task F that takes words of the rerun's newer sets.
    virtual void PrepareRerunF() {}
    // Task J's (intra: task QO's) set goes on to task I, and at its last
    // part to task F; true at the last part.
    bool HandToCodingEnd(const MpxBufferSet& s, int32_t task);
    // A retired picture's recon picture (and extra picture) is held as a
    // reference or waits as a non-reference one; its array M with it.
    void KeepRetired(const MpxBufferSet& s, void* recon, void* extra, const MpxRetireToken& token, void* mbM);
    void DropRetired(const MpxRetireToken& token, void* mbM);
    // A picture that is not kept frees its recon picture (and extra picture)
    // and the retire set carries a held reference in their place.
    void ReplaceByHeldReference(uint32_t sequence, void*& recon, void** extra);
    void CommitTail(const int32_t* r, void* lookahead, void* recordE);
    void ScheduleRerunOfM();

    // Picture retirement pieces.
    // Releases held references beyond `keep` with the non-reference
    // pictures that follow each one.
    void ReleaseHeldReferences(int32_t keep);
    void RetireTail(const MpxBufferSet& s, int mbKWord, int recordMWord, const MpxRetireToken& token);
    int ReconFreeTask() const;
    int ReconFreeBit() const;
    void MarkReconFree() { SetBit(ReconFreeTask(), ReconFreeBit()); }
    // A picture leaves ring R: to the caller, or back to the free ring
    // unless R still holds it.
    void ReleasePicture(void* p, const MpxRing<void*>& from);
    void FreeMbArrayM(void* mb);
    void DelayMbArrayM(void* mb);
    // The pass-through of a disabled task: its acquire and release with an
    // all-zero result, handed to nobody.
    void PassThrough(int32_t task);

    uint32_t idleBit_[kBufferControlTasks] = {};
    bool hasStateWord_[kBufferControlTasks] = {};

private:
    uint32_t AllocateAll(const MpxMemoryPlan& plan);
    void Fill(const MpxMemoryPlan& plan);
    void SetInitialState();

    MpxBufferControlKind kind_;
    const VariantTraits* traits_;
};

} // namespace tvcore
