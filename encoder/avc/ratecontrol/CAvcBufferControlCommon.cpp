#include "CAvcBufferControlCommon.h"

#include "PictureClasses.h"

namespace tvcore {

namespace {

using Kind = MpxBufferControlKind;

void* At(uint8_t* base, uint64_t stride, int j) { return base ? base + stride * uint64_t(j) : nullptr; }

template <class T>
void* Element(T* base, int j)
{
    return base ? static_cast<void*>(base + j) : nullptr;
}

template <class F>
void FillRing(MpxRing<void*>& ring, int n, F item)
{
    for (int j = 0; j < n; ++j)
        ring.Append(item(j));
}

} // namespace

// What sets the variants apart besides their word orders; the last two
// rows are indexed by task number (task A is 6).
static const CAvcBufferControlCommon::VariantTraits& TraitsOf(MpxBufferControlKind kind);

CAvcBufferControlCommon::CAvcBufferControlCommon(MpxBufferControlKind kind) : kind_(kind), traits_(&TraitsOf(kind))
{
    for (int t = 0; t < kBufferControlTasks; ++t) {
        idleBit_[t] = traits_->idleBit[t];
        hasStateWord_[t] = idleBit_[t] != 0;
    }
}

uint32_t CAvcBufferControlCommon::AllocateAll(const MpxMemoryPlan& p)
{
    const int fpf = p.fieldsPerFrame;
    const int ref = kind_ == Kind::Intra ? 0 : (p.refCount);
    const int nonRef = kind_ == Kind::Intra ? p.m_nP16RefPictureCount : p.m_nP16RefPictureCount - ref;
    uint32_t code = 0;
    // Base rings.
    code |= m_inputRecords.Allocate(p.m_nContextCount);
    code |= m_inputPictures.Allocate(fpf * p.m_nP16PictureCount);
    code |= m_freeReconPictures.Allocate(p.m_nP16RefPictureCount);
    code |= m_freeStreamBuffers.Allocate(p.m_nStreamBufferCount);
    code |= m_refReconPictures.Allocate(ref + 1);
    code |= m_doneInputRecords.Allocate(p.m_nContextCount);
    code |= m_doneInputPictures.Allocate(p.m_nP16PictureCount);
    code |= m_doneReconPictures.Allocate(p.m_nP16RefPictureCount);
    code |= m_doneStreamBuffers.Allocate(p.m_nStreamBufferCount);
    // Rings of every variant.
    code |= m_parameterBlocks.Allocate(p.m_nSliceRecordCount);
    code |= m_freeReducedPictures.Allocate(p.m_nAnalysisPictureCount);
    code |= m_freeLookaheadArrays.Allocate(p.m_nMbSetCountC);
    code |= m_freeMbArraysM.Allocate(p.m_nMbSetCountA);
    code |= m_freeMbArraysK.Allocate(p.m_nMbSetCountB);
    code |= m_prevReducedPictures.Allocate(fpf);
    code |= m_nonRefReconPictures.Allocate(nonRef);
    code |= m_nonRefReconInfo.Allocate(nonRef);
    code |= m_refMbArrays.Allocate(p.refMbHold + 1);
    code |= m_freeRecordsE.Allocate(p.m_nRecordECount);
    code |= m_rowTables.Allocate(p.m_nMbRowTableCount);
    code |= m_freeRecordsM.Allocate(p.m_nRcStateCount);
    code |= m_refReconNumbers.Allocate(ref + 1);
    const uint32_t lineDepth = uint32_t(p.delay) + 1;
    code |= m_delayInputRecords.Allocate(lineDepth);
    code |= m_delayInputPictures.Allocate(lineDepth);
    code |= m_delayReducedPictures.Allocate(lineDepth);
    code |= m_delayLookaheadArrays.Allocate(lineDepth);
    code |= m_setsE.Allocate(p.poolDepth[0]);
    code |= m_setsM.Allocate(p.poolDepth[1]);
    code |= m_setsG.Allocate(p.poolDepth[2]);
    code |= m_setsG2.Allocate(p.poolDepth[2]);
    code |= m_setsI.Allocate(p.poolDepth[5]);
    code |= m_setsF.Allocate(p.poolDepth[5]);
    code |= m_setsRetire.Allocate(p.poolDepth[6]);
    code |= m_retireTokens.Allocate(1);
    // Rings of some variants; the others stay without storage.
    const bool reducedRefs = kind_ != Kind::Intra;
    const bool analysis = kind_ != Kind::General;
    code |= m_refReducedPictures.Allocate(reducedRefs ? ref * fpf : 0);
    code |= m_refReducedNumbers.Allocate(reducedRefs ? ref * fpf : 0);
    code |= m_freeAnalysisRecords.Allocate(analysis ? p.m_nContextCount : 0);
    code |= m_delayAnalysisRecords.Allocate(analysis ? lineDepth : 0);
    code |= m_freeExtraPictures.Allocate(kind_ == Kind::X86 ? p.m_nPictureCount : 0);
    code |= m_refExtraPictures.Allocate(kind_ == Kind::X86 ? ref + 1 : 0);
    code |= m_exchangeI.Allocate(kind_ == Kind::Intra ? 2 : 0);
    code |= m_exchangeM.Allocate(kind_ == Kind::Intra ? 2 : 0);
    switch (kind_) {
    case Kind::General:
        code |= m_setsDZ.Allocate(p.poolDepth[3]);
        code |= m_setsK.Allocate(p.poolDepth[4] + (p.extraKSets ? 2 : 0));
        code |= m_setsJ.Allocate(1);
        code |= m_setsY.Allocate(0);
        code |= m_setsQO.Allocate(0);
        code |= m_setsPool3.Allocate(0);
        break;
    case Kind::Intra:
        code |= m_setsPool3.Allocate(p.poolDepth[3]);
        code |= m_setsQO.Allocate(p.poolDepth[5]);
        code |= m_setsDZ.Allocate(0);
        code |= m_setsY.Allocate(0);
        code |= m_setsK.Allocate(0);
        code |= m_setsJ.Allocate(0);
        break;
    case Kind::X86:
        code |= m_setsDZ.Allocate(p.poolDepth[3]);
        code |= m_setsY.Allocate(p.poolDepth[4]);
        code |= m_setsK.Allocate(p.extraKSets ? 3 : 1);
        code |= m_setsJ.Allocate(1);
        code |= m_setsQO.Allocate(0);
        code |= m_setsPool3.Allocate(0);
        break;
    }
    // Stashes of an earlier set-up go now; they are sized last.
    for (auto& stash : m_stash)
        stash.Destroy();
    return code;
}

void CAvcBufferControlCommon::Fill(const MpxMemoryPlan& p)
{
    FillRing(m_freeReconPictures, p.m_nP16RefPictureCount, [&](int j) { return Element(p.m_pP16RefPictures, j); });
    FillRing(m_freeStreamBuffers, p.m_nStreamBufferCount,
             [&](int j) { return At(p.m_pStreamBuffers, p.m_nStreamBufferBytes, j); });
    FillRing(m_parameterBlocks, p.m_nSliceRecordCount,
             [&](int j) { return At(p.m_pSliceRecords, p.m_nSliceRecordBytes, j); });
    FillRing(m_freeReducedPictures, p.m_nAnalysisPictureCount,
             [&](int j) { return Element(p.m_pAnalysisPictures, j); });
    FillRing(m_freeLookaheadArrays, p.m_nMbSetCountC,
             [&](int j) { return At(p.m_pMbRecordsC, p.m_nMbRecordsCBytes, j); });
    FillRing(m_freeMbArraysM, p.m_nMbSetCountA, [&](int j) { return At(p.m_pMbRecordsA, p.m_nMbRecordsABytes, j); });
    FillRing(m_freeMbArraysK, p.m_nMbSetCountB, [&](int j) { return At(p.m_pMbRecordsB, p.m_nMbRecordsBBytes, j); });
    FillRing(m_prevReducedPictures, p.fieldsPerFrame, [&](int) { return Element(p.m_pAnalysisPictures, 0); });
    FillRing(m_freeRecordsE, p.m_nRecordECount, [&](int j) { return At(p.m_pRecordsE, p.m_nRecordEBytes, j); });
    FillRing(m_rowTables, p.m_nMbRowTableCount, [&](int j) { return At(p.m_pMbRowTables, p.m_nMbRowTableBytes, j); });
    FillRing(m_freeRecordsM, p.m_nRcStateCount, [&](int j) { return At(p.m_pRcStates, p.m_nRcStateBytes, j); });
    if (kind_ != Kind::General)
        FillRing(m_freeAnalysisRecords, p.m_nContextCount,
                 [&](int j) { return At(p.m_pBlockStats, p.m_nBlockStatStride, j); });
    if (kind_ == Kind::X86)
        FillRing(m_freeExtraPictures, p.m_nPictureCount, [&](int j) { return Element(p.m_pPictures, j); });
}

void CAvcBufferControlCommon::SetInitialState()
{
    for (int t = 0; t < kBufferControlTasks; ++t)
        m_taskState[t] = traits_->initialState[t];
    for (int t = 0; t < kBufferControlTasks; ++t) {
        m_rerunState[t] = 0;
        m_completed[t] = 0;
        m_partIndex[t] = 0;
        m_current[t] = MpxBufferSet{};
    }
    m_nextSequence = 0;
    m_lastInputTaken = m_lastPictureA = m_lastPictureE = m_lastPictureDZ = -1;
    m_handoutStatus = 0;
    m_rerunDeferred = m_rowTableDeferred = 0;
    m_partMaskWidth = 2;
    m_partBits = 0;
    m_keptR3 = 0;
    m_endPoint = -2;
}

uint32_t CAvcBufferControlCommon::Initialize(const MpxMemoryPlan* plan, const MpxTaskTable* tasks)
{
    if (!plan || !tasks)
        return kBufferControlAllocFailed;
    const MpxMemoryPlan& p = *plan;
    for (int i = 0; i < 7; ++i)
        m_poolDepth[i] = p.poolDepth[i];
    m_limitE = p.poolLimit[0];
    m_limitM = p.poolLimit[1];
    m_limitK = p.poolLimit[4];
    m_delay = p.delay;
    m_refCount = kind_ == Kind::Intra ? 0 : p.refCount;
    m_refMbHold = p.refMbHold;
    m_refReducedHold = p.refCount * p.fieldsPerFrame;
    m_outputRecon = p.outputRecon;
    m_partMaskMode = p.partMaskMode;
    m_secondGSets = p.secondGSets;
    m_extraKSets = p.extraKSets;
    m_taskGEnabledSetting = p.taskGEnabled;

    const uint32_t code = AllocateAll(p);
    if (code != 0)
        return code;
    Fill(p);
    SetInitialState();
    for (int t = 0; t < kBufferControlTasks; ++t) {
        const MpxTaskTableEntry& e = tasks->entries[t];
        // A set always has at least one part: with none, the task would
        // never reach its last part and the pipeline would stall.
        const int parts = e.runMode == 0 ? e.unitCount : 1;
        m_partCount[t] = parts < 1 ? 1 : parts;
    }

    const bool singleRefFrame = p.stashFactor == 1 && p.refCount == 1 && p.fieldsPerFrame == 1 && p.poolLimit[1] == 0;
    switch (kind_) {
    case Kind::General:
        m_taskEEnabled = !singleRefFrame;
        break;
    case Kind::X86:
        m_taskEEnabled = !(singleRefFrame && p.stashExtra == 0);
        break;
    case Kind::Intra:
        m_taskEEnabled = p.poolLimit[1] != 0;
        break;
    }
    m_taskJEnabled = kind_ == Kind::Intra ? 1 : tasks->entries[TaskJ].runMode != 2;
    m_taskGEnabled = kind_ == Kind::X86 ? (p.taskGEnabled != 0) : 1;

    uint32_t stashCode = 0;
    const int depth = p.stashFactor * p.fieldsPerFrame + p.stashExtra;
    for (int i = 0; i < traits_->nStashTasks; ++i)
        stashCode |= m_stash[traits_->stashTasks[i]].Allocate(depth);
    return stashCode;
}

void CAvcBufferControlCommon::NextParameterBlock(int32_t, void** out)
{
    if (m_parameterBlocks.Empty()) {
        *out = nullptr;
        return;
    }
    void* block = m_parameterBlocks.Take();
    m_parameterBlocks.Append(block);
    *out = block;
}

int CAvcBufferControlCommon::ReconFreeTask() const { return kind_ == Kind::General ? TaskDZ : TaskM; }
int CAvcBufferControlCommon::ReconFreeBit() const { return kind_ == Kind::General ? 0 : 1; }

void CAvcBufferControlCommon::SupplyBuffers(void* inputPicture, void* inputRecord, void* returnedRecon,
                                            void* returnedStreamBuffer)
{
    if (inputRecord) {
        m_inputRecords.Append(inputRecord);
        SetBit(TaskA, 0);
    }
    if (inputPicture) {
        m_inputPictures.Append(inputPicture);
        SetBit(TaskA, 1);
    }
    if (returnedRecon && !m_freeReconPictures.Contains(returnedRecon) && !m_refReconPictures.Contains(returnedRecon) &&
        !m_doneReconPictures.Contains(returnedRecon)) {
        m_freeReconPictures.Append(returnedRecon);
        MarkReconFree();
    }
    if (returnedStreamBuffer) {
        m_freeStreamBuffers.Append(returnedStreamBuffer);
        SetBit(TaskI, 0);
    }
}

void CAvcBufferControlCommon::MarkTaskDone(int32_t task)
{
    if (task >= 0 && task < kBufferControlTasks && hasStateWord_[task])
        m_taskState[task] |= idleBit_[task];
}

int32_t CAvcBufferControlCommon::PendingMask()
{
    uint32_t mask = 0;
    for (int t = 0; t < kBufferControlTasks; ++t)
        if (hasStateWord_[t] && !(m_taskState[t] & idleBit_[t]))
            mask |= idleBit_[t];
    return int32_t(mask);
}

int32_t CAvcBufferControlCommon::GetCompletedCount(int32_t task)
{
    return task >= 0 && task < kBufferControlTasks ? m_completed[task] : 0;
}

int32_t CAvcBufferControlCommon::GetPartIndex(int32_t task)
{
    return task >= 0 && task < kBufferControlTasks ? m_partIndex[task] : 0;
}

int32_t CAvcBufferControlCommon::IsPictureComplete(int32_t task, const int32_t*)
{
    if (m_partMaskMode)
        return m_partBits == (1 << m_partMaskWidth) - 1 ? 1 : 0;
    return task == TaskF ? 1 : 0;
}

void CAvcBufferControlCommon::SetEndPoint(int32_t lastPicture)
{
    m_endPoint = lastPicture;
    if (!m_setsE.Empty() && lastPicture == m_lastPictureA)
        SetBit(TaskE, 1);
    // The end can become known after task A has taken the last input: the
    // pictures still in its delay lines must then be drained as well.
    if (lastPicture == m_lastInputTaken && !m_delayInputRecords.Empty()) {
        SetBit(TaskA, 0);
        SetBit(TaskA, 1);
        SetBit(TaskA, 4);
    }
}

bool CAvcBufferControlCommon::AdvancePart(int32_t task)
{
    if (++m_partIndex[task] >= m_partCount[task]) {
        m_partIndex[task] = 0;
        return true;
    }
    return false;
}

MpxBufferSet CAvcBufferControlCommon::MakeSet(std::initializer_list<void*> words, uint32_t sequence)
{
    MpxBufferSet s;
    int i = 0;
    for (void* w : words)
        s.words[i++] = w;
    s.sequence = sequence;
    return s;
}

void CAvcBufferControlCommon::RestoreFromStash(int32_t task)
{
    if (m_stash[task].Empty())
        return;
    m_current[task] = m_stash[task].At(0);
    m_current[task].rerun = 1;
}

bool CAvcBufferControlCommon::DrainedTo(const MpxRing<MpxBufferSet>& pool, int32_t limit, bool atEnd)
{
    return atEnd ? pool.count == 0 : pool.count == limit;
}

// Task A: the current set is parameter block, new input record, delayed
// input record, new input picture, new reduced picture, previous reduced
// picture, new look-ahead array, then (general, x86) the delayed record of
// the previous acquisition and (intra, x86) the new analysis record.
void CAvcBufferControlCommon::AcquireA(uint64_t* out)
{
    MpxBufferSet& a = m_current[TaskA];
    void* block = m_parameterBlocks.Take();
    m_parameterBlocks.Append(block);
    void* previousDelayed = m_nextSequence != 0 ? a.words[2] : nullptr;
    void *record = nullptr, *picture = nullptr, *reduced = nullptr, *lookahead = nullptr, *analysis = nullptr;
    void* delayed = nullptr;
    if (m_lastInputTaken == m_endPoint) {
        delayed = reinterpret_cast<void*>(uintptr_t(m_delayInputRecords.Pop()));
        if (m_delayInputRecords.Empty())
            ClearBit(TaskA, 0);
    } else {
        record = m_inputRecords.Take();
        if (m_inputRecords.Empty())
            ClearBit(TaskA, 0);
        picture = m_inputPictures.Take();
        if (m_inputPictures.Empty())
            ClearBit(TaskA, 1);
        lookahead = m_freeLookaheadArrays.Take();
        if (m_freeLookaheadArrays.Empty())
            ClearBit(TaskA, 4);
        reduced = m_freeReducedPictures.Take();
        if (m_freeReducedPictures.Empty())
            ClearBit(TaskA, 2);
        if (kind_ != Kind::General)
            analysis = m_freeAnalysisRecords.Take();
        m_delayInputRecords.Push(uintptr_t(record));
        m_delayInputPictures.Push(uintptr_t(picture));
        m_delayReducedPictures.Push(uintptr_t(reduced));
        m_delayLookaheadArrays.Push(uintptr_t(lookahead));
        if (m_delayInputRecords.count > m_delay)
            delayed = reinterpret_cast<void*>(uintptr_t(m_delayInputRecords.Pop()));
        if (kind_ != Kind::General)
            m_delayAnalysisRecords.Push(uintptr_t(analysis));
    }
    void* previousReduced = m_prevReducedPictures.Take();
    if (m_prevReducedPictures.Empty())
        ClearBit(TaskA, 3);
    const uint32_t sequence = uint32_t(m_nextSequence++);
    ClearBit(TaskA, 5);

    switch (kind_) {
    case Kind::General:
        a = MakeSet({block, record, delayed, picture, reduced, previousReduced, lookahead, previousDelayed}, sequence);
        for (int i = 0; i < 8; ++i)
            Out(out, i, a.words[i]);
        break;
    case Kind::Intra:
        a = MakeSet({block, record, delayed, picture, reduced, previousReduced, lookahead, analysis}, sequence);
        for (int i = 0; i < 7; ++i)
            Out(out, i, a.words[i]);
        Out(out, 8, analysis);
        break;
    case Kind::X86:
        a = MakeSet({block, record, delayed, picture, reduced, previousReduced, lookahead, previousDelayed, analysis},
                    sequence);
        for (int i = 0; i < 9; ++i)
            Out(out, i, a.words[i]);
        break;
    }
}

// Task E: parameter block, input record, input picture, reduced picture,
// look-ahead array, record E (and the analysis record in the intra and x86
// variants).
void CAvcBufferControlCommon::AcquireE(uint64_t* out)
{
    const MpxBufferSet s = m_setsE.Take();
    void* recordE = m_freeRecordsE.Take();
    if (m_freeRecordsE.Empty())
        ClearBit(TaskE, 0);
    SetBit(TaskA, 6);
    MpxBufferSet& e = m_current[TaskE];
    e = MakeSet({s.words[0], s.words[1], s.words[2], s.words[3], s.words[4], recordE,
                 kind_ == Kind::General ? nullptr : s.words[5]},
                s.sequence);
    if (DrainedTo(m_setsE, m_limitE, AtEnd(m_lastPictureA)))
        ClearBit(TaskE, 1);
    ClearBit(TaskE, 2);
    Out(out, 0, e.words[0]);
    Out(out, 1, e.words[1]);
    Out(out, 2, e.words[3]);
    Out(out, 3, e.words[4]);
    Out(out, 4, e.words[5]);
}

void CAvcBufferControlCommon::ReleaseA(const int32_t* result)
{
    const MpxBufferSet& a = m_current[TaskA];
    if (a.words[2]) {
        void* picture = reinterpret_cast<void*>(uintptr_t(m_delayInputPictures.Pop()));
        void* reduced = reinterpret_cast<void*>(uintptr_t(m_delayReducedPictures.Pop()));
        void* lookahead = reinterpret_cast<void*>(uintptr_t(m_delayLookaheadArrays.Pop()));
        void* analysis = kind_ == Kind::General ? nullptr
                                                : reinterpret_cast<void*>(uintptr_t(m_delayAnalysisRecords.Pop()));
        const MpxBufferSet set = MakeSet({a.words[0], a.words[2], picture, reduced, lookahead, analysis}, a.sequence);
        // The reorder distance puts the set ahead of that many waiting ones;
        // one larger than the queue leaves it out.
        const uint32_t d = uint32_t(result ? result[0] : 0);
        if (d <= uint32_t(m_setsE.count))
            m_setsE.InsertAt(m_setsE.count - int32_t(d), set);
        if (m_setsE.Full())
            ClearBit(TaskA, 6);
        ++m_lastPictureA;
        if (m_setsE.count > m_limitE || AtEnd(m_lastPictureA))
            SetBit(TaskE, 1);
    }
    m_prevReducedPictures.Append(a.words[4]);
    SetBit(TaskA, 3);
    if (a.words[1]) {
        ++m_lastInputTaken;
        if (AtEnd(m_lastInputTaken) && !m_delayInputRecords.Empty()) {
            SetBit(TaskA, 0);
            SetBit(TaskA, 1);
            SetBit(TaskA, 4);
        }
    }
    SetBit(TaskA, 5);
    ++m_completed[TaskA];
}

void CAvcBufferControlCommon::ReleaseE()
{
    const MpxBufferSet& e = m_current[TaskE];
    void* reduced = e.words[3];
    const uint32_t n = e.sequence;
    m_setsM.Append(MakeSet({e.words[0], e.words[1], e.words[2], e.words[4], e.words[5], e.words[6]}, n));
    if (kind_ == Kind::Intra) {
        m_freeReducedPictures.Append(reduced);
        SetBit(TaskA, 2);
    } else if (m_refReducedPictures.count < m_refReducedHold) {
        // Reference window of reduced pictures.
        m_refReducedPictures.Append(reduced);
        m_refReducedNumbers.Append(n);
    } else if (!m_refReducedNumbers.Empty() && n < m_refReducedNumbers.Newest()) {
        m_freeReducedPictures.Append(reduced);
        SetBit(TaskA, 2);
    } else {
        void* oldest = m_refReducedPictures.Take();
        m_refReducedNumbers.DropOldest();
        m_refReducedPictures.Append(reduced);
        m_refReducedNumbers.Append(n);
        m_freeReducedPictures.Append(oldest);
        SetBit(TaskA, 2);
    }
    if (m_setsM.Full())
        ClearBit(TaskE, 3);
    ++m_lastPictureE;
    if (m_setsM.count > m_limitM || AtEnd(m_lastPictureE))
        SetBit(TaskM, kind_ == Kind::General ? 1 : 2);
    SetBit(TaskE, 2);
    ++m_completed[TaskE];
}

void CAvcBufferControlCommon::ReleasePicture(void* p, const MpxRing<void*>& from)
{
    if (m_outputRecon) {
        m_doneReconPictures.Append(p);
        return;
    }
    if (from.Contains(p))
        return;
    m_freeReconPictures.Append(p);
    MarkReconFree();
}

void CAvcBufferControlCommon::FreeMbArrayM(void* mb)
{
    m_freeMbArraysM.Append(mb);
    SetBit(TaskM, 0);
}

void CAvcBufferControlCommon::DelayMbArrayM(void* mb)
{
    m_refMbArrays.Append(mb);
    if (m_refMbArrays.count > m_refMbHold)
        FreeMbArrayM(m_refMbArrays.Take());
}

void CAvcBufferControlCommon::PassThrough(int32_t task)
{
    uint64_t words[kBufferSetWords] = {};
    int32_t status = 0;
    const int32_t zero[4] = {};
    AcquireBuffers(task, words, &status);
    ReleaseBuffers(task, m_partIndex[task], zero);
}

const CAvcBufferControlCommon::VariantTraits& TraitsOf(MpxBufferControlKind kind)
{
    using C = CAvcBufferControlCommon;
    static const C::VariantTraits kGeneral = {
        {{TaskF, 0x03, C::Plain},
         {TaskI, 0x1F, C::Plain},
         {TaskJ, 0x0F, C::PassJ},
         {TaskK, 0x1F, C::Plain},
         {TaskDZ, 0x3F, C::Plain},
         {TaskG, 0x0F, C::Plain},
         {TaskM, 0xBF, C::Plain}},
        7,
        0xBF,
        false,
        true,
        4,
        5,
        false,
        true,
        6,
        {{TaskJ, 3}, {TaskK, 4}, {TaskDZ, 5}, {TaskG, 3}, {TaskM, 7}, {TaskI, 4}},
        6,
        {TaskM, TaskG, TaskDZ, TaskK, TaskJ},
        5,
        TaskK,
        4,
        6,
        -1,
        {0, 1, 2, 3, 5, 6},
        6,
        {0, 1, 2, 3, 4, 5, 6},
        7,
        {0, 0, 0, 0, 0, 0, 124, 13, 189, 14, 61, 0, 29, 14, 0, 0, 1, 29, 0},
        {0, 0, 0, 0, 0, 0, 0x20, 0x04, 0x04, 0x02, 0x04, 0, 0x04, 0x02, 0, 0, 0x01, 0x04, 0}};
    static const C::VariantTraits kIntra = {
        {{TaskF, 0x03, C::Plain},
         {TaskI, 0x0F, C::Plain},
         {TaskQO, 0x07, C::Plain},
         {TaskJ, 0x0F, C::Plain},
         {TaskM, 0x7F, C::Plain}},
        5,
        0x7F,
        false,
        false,
        4,
        6,
        true,
        true,
        6,
        {},
        0,
        {},
        0,
        TaskJ,
        -1,
        -1,
        -1,
        {0, 1, 2, 3, 5, 6},
        6,
        {0, 1, 2, 3, 4, 5, 6},
        7,
        {0, 0, 0, 0, 0, 0, 124, 13, 123, 6, 0, 0, 0, 13, 6, 0, 1, 13, 0},
        {0, 0, 0, 0, 0, 0, 0x20, 0x04, 0x08, 0x02, 0, 0, 0, 0x04, 0x02, 0, 0x01, 0x04, 0}};
    static const C::VariantTraits kX86 = {
        {{TaskF, 0x03, C::Plain},
         {TaskI, 0x1F, C::Plain},
         {TaskJ, 0x0F, C::PassJ},
         {TaskK, 0x1F, C::Plain},
         {TaskY, 0x1F, C::Plain},
         {TaskDZ, 0x1F, C::Plain},
         {TaskG, 0x0F, C::PassG},
         {TaskM, 0xFF, C::Plain}},
        8,
        0xFF,
        true,
        true,
        5,
        6,
        false,
        false,
        7,
        {{TaskJ, 3}, {TaskK, 4}, {TaskY, 4}, {TaskDZ, 4}, {TaskG, 3}, {TaskM, 7}, {TaskI, 4}},
        7,
        {TaskM, TaskG, TaskDZ, TaskY, TaskK, TaskJ},
        6,
        TaskK,
        3,
        7,
        6,
        {0, 1, 2, 3, 4, 6, 7},
        7,
        {0, 1, 2, 3, 5, 6, 7, 4},
        8,
        {0, 0, 0, 0, 0, 0, 124, 13, 251, 14, 30, 28, 29, 14, 0, 0, 1, 29, 0},
        {0, 0, 0, 0, 0, 0, 0x20, 0x04, 0x08, 0x02, 0x02, 0x04, 0x04, 0x02, 0, 0, 0x01, 0x04, 0}};
    switch (kind) {
    case MpxBufferControlKind::Intra:
        return kIntra;
    case MpxBufferControlKind::X86:
        return kX86;
    default:
        return kGeneral;
    }
}

void CAvcBufferControlCommon::AcquireBuffers(int32_t task, uint64_t* out, int32_t* outStatus)
{
    switch (task) {
    case TaskA:
        AcquireA(out);
        return;
    case TaskE:
        AcquireE(out);
        return;
    case TaskF:
        AcquireF(out);
        return;
    case TaskI:
        if (traits_->iStreamWord >= 0) {
            AcquireI(out);
            return;
        }
        break;
    default:
        break;
    }
    AcquireStage(task, out, outStatus);
}

int32_t CAvcBufferControlCommon::ReleaseBuffers(int32_t task, int32_t, const int32_t* result)
{
    static const int32_t kZero[4] = {};
    const int32_t* r = result ? result : kZero;
    switch (task) {
    case TaskA:
        ReleaseA(r);
        return 1;
    case TaskE:
        ReleaseE();
        return 1;
    case TaskF:
        return ReleaseF(r);
    case TaskI:
        return ReleaseI(r);
    default:
        return ReleaseStage(task, r);
    }
}

// Task I takes its set from task J's pool and a stream buffer with it.
void CAvcBufferControlCommon::AcquireI(uint64_t* out)
{
    const int p = traits_->iStreamWord;
    MpxBufferSet& c = m_current[TaskI];
    if (m_rerunState[TaskI] != 0) {
        m_rerunState[TaskI] = 2;
    } else {
        const MpxBufferSet s = m_setsI.Take();
        if (m_partIndex[TaskI] == 0) {
            c = MpxBufferSet{};
            for (int i = 0, k = 0; i < kBufferSetWords; ++i)
                c.words[i] = i == p ? m_freeStreamBuffers.Take() : s.words[k++];
            c.sequence = s.sequence;
        }
    }
    if (LastPart(TaskI) && m_freeStreamBuffers.Empty())
        ClearBit(TaskI, 0);
    if (m_setsI.Empty())
        ClearBit(TaskI, 1);
    SetBit(TaskJ, 2);
    ClearBit(TaskI, 2);
    // Block, record, array M, stream buffer, array K, record M.
    OutWords(out, c, {0, 1, p - 1, p, p + 1, p + 3});
    if (traits_->iNullWord >= 0)
        Out(out, traits_->iNullWord, nullptr);
}

void CAvcBufferControlCommon::AcquireF(uint64_t* out)
{
    const VariantTraits& t = *traits_;
    MpxBufferSet& f = m_current[TaskF];
    if (m_rerunState[TaskF] != 0) {
        PrepareRerunF();
        m_rerunState[TaskF] = 2;
    } else {
        const MpxBufferSet s = m_setsF.Take();
        f = MpxBufferSet{};
        for (int i = 0; i < t.nFFrom; ++i)
            f.words[i] = s.words[t.fFrom[i]];
        f.words[t.fRowWord] = m_rowTables.TakeNewest();
        f.sequence = s.sequence;
        if (m_setsF.Empty())
            ClearBit(TaskF, 1);
    }
    ClearBit(TaskF, 0);
    for (int i = 0; i < t.nFOut; ++i)
        Out(out, i, f.words[t.fOut[i]]);
}

bool CAvcBufferControlCommon::HandToCodingEnd(const MpxBufferSet& s, int32_t task)
{
    m_setsI.Append(s);
    SetBit(TaskI, 1);
    if (!LastPart(task))
        return false;
    m_setsF.Append(s);
    if (m_partMaskMode)
        SetBit(TaskF, 1);
    return true;
}

void CAvcBufferControlCommon::KeepRetired(const MpxBufferSet& s, void* recon, void* extra, const MpxRetireToken& token,
                                          void* mbM)
{
    m_doneInputPictures.Append(s.words[2]);
    if (token.nonReference == 0) {
        m_refReconPictures.Append(recon);
        if (extra)
            m_refExtraPictures.Append(extra);
        m_refReconNumbers.Append(s.sequence);
        DelayMbArrayM(mbM);
    } else {
        m_nonRefReconPictures.Append(recon);
        m_nonRefReconInfo.Append({int32_t(s.sequence), token.completion});
        if (extra)
            m_freeExtraPictures.Append(extra);
        FreeMbArrayM(mbM);
    }
}

void CAvcBufferControlCommon::DropRetired(const MpxRetireToken& token, void* mbM)
{
    if (token.nonReference == 0)
        DelayMbArrayM(mbM);
    else
        FreeMbArrayM(mbM);
}

bool CAvcBufferControlCommon::Chosen(int32_t task, uint32_t ready) const
{
    if (m_taskState[task] == ready)
        return true;
    return m_rerunState[task] == 1 && (!traits_->rerunNeedsIdle || (m_taskState[task] & idleBit_[task]));
}

uint32_t CAvcBufferControlCommon::ReadyOf(int32_t task) const
{
    for (int i = 0; i < traits_->nSteps; ++i)
        if (traits_->steps[i].task == task)
            return traits_->steps[i].ready;
    return 0;
}

int32_t CAvcBufferControlCommon::NextReadyTask()
{
    const VariantTraits& t = *traits_;
    for (int i = 0; i < t.nSteps; ++i) {
        const SchedStep& st = t.steps[i];
        if (!Chosen(st.task, st.ready))
            continue;
        if (st.kind == Plain)
            return st.task;
        if (st.kind == PassJ) {
            if (m_taskJEnabled)
                return TaskJ;
            PassThrough(TaskJ);
            for (int k = 0; k < i; ++k)
                if (Chosen(t.steps[k].task, t.steps[k].ready))
                    return t.steps[k].task;
            return 0;
        }
        // A disabled task G hands its rerun straight on to task DZ.
        if (m_taskGEnabled)
            return TaskG;
        if (m_rerunState[TaskG] == 1) {
            m_rerunState[TaskDZ] = 1;
            m_rerunState[TaskG] = 0;
            return TaskDZ;
        }
        PassThrough(TaskG);
        if (m_taskState[TaskDZ] == ReadyOf(TaskDZ))
            return TaskDZ;
        return m_taskState[TaskM] == t.mReady ? TaskM : 0;
    }
    const bool idle =
        !t.headWaitsIdle || ((m_taskState[TaskM] & idleBit_[TaskM]) && (m_taskState[TaskG] & idleBit_[TaskG]));
    if (m_taskState[TaskE] == 0x0F) {
        if (m_taskEEnabled)
            return idle ? TaskE : 0;
        PassThrough(TaskE);
        if (m_taskState[TaskM] == t.mReady)
            return TaskM;
        return m_taskState[TaskA] == 0x7F ? TaskA : 0;
    }
    return m_taskState[TaskA] == 0x7F && idle ? TaskA : 0;
}

int32_t CAvcBufferControlCommon::IsTaskActive(int32_t task)
{
    if (task < 0 || task >= kBufferControlTasks || !hasStateWord_[task])
        return 0;
    switch (task) {
    case TaskE:
        return m_taskEEnabled;
    case TaskJ:
        return m_taskJEnabled;
    case TaskG:
        return m_taskGEnabled;
    default:
        return 1;
    }
}

void CAvcBufferControlCommon::HandOnRerun(int32_t task, int32_t next)
{
    if (LastPart(task)) {
        m_rerunState[next] = 1;
        m_rerunState[task] = 0;
    } else {
        m_rerunState[task] = 1;
    }
}

void CAvcBufferControlCommon::HandOnRerunToCoding(int32_t task)
{
    if (LastPart(task)) {
        if (m_partMaskMode)
            m_rerunState[TaskF] = 1;
        m_rerunState[TaskI] = 1;
        m_rerunState[task] = 0;
    } else {
        m_rerunState[task] = 1;
    }
}

void CAvcBufferControlCommon::OutWords(uint64_t* out, const MpxBufferSet& s, std::initializer_list<int> order)
{
    int i = 0;
    for (int w : order)
        Out(out, i++, s.words[w]);
}

bool CAvcBufferControlCommon::AcquireRelay(int32_t task, MpxRing<MpxBufferSet>& pool, int32_t upTask, int upBit,
                                           int readyBit, int busyBit)
{
    bool fresh = false;
    if (m_rerunState[task] != 0) {
        RestoreFromStash(task);
        m_rerunState[task] = 2;
    } else {
        MpxBufferSet s = pool.Take();
        if (m_partIndex[task] == 0) {
            s.rerun = 0;
            m_current[task] = s;
        }
        SetBit(upTask, upBit);
        if (pool.Empty())
            ClearBit(task, readyBit);
        fresh = true;
    }
    ClearBit(task, busyBit);
    return fresh;
}

int32_t CAvcBufferControlCommon::StashAtLastPart(int32_t task, const MpxBufferSet& set)
{
    if (!LastPart(task))
        return 0;
    m_stash[task].Append(set);
    return 1;
}

int32_t CAvcBufferControlCommon::ReleaseRelay(int32_t task, MpxRing<MpxBufferSet>& next, int32_t nextTask,
                                              int nextBit, int idleBit, bool resetStatus)
{
    const MpxBufferSet& cur = m_current[task];
    int32_t stashed = 0;
    if (cur.rerun == 1) {
        HandOnRerun(task, nextTask);
    } else {
        next.Append(cur);
        SetBit(nextTask, nextBit);
        stashed = StashAtLastPart(task, cur);
    }
    if (AdvancePart(task) && resetStatus)
        m_handoutStatus = 0;
    SetBit(task, idleBit);
    return stashed;
}

void CAvcBufferControlCommon::SetNoRerunBits(bool set)
{
    for (int i = 0; i < traits_->nNoRerunBits; ++i) {
        const int* b = traits_->noRerunBits[i];
        if (set)
            SetBit(b[0], b[1]);
        else
            ClearBit(b[0], b[1]);
    }
}

void CAvcBufferControlCommon::ScheduleRerunOfM()
{
    // With part masks the rerun waits until task F has reported too.
    if (!m_partMaskMode) {
        m_rerunState[TaskM] = 1;
    } else if (m_partBits & 2) {
        m_rerunState[TaskM] = 1;
        m_partBits = 0;
        m_rerunDeferred = 0;
    } else {
        m_rerunDeferred = 1;
    }
}

int32_t CAvcBufferControlCommon::ReleaseF(const int32_t* r)
{
    const VariantTraits& t = *traits_;
    const MpxBufferSet& f = m_current[TaskF];
    int32_t fresh = 0;
    if (m_rerunState[TaskF] != 0) {
        m_rerunState[TaskF] = 0;
        if (t.rowBitAlways)
            SetBit(TaskM, t.mRowBit);
    } else {
        fresh = 1;
        MpxRetireToken token;
        token.inputRecord = f.words[1];
        token.sequence = int32_t(f.sequence);
        token.nonReference = r[0];
        token.completion = r[1];
        m_retireTokens.Append(token);
        void* row = f.words[t.fRowWord];
        if (r[0]) {
            m_rowTables.Append(row);
        } else if (!m_partMaskMode || !t.deferRowTables) {
            m_rowTables.PushFront(row);
        } else if (m_partBits & 1) {
            if (!m_rerunDeferred)
                m_rowTables.PushFront(row);
        } else {
            m_rowTableDeferred = 1;
        }
        if (t.rowBitAlways || (!m_partMaskMode && (!m_extraKSets || !r[0])))
            SetBit(TaskM, t.mRowBit);
        ++m_completed[TaskF];
    }
    if (m_partMaskMode && !t.rowBitAlways && !(m_extraKSets && r[0]) && (m_partBits & 1))
        SetBit(TaskM, t.mRowBit);
    SetBit(TaskF, 0);
    if (m_partMaskMode) {
        m_partBits |= 2;
        if (m_rerunDeferred) {
            m_rerunState[TaskM] = 1;
            m_partBits = 0;
            m_rerunDeferred = 0;
        }
    }
    return fresh;
}

int32_t CAvcBufferControlCommon::ReleaseI(const int32_t* r)
{
    // Which of the intra pipeline's two attempts is kept.
    m_keptR3 = r[3];
    int32_t committed = 0;
    if (r[1]) {
        if (LastPart(TaskI)) {
            SetNoRerunBits(false);
            ScheduleRerunOfM();
        }
    } else if (!LastPart(TaskI)) {
        if (m_rerunState[TaskI] == 2)
            m_rerunState[TaskI] = 1;
    } else {
        committed = 1;
        CommitPicture(r);
    }
    if (AdvancePart(TaskI))
        m_rerunState[TaskI] = 0;
    SetBit(TaskI, 2);
    return committed;
}

void CAvcBufferControlCommon::ReplaceByHeldReference(uint32_t sequence, void*& recon, void** extra)
{
    m_freeReconPictures.Append(recon);
    MarkReconFree();
    const uint32_t newest = m_refReconNumbers.Empty() ? 0 : m_refReconNumbers.Newest();
    const bool older = sequence < newest;
    if (!m_refReconPictures.Empty())
        recon = older ? m_refReconPictures.Oldest() : m_refReconPictures.Newest();
    if (extra && !m_refExtraPictures.Empty())
        *extra = older ? m_refExtraPictures.Oldest() : m_refExtraPictures.Newest();
    m_handoutStatus = 1;
}

void CAvcBufferControlCommon::CommitTail(const int32_t* r, void* lookahead, void* recordE)
{
    const VariantTraits& t = *traits_;
    m_freeLookaheadArrays.Append(lookahead);
    SetBit(TaskA, 4);
    m_freeRecordsE.Append(recordE);
    SetBit(TaskE, 0);
    const bool extraHeld = m_extraKSets && r[2];
    if (t.rowBitAlways) {
        SetBit(TaskM, t.mCommitBit);
        SetBit(TaskM, t.mCommitBit + 1);
    } else if (!extraHeld) {
        SetBit(TaskM, t.mCommitBit);
    }
    if (!m_partMaskMode) {
        SetBit(TaskF, 1);
    } else {
        if (!t.rowBitAlways && !extraHeld && (m_partBits & 2))
            SetBit(TaskM, t.mRowBit);
        m_partBits |= 1;
        m_rerunDeferred = 0;
        if (m_rowTableDeferred) {
            m_rowTables.PushFront(m_current[TaskF].words[t.fRowWord]);
            m_rowTableDeferred = 0;
        }
    }
    for (int k = TaskM; k <= TaskN; ++k)
        ++m_completed[k];
    ++m_completed[TaskI];
    for (int i = 0; i < t.nStashTasks; ++i)
        m_stash[t.stashTasks[i]].DropOldest();
    SetNoRerunBits(true);
}

void CAvcBufferControlCommon::ReleaseHeldReferences(int32_t keep)
{
    while (m_refReconPictures.count > keep) {
        void* x = m_refReconPictures.Take();
        int32_t n = int32_t(m_refReconNumbers.Take());
        ReleasePicture(x, m_refReconPictures);
        while (!m_nonRefReconInfo.Empty()) {
            const MpxNonRefInfo info = m_nonRefReconInfo.Oldest();
            if (info.number - info.completion != n)
                break;
            void* y = m_nonRefReconPictures.Take();
            m_nonRefReconInfo.DropOldest();
            n = info.number;
            ReleasePicture(y, m_nonRefReconPictures);
        }
    }
}

void CAvcBufferControlCommon::RetireTail(const MpxBufferSet& s, int mbKWord, int recordMWord,
                                         const MpxRetireToken& token)
{
    m_doneInputRecords.Append(s.words[1]);
    m_freeMbArraysK.Append(s.words[mbKWord]);
    SetBit(traits_->mbKTask, 0);
    m_freeRecordsM.Append(s.words[recordMWord]);
    if (traits_->retireDZBit >= 0 && !(m_extraKSets && token.nonReference))
        SetBit(TaskDZ, traits_->retireDZBit);
    if (m_partMaskMode)
        m_partBits = 0;
}

} // namespace tvcore
