#include "AvcDpbBuffer.h"

#include <climits>

namespace tvcore {

namespace {

int ParityBit(int p) { return p ? 2 : 1; }

bool Present(const AvcDpbEntry& e, int p) { return (e.m_nStructure & ParityBit(p)) != 0; }

// Candidate list of the list construction: at most 16 (slot, key) pairs in
// ascending key order, an equal key after those already there.
struct Candidates {
    static constexpr int kMax = 16;
    int entry[kMax] = {};
    int32_t key[kMax] = {};
    int n = 0;

    void Add(int e, int32_t k)
    {
        if (n == kMax)
            return;
        int i = n;
        while (i > 0 && key[i - 1] > k) {
            entry[i] = entry[i - 1];
            key[i] = key[i - 1];
            --i;
        }
        entry[i] = e;
        key[i] = k;
        ++n;
    }
};

} // namespace

int32_t AvcDpbEntry::OutputKey() const
{
    const bool top = m_nStructure & 1, bottom = m_nStructure & 2;
    if (top && bottom)
        return m_field[0].m_nPoc < m_field[1].m_nPoc ? m_field[0].m_nPoc : m_field[1].m_nPoc;
    return bottom ? m_field[1].m_nPoc : m_field[0].m_nPoc;
}

int32_t AvcDpbBuffer::Init(uint32_t capacity, uint32_t reorderLimit)
{
    if (capacity > kDpbMaxEntries || reorderLimit >= capacity)
        return kDpbErrCall;
    *this = AvcDpbBuffer{};
    m_nCapacity = capacity;
    m_nReorderLimit = reorderLimit;
    for (int i = 0; i < kDpbMaxEntries; ++i)
        m_entries[i].m_nIndex = i;
    return 0;
}

bool AvcDpbBuffer::FreeParity(const AvcDpbEntry& e, int p) const
{
    const AvcDpbField& f = e.m_field[p];
    if (f.m_bInProgress)
        return false;
    return f.m_nOutput == OutNone || (e.m_nRef == 0 && f.m_nOutput == OutDone && f.m_nInUse == 0);
}

bool AvcDpbBuffer::FreeEntry(int i) const
{
    const AvcDpbEntry& e = m_entries[i];
    return i != m_nProtected && e.m_nRef == 0 && FreeParity(e, 0) && FreeParity(e, 1);
}

void AvcDpbBuffer::ResetEntry(int i)
{
    m_entries[i] = AvcDpbEntry{};
    m_entries[i].m_nIndex = i;
}

int32_t AvcDpbBuffer::FindFree(int32_t* code) const
{
    for (uint32_t i = 0; i < m_nCapacity; ++i)
        if (FreeEntry(int(i))) {
            *code = 0;
            return int32_t(i);
        }
    int draining = 0;
    for (uint32_t i = 0; i < m_nCapacity; ++i) {
        const AvcDpbEntry& e = m_entries[i];
        if (e.m_nRef == 0 && e.m_field[0].m_nOutput != OutWaiting && e.m_field[1].m_nOutput != OutWaiting)
            ++draining;
    }
    *code = draining >= 2 ? kDpbErrFullDraining : kDpbErrFull;
    return -1;
}

void AvcDpbBuffer::MarkMissingPartner()
{
    if (m_nCurrent < 0)
        return;
    AvcDpbEntry& e = m_entries[m_nCurrent];
    const int s = e.m_nStructure;
    if (s == 1)
        e.m_field[1].m_nFlags[2] = 1;
    else if (s == 2)
        e.m_field[0].m_nFlags[2] = 1;
}

void AvcDpbBuffer::BeginStore(bool newPicture, int32_t refFlags, bool continued)
{
    m_bFlush = 0;
    if (newPicture) {
        ++m_nPictureCounter;
        m_nRefBit = (refFlags >> 1) & 1;
        m_bContinued = 0;
    } else if (continued) {
        m_bContinued = 1;
    }
}

void AvcDpbBuffer::FillParity(AvcDpbEntry& e, int p, int32_t sliceType, int32_t poc, bool noOutput,
                              uint8_t callerByte, const uint32_t* timing)
{
    AvcDpbField& f = e.m_field[p];
    f = AvcDpbField{};
    f.m_bInProgress = noOutput ? 0 : 1;
    f.m_nOutput = noOutput ? OutDone : OutNone;
    f.m_nPoc = poc;
    f.m_nSliceType = sliceType;
    f.m_nDecodeIndex = m_nDecodeCounter;
    f.m_nPictureId = int32_t(uint32_t(m_nRefBit) << 31 | uint32_t(m_nPictureCounter));
    f.m_nFlags[1] = callerByte;
    if (timing) {
        f.m_timing[0] = timing[0];
        f.m_timing[1] = timing[1];
        f.m_timing[2] = timing[2];
        f.m_bHasTiming = 1;
    }
}

int32_t AvcDpbBuffer::FrameNumWrap(const AvcDpbEntry& e) const
{
    return e.m_nFrameNum > m_nCurFrameNum ? e.m_nFrameNum - m_nMaxFrameNum : e.m_nFrameNum;
}

// Picture numbers before the lists of a picture are built; fieldParity -1
// for a frame, else the parity of the current field.
void AvcDpbBuffer::RefreshPicNums(int32_t frameNum, int32_t maxFrameNum, int fieldParity)
{
    for (uint32_t i = 0; i < m_nCapacity; ++i) {
        AvcDpbEntry& e = m_entries[i];
        if (e.m_nStructure == 0)
            continue;
        int32_t base;
        if (e.m_nRef == 2)
            base = e.m_nFrameNum;
        else if (e.m_nRef == 1 || e.m_nFrameNum == frameNum)
            base = e.m_nFrameNum > frameNum ? e.m_nFrameNum - maxFrameNum : e.m_nFrameNum;
        else
            continue;
        for (int p = 0; p < 2; ++p)
            e.m_field[p].m_nPicNum = fieldParity < 0 ? base : 2 * base + (p == fieldParity ? 1 : 0);
    }
}

void AvcDpbBuffer::RecordCurrent(int entry, int32_t refFlags, int32_t frameNum, int32_t structure,
                                 int32_t maxFrameNum, int32_t numRefFrames, int32_t minPoc)
{
    m_nCurrent = entry;
    m_nCurRefFlags = refFlags;
    m_nCurFrameNum = frameNum;
    m_nCurStructure = structure;
    m_nMaxFrameNum = maxFrameNum;
    m_nNumRefFrames = numRefFrames;
    m_nCurDecodeIndex = m_nDecodeCounter;
    m_nCurMinPoc = minPoc;
    m_bStoreOpen = 1;
    ++m_nDecodeCounter;
}

int32_t AvcDpbBuffer::StoreFrame(AvcRefListState& refList, int32_t maxFrameNum, int32_t numRefFrames,
                                 int32_t refFlags, int32_t sliceType, int32_t frameNum, int32_t pocTop,
                                 int32_t pocBottom, bool noOutput, bool newPicture, uint8_t callerByte,
                                 bool continued, const uint32_t* timing)
{
    if (m_bStoreOpen)
        return kDpbErrCall;
    MarkMissingPartner();
    int32_t code = 0;
    const int i = FindFree(&code);
    m_nLastResult = code;
    if (i < 0)
        return code;
    BeginStore(newPicture, refFlags, continued);
    ResetEntry(i);
    AvcDpbEntry& e = m_entries[i];
    e.m_nStructure = 7;
    e.m_nFrameNum = e.m_nFrameNumCopy = frameNum;
    FillParity(e, 0, sliceType, pocTop, noOutput, callerByte, timing);
    FillParity(e, 1, sliceType, pocBottom, noOutput, callerByte, timing);
    RefreshPicNums(frameNum, maxFrameNum, -1);
    const int32_t minPoc = pocTop < pocBottom ? pocTop : pocBottom;
    m_nCurFrameNum = frameNum;
    m_nMaxFrameNum = maxFrameNum;
    BuildLists(refList, i, false, false, pocTop, pocBottom);
    RecordCurrent(i, refFlags, frameNum, noOutput ? 0 : 7, maxFrameNum, numRefFrames, minPoc);
    return 0;
}

int32_t AvcDpbBuffer::StoreField(AvcRefListState& refList, int32_t maxFrameNum, int32_t numRefFrames,
                                 int32_t refFlags, int32_t sliceType, bool bottom, int32_t frameNum, int32_t poc,
                                 bool newPicture, uint8_t callerByte, bool continued, const uint32_t* timing)
{
    if (m_bStoreOpen)
        return kDpbErrCall;
    const int p = bottom ? 1 : 0;
    int i = -1;
    if (m_nCurrent >= 0) {
        const AvcDpbEntry& c = m_entries[m_nCurrent];
        // The second field of the frame whose first field came last.
        if ((c.m_nStructure == 1 || c.m_nStructure == 2) && c.m_nFrameNum == frameNum && !Present(c, p) &&
            FreeParity(c, p)) {
            if (m_nLastResult != 0)
                return m_nLastResult;
            i = m_nCurrent;
        }
    }
    if (i < 0) {
        MarkMissingPartner();
        int32_t code = 0;
        i = FindFree(&code);
        m_nLastResult = code;
        if (i < 0)
            return code;
        ResetEntry(i);
    }
    BeginStore(newPicture, refFlags, continued);
    AvcDpbEntry& e = m_entries[i];
    e.m_nStructure |= ParityBit(p);
    e.m_nFrameNum = e.m_nFrameNumCopy = frameNum;
    FillParity(e, p, sliceType, poc, false, callerByte, timing);
    RefreshPicNums(frameNum, maxFrameNum, p);
    m_nCurFrameNum = frameNum;
    m_nMaxFrameNum = maxFrameNum;
    BuildLists(refList, i, true, bottom, poc, poc);
    RecordCurrent(i, refFlags, frameNum, ParityBit(p), maxFrameNum, numRefFrames, poc);
    return 0;
}

void AvcDpbBuffer::SetStoredOutput(int state)
{
    AvcDpbEntry& e = m_entries[m_nCurrent];
    for (int p = 0; p < 2; ++p)
        if (m_nCurStructure & ParityBit(p))
            e.m_field[p].m_nOutput = state;
}

void AvcDpbBuffer::SlidingWindow()
{
    if (CountReferences() <= m_nNumRefFrames)
        return;
    int oldest = -1;
    int32_t oldestWrap = INT32_MAX;
    for (uint32_t i = 0; i < m_nCapacity; ++i) {
        const AvcDpbEntry& e = m_entries[i];
        if (int(i) == m_nCurrent || e.m_nRef != 1)
            continue;
        const int32_t w = FrameNumWrap(e);
        if (w < oldestWrap) {
            oldestWrap = w;
            oldest = int(i);
        }
    }
    if (oldest >= 0)
        m_entries[oldest].m_nRef = 0;
}

void AvcDpbBuffer::ApplyPending()
{
    AvcDpbEntry& cur = m_entries[m_nCurrent];
    if (m_nPendingFlags & 2) {
        // Everything before the picture leaves in output order now.
        for (uint32_t i = 0; i < m_nCapacity; ++i) {
            AvcDpbEntry& e = m_entries[i];
            for (auto& f : e.m_field)
                if (f.m_nOutput == OutWaiting || f.m_nOutput == OutSelected)
                    f.m_nOutput = OutSelected;
            e.m_nRef = 0;
        }
        m_bFlush = 1;
        NumberSelected();
        ReleaseAll();
        cur.m_nFrameNum = cur.m_nFrameNumCopy = 0;
        cur.m_field[0].m_nPoc = cur.m_field[1].m_nPoc = 0;
        m_nCurFrameNum = 0;
        m_nCurMinPoc = 0;
    }
    cur.m_nRef = 1;
    cur.m_bWasReference = 1;
    SetStoredOutput(OutWaiting);
    for (uint32_t i = 0; i < m_nCapacity; ++i) {
        AvcDpbEntry& e = m_entries[i];
        switch (e.m_nPendingOp & 15) {
        case OpUnused:
            e.m_nRef = 0;
            e.m_nFrameNum = 0;
            break;
        case OpLongTerm:
            e.m_nRef = 2;
            e.m_bWasReference = 1;
            e.m_nFrameNum = e.m_nPendingOp >> 4;
            break;
        default:
            break;
        }
        e.m_nPendingOp = 0;
    }
    m_nPendingFlags = 0;
}

void AvcDpbBuffer::Bump()
{
    auto occupying = [this] {
        int n = 0;
        for (uint32_t i = 0; i < m_nCapacity; ++i) {
            const AvcDpbEntry& e = m_entries[i];
            const bool waits = e.m_field[0].m_nOutput == OutWaiting || e.m_field[0].m_nOutput == OutSelected ||
                               e.m_field[1].m_nOutput == OutWaiting || e.m_field[1].m_nOutput == OutSelected;
            if (e.m_nRef != 0 || waits)
                ++n;
        }
        return n;
    };
    if (uint32_t(occupying()) <= m_nReorderLimit)
        return;
    for (;;) {
        int best = -1;
        for (uint32_t i = 0; i < m_nCapacity; ++i) {
            const AvcDpbEntry& e = m_entries[i];
            if (int(i) == m_nProtected)
                continue;
            if (e.m_field[0].m_nOutput != OutWaiting && e.m_field[1].m_nOutput != OutWaiting)
                continue;
            if (best < 0 || e.OutputKey() < m_entries[best].OutputKey())
                best = int(i);
        }
        if (best < 0)
            return;
        AvcDpbEntry& e = m_entries[best];
        for (auto& f : e.m_field)
            if (f.m_nOutput == OutWaiting)
                f.m_nOutput = OutSelected;
        // Output of a reference frees no entry: go on to the next one.
        if (e.m_nRef == 0)
            return;
    }
}

int32_t AvcDpbBuffer::NumberSelected()
{
    int32_t numbered = 0;
    for (;;) {
        int best = -1;
        for (uint32_t i = 0; i < m_nCapacity; ++i) {
            const AvcDpbEntry& e = m_entries[i];
            if (e.m_field[0].m_nOutput != OutSelected && e.m_field[1].m_nOutput != OutSelected)
                continue;
            if (best < 0 || e.OutputKey() < m_entries[best].OutputKey())
                best = int(i);
        }
        if (best < 0)
            return numbered;
        AvcDpbField* f = m_entries[best].m_field;
        if (f[0].m_nOutput == OutSelected && f[1].m_nOutput == OutSelected) {
            const int first = f[1].m_nPoc < f[0].m_nPoc ? 1 : 0;
            f[first].m_nOutputNumber = m_nOutputCounter;
            f[1 - first].m_nOutputNumber = m_nOutputCounter + 1;
            f[0].m_nOutput = f[1].m_nOutput = OutNumbered;
            m_nOutputCounter += 2;
        } else {
            AvcDpbField& one = f[0].m_nOutput == OutSelected ? f[0] : f[1];
            one.m_nOutputNumber = m_nOutputCounter++;
            one.m_nOutput = OutNumbered;
        }
        ++numbered;
    }
}

int32_t AvcDpbBuffer::Mark(int32_t* newOutput)
{
    if (!m_bStoreOpen)
        return kDpbErrCall;
    m_bStoreOpen = 0;
    AvcDpbEntry& cur = m_entries[m_nCurrent];
    if (!(m_nCurRefFlags & 1)) {
        SetStoredOutput(OutWaiting);
    } else if (m_nPendingFlags & 1) {
        ApplyPending();
    } else {
        SetStoredOutput(OutWaiting);
        cur.m_nRef = 1;
        cur.m_bWasReference = 1;
        SlidingWindow();
    }
    Bump();
    const int32_t n = NumberSelected();
    if (newOutput)
        *newOutput = n;
    ReleaseAll();
    return 0;
}

bool AvcDpbBuffer::FindNumber(int32_t number, int* entry, int* parity) const
{
    for (uint32_t i = 0; i < m_nCapacity; ++i)
        for (int p = 0; p < 2; ++p) {
            const AvcDpbField& f = m_entries[i].m_field[p];
            if (f.m_nOutputNumber == number && f.m_nOutput >= OutNumbered) {
                *entry = int(i);
                *parity = p;
                return true;
            }
        }
    return false;
}

int32_t AvcDpbBuffer::CountReady(int32_t* flush) const
{
    int32_t count = 0, pending = 0;
    bool anyInProgress = false;
    for (uint32_t i = 0; i < m_nCapacity; ++i)
        for (const auto& f : m_entries[i].m_field)
            anyInProgress = anyInProgress || f.m_bInProgress;
    int32_t n = m_nNextEmit;
    for (int guard = 0; guard < 2 * kDpbMaxEntries; ++guard) {
        int e = -1, p = 0;
        if (!FindNumber(n, &e, &p))
            break;
        const AvcDpbField* f = m_entries[e].m_field;
        if (f[p].m_nOutput != OutNumbered || f[p].m_bInProgress)
            break;
        const AvcDpbField& other = f[1 - p];
        ++count;
        if (other.m_nOutput == OutNumbered && !other.m_bInProgress && other.m_nOutputNumber == n + 1) {
            n += 2;
            continue;
        }
        if (!other.MissingPartner() && other.m_nOutput < OutNumbered)
            ++pending;
        ++n;
    }
    if (flush)
        *flush = m_bFlush;
    if (!(m_bFlush && !anyInProgress))
        count -= pending;
    return count;
}

int32_t AvcDpbBuffer::EmitNext(AvcDpbEmitted* out)
{
    int e = -1, p = 0;
    if (!FindNumber(m_nNextEmit, &e, &p) || m_entries[e].m_field[p].m_nOutput != OutNumbered)
        return kDpbErrNothingToEmit;
    AvcDpbEntry& entry = m_entries[e];
    AvcDpbField* f = entry.m_field;
    AvcDpbEmitted r;
    r.entry = e;
    const bool pair = f[0].m_nOutput == OutNumbered && f[1].m_nOutput == OutNumbered &&
                      (f[1 - p].m_nOutputNumber == m_nNextEmit + 1);
    if (pair) {
        f[0].m_nOutput = f[1].m_nOutput = OutEmitting;
        m_nNextEmit += 2;
        r.structure = (entry.m_nStructure & 4) ? 7 : 3;
    } else {
        f[p].m_nOutput = OutEmitting;
        ++m_nNextEmit;
        r.structure = ParityBit(p);
    }
    for (int q = 0; q < 2; ++q) {
        r.poc[q] = f[q].m_nPoc;
        r.decodeIndex[q] = f[q].m_nDecodeIndex;
        r.flags[q] = f[q].m_nFlags[0];
    }
    if (out)
        *out = r;
    return 0;
}

void AvcDpbBuffer::CompleteEmitted()
{
    int e = -1, p = 0;
    while (FindNumber(m_nNextDone, &e, &p) && m_entries[e].m_field[p].m_nOutput == OutEmitting) {
        m_entries[e].m_field[p].m_nOutput = OutDone;
        ++m_nNextDone;
    }
    ReleaseAll();
}

void AvcDpbBuffer::AddInUse(const AvcRefListState& st, int delta)
{
    for (int k = 0; k < st.m_nRefSetCount; ++k) {
        const int slot = st.m_refSet[k];
        AvcDpbEntry& e = m_entries[slot >> 1];
        if (st.m_bField) {
            e.m_field[slot & 1].m_nInUse += delta;
        } else {
            e.m_field[0].m_nInUse += delta;
            e.m_field[1].m_nInUse += delta;
        }
    }
}

void AvcDpbBuffer::ReleaseLists(const AvcRefListState& st)
{
    if (st.m_nCurEntry >= 0) {
        AvcDpbEntry& e = m_entries[st.m_nCurEntry];
        if (st.m_bField)
            e.m_field[st.m_bBottom ? 1 : 0].m_bInProgress = 0;
        else
            e.m_field[0].m_bInProgress = e.m_field[1].m_bInProgress = 0;
    }
    AddInUse(st, -1);
    ReleaseAll();
}

void AvcDpbBuffer::ReleaseEntry(int i)
{
    AvcDpbEntry& e = m_entries[i];
    if (e.m_nRef != 0)
        return;
    for (int p = 0; p < 2; ++p) {
        AvcDpbField& f = e.m_field[p];
        if (Present(e, p) && f.m_nOutput == OutDone && !f.m_bInProgress && f.m_nInUse == 0) {
            f = AvcDpbField{};
            e.m_nStructure &= ~ParityBit(p);
        }
    }
    if ((e.m_nStructure & 3) == 0) {
        e.m_nStructure = 0;
        e.m_bWasReference = 0;
    }
}

void AvcDpbBuffer::ReleaseAll()
{
    for (uint32_t i = 0; i < m_nCapacity; ++i)
        if (int(i) != m_nProtected)
            ReleaseEntry(int(i));
}

int32_t AvcDpbBuffer::CheckReferencesDone(const AvcRefListState& st) const
{
    for (int k = 0; k < st.m_nRefSetCount; ++k) {
        const int slot = st.m_refSet[k];
        const AvcDpbEntry& e = m_entries[slot >> 1];
        const bool busy = st.m_bField ? e.m_field[slot & 1].m_bInProgress
                                      : (e.m_field[0].m_bInProgress || e.m_field[1].m_bInProgress);
        if (busy)
            return kDpbErrRefInProgress;
    }
    return 0;
}

int32_t AvcDpbBuffer::SetProtected(int32_t entry)
{
    const int32_t previous = m_nProtected;
    m_nProtected = entry;
    return previous;
}

int32_t AvcDpbBuffer::CountReferences() const
{
    int32_t n = 0;
    for (uint32_t i = 0; i < m_nCapacity; ++i)
        n += m_entries[i].m_nRef != 0;
    return n;
}

int32_t AvcDpbBuffer::CountFree() const
{
    int32_t n = 0;
    for (uint32_t i = 0; i < m_nCapacity; ++i)
        n += FreeEntry(int(i));
    return n;
}

// ---- memory-management operations

void AvcDpbBuffer::BeginPending()
{
    m_nPendingFlags = 0;
    for (uint32_t i = 0; i < m_nCapacity; ++i) {
        AvcDpbEntry& e = m_entries[i];
        if (e.m_nRef == 1)
            e.m_nPendingOp = OpShortTerm;
        else if (e.m_nRef == 2)
            e.m_nPendingOp = OpLongTerm | (e.m_nFrameNum << 4);
        else
            e.m_nPendingOp = 0;
    }
}

int32_t AvcDpbBuffer::CurrPicNum() const
{
    return m_nCurStructure == 7 || m_nCurStructure == 0 ? m_nCurFrameNum : 2 * m_nCurFrameNum + 1;
}

namespace {
bool HasPicNum(const AvcDpbEntry& e, int32_t n)
{
    return (Present(e, 0) && e.m_field[0].m_nPicNum == n) || (Present(e, 1) && e.m_field[1].m_nPicNum == n);
}
} // namespace

void AvcDpbBuffer::UnmarkShortTerm(int32_t difference)
{
    m_nPendingFlags |= 1;
    const int32_t x = CurrPicNum() - (difference + 1);
    for (uint32_t i = 0; i < m_nCapacity; ++i) {
        AvcDpbEntry& e = m_entries[i];
        if ((e.m_nPendingOp & 15) == OpShortTerm && int(i) != m_nCurrent && HasPicNum(e, x))
            e.m_nPendingOp = OpUnused;
    }
}

void AvcDpbBuffer::UnmarkLongTerm(int32_t longTermPicNum)
{
    m_nPendingFlags |= 1;
    for (uint32_t i = 0; i < m_nCapacity; ++i) {
        AvcDpbEntry& e = m_entries[i];
        if ((e.m_nPendingOp & 15) == OpLongTerm && e.m_nRef == 2 && HasPicNum(e, longTermPicNum))
            e.m_nPendingOp = OpUnused;
    }
}

void AvcDpbBuffer::PicNumToLongTerm(int32_t picNum, int32_t longTermIdx)
{
    m_nPendingFlags |= 1;
    for (uint32_t i = 0; i < m_nCapacity; ++i) {
        AvcDpbEntry& e = m_entries[i];
        if ((e.m_nPendingOp & 15) == OpLongTerm && (e.m_nPendingOp >> 4) == longTermIdx)
            e.m_nPendingOp = OpUnused;
    }
    for (uint32_t i = 0; i < m_nCapacity; ++i) {
        AvcDpbEntry& e = m_entries[i];
        if (e.m_nRef != 0 && int(i) != m_nCurrent && HasPicNum(e, picNum)) {
            e.m_nPendingOp = OpLongTerm | (longTermIdx << 4);
            return;
        }
    }
}

void AvcDpbBuffer::ShortToLongTerm(int32_t difference, int32_t longTermIdx)
{
    PicNumToLongTerm(CurrPicNum() - difference - 1, longTermIdx);
}

void AvcDpbBuffer::SetMaxLongTermIdx(int32_t maxPlus1)
{
    m_nPendingFlags |= 1;
    m_nMaxLongTermIdxPlus1 = maxPlus1;
    for (uint32_t i = 0; i < m_nCapacity; ++i) {
        AvcDpbEntry& e = m_entries[i];
        if ((e.m_nPendingOp & 15) == OpLongTerm && (e.m_nPendingOp >> 4) >= maxPlus1)
            e.m_nPendingOp = OpUnused;
    }
}

void AvcDpbBuffer::CurrentToLongTerm(int32_t longTermIdx)
{
    m_nPendingFlags |= 1;
    for (uint32_t i = 0; i < m_nCapacity; ++i) {
        AvcDpbEntry& e = m_entries[i];
        if (int(i) != m_nCurrent && (e.m_nPendingOp & 15) == OpLongTerm && (e.m_nPendingOp >> 4) == longTermIdx)
            e.m_nPendingOp = OpUnused;
    }
    if (m_nCurrent >= 0)
        m_entries[m_nCurrent].m_nPendingOp = OpLongTerm | (longTermIdx << 4);
}

void AvcDpbBuffer::AllUnused(bool currentLongTerm)
{
    m_nPendingFlags |= 3;
    for (uint32_t i = 0; i < m_nCapacity; ++i)
        if (int(i) != m_nCurrent && m_entries[i].m_nRef != 0)
            m_entries[i].m_nPendingOp = OpUnused;
    if (m_nCurrent >= 0)
        m_entries[m_nCurrent].m_nPendingOp = currentLongTerm ? int32_t(OpLongTerm) : 0;
    m_nMaxLongTermIdxPlus1 = currentLongTerm ? 1 : 0;
}

void AvcDpbBuffer::KeepOnly(const int32_t* picNums0, int n0, const int32_t* picNums1, int n1,
                            const int32_t* longTerm, int nl)
{
    m_nPendingFlags |= 1;
    auto listed = [](const AvcDpbEntry& e, const int32_t* list, int n) {
        for (int k = 0; k < n; ++k)
            if (HasPicNum(e, list[k]))
                return true;
        return false;
    };
    for (uint32_t i = 0; i < m_nCapacity; ++i) {
        AvcDpbEntry& e = m_entries[i];
        if (int(i) == m_nCurrent)
            continue;
        const int op = e.m_nPendingOp & 15;
        if (op == OpShortTerm && !listed(e, picNums0, n0) && !listed(e, picNums1, n1))
            e.m_nPendingOp = OpUnused;
        else if (op == OpLongTerm && e.m_nRef == 2 && !listed(e, longTerm, nl))
            e.m_nPendingOp = OpUnused;
    }
}

// ---- initial reference lists

void AvcDpbBuffer::BuildLists(AvcRefListState& st, int cur, bool field, bool bottom, int32_t pocTop,
                              int32_t pocBottom)
{
    st.m_nCurEntry = cur;
    st.m_bField = field;
    st.m_bBottom = bottom;
    st.m_nPocTop = pocTop;
    st.m_nPocBottom = pocBottom;
    const int curParity = bottom ? 1 : 0;
    const int32_t curPoc = pocTop < pocBottom ? pocTop : pocBottom;

    // A parity that may serve as a reference: present, marked, and not the
    // field being coded.
    auto usable = [&](int i, int p) {
        const AvcDpbEntry& e = m_entries[i];
        return e.m_nRef != 0 && Present(e, p) && !(i == cur && p == curParity && field) && !(i == cur && !field);
    };
    auto candidate = [&](int i) {
        return field ? (usable(i, 0) || usable(i, 1)) : (usable(i, 0) && usable(i, 1));
    };
    // POC key of a field candidate: over the parities it can lend.
    auto pocKey = [&](int i) {
        const AvcDpbEntry& e = m_entries[i];
        const bool t = usable(i, 0), b = usable(i, 1);
        if (t && b)
            return e.OutputKey();
        return b ? e.m_field[1].m_nPoc : e.m_field[0].m_nPoc;
    };
    auto entryOf = [&](int i, int p, int32_t key) {
        const AvcDpbEntry& e = m_entries[i];
        AvcRefListEntry r;
        r.m_nKey = key;
        r.m_nPocTop = e.m_field[0].m_nPoc;
        r.m_nPocBottom = e.m_field[1].m_nPoc;
        r.m_nSlot = uint16_t(i * 2 + (field ? p : 0));
        r.m_bFromFields = (e.m_nStructure & 4) ? 0 : 1;
        r.m_nKind = uint8_t(e.m_nRef == 2 ? 2 : 1);
        return r;
    };
    // Appends an ordered frame list: as frames, or (fields) alternating
    // parity from the current one, the rest of the other parity when one
    // runs out. `order` lists entries; descending walks it backwards.
    auto append = [&](AvcRefListEntry* list, int& n, const int* order, int count) {
        if (!field) {
            for (int k = 0; k < count && n < kRefListSize; ++k)
                list[n++] = entryOf(order[k], 0, m_entries[order[k]].m_field[0].m_nPicNum);
            return;
        }
        int next[2] = {0, 0};
        int want = curParity;
        for (;;) {
            int& k = next[want];
            while (k < count && !usable(order[k], want))
                ++k;
            if (k < count) {
                if (n < kRefListSize)
                    list[n++] = entryOf(order[k], want, m_entries[order[k]].m_field[want].m_nPicNum);
                ++k;
                const int other = 1 - want;
                int j = next[other];
                while (j < count && !usable(order[j], other))
                    ++j;
                if (j < count)
                    want = other;
                continue;
            }
            // This parity ran out: the rest of the other one in order.
            const int other = 1 - want;
            int& j = next[other];
            for (; j < count; ++j)
                if (usable(order[j], other) && n < kRefListSize)
                    list[n++] = entryOf(order[j], other, m_entries[order[j]].m_field[other].m_nPicNum);
            return;
        }
    };

    Candidates shortByNum, longByNum, shortByPoc;
    for (uint32_t i = 0; i < m_nCapacity; ++i) {
        if (!candidate(int(i)))
            continue;
        const AvcDpbEntry& e = m_entries[i];
        if (e.m_nRef == 2) {
            longByNum.Add(int(i), e.m_nFrameNum);
        } else {
            shortByNum.Add(int(i), FrameNumWrap(e));
            shortByPoc.Add(int(i), field ? pocKey(int(i)) : e.OutputKey());
        }
    }
    int order[2 * Candidates::kMax] = {};

    // P list 0: short-term by descending number, long-term ascending.
    int n = 0;
    for (int k = 0; k < shortByNum.n; ++k)
        order[k] = shortByNum.entry[shortByNum.n - 1 - k];
    append(st.m_stored[AvcRefListState::StoredP0], n, order, shortByNum.n);
    append(st.m_stored[AvcRefListState::StoredP0], n, longByNum.entry, longByNum.n);
    st.m_nStoredCount[AvcRefListState::StoredP0] = n;

    // B lists: by POC around the current picture.
    int j = 0;
    while (j < shortByPoc.n && shortByPoc.key[j] <= curPoc)
        ++j;
    int c = 0;
    for (int k = j - 1; k >= 0; --k)
        order[c++] = shortByPoc.entry[k];
    for (int k = j; k < shortByPoc.n; ++k)
        order[c++] = shortByPoc.entry[k];
    n = 0;
    append(st.m_stored[AvcRefListState::StoredB0], n, order, c);
    append(st.m_stored[AvcRefListState::StoredB0], n, longByNum.entry, longByNum.n);
    st.m_nStoredCount[AvcRefListState::StoredB0] = n;
    c = 0;
    for (int k = j; k < shortByPoc.n; ++k)
        order[c++] = shortByPoc.entry[k];
    for (int k = j - 1; k >= 0; --k)
        order[c++] = shortByPoc.entry[k];
    n = 0;
    append(st.m_stored[AvcRefListState::StoredB1], n, order, c);
    append(st.m_stored[AvcRefListState::StoredB1], n, longByNum.entry, longByNum.n);
    st.m_nStoredCount[AvcRefListState::StoredB1] = n;
    AvcRefListEntry* b0 = st.m_stored[AvcRefListState::StoredB0];
    AvcRefListEntry* b1 = st.m_stored[AvcRefListState::StoredB1];
    if (n > 1 && n == st.m_nStoredCount[AvcRefListState::StoredB0]) {
        bool same = true;
        for (int k = 0; k < n && same; ++k)
            same = b0[k].SameAs(b1[k]);
        if (same) {
            const AvcRefListEntry t = b1[0];
            b1[0] = b1[1];
            b1[1] = t;
        }
    }
    for (int l = 0; l < 3; ++l)
        AvcRefListRepeatLast(st.m_stored[l], st.m_nStoredCount[l]);

    st.m_nRefSetCount = st.m_nStoredCount[AvcRefListState::StoredP0];
    for (int k = 0; k < st.m_nRefSetCount; ++k)
        st.m_refSet[k] = st.m_stored[AvcRefListState::StoredP0][k].m_nSlot;
    AddInUse(st, +1);
}

} // namespace tvcore
