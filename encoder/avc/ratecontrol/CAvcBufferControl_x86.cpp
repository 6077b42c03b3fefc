#include "CAvcBufferControl_x86.h"

namespace tvcore {

namespace {
enum { wBlock = 0, wRecord = 1, wPicture = 2 };
// Task M's and task G's sets (eleven words).
enum { mLookahead = 3, mMbM = 4, mRecordE = 5, mRowTable = 6, mRecon = 7, mExtra = 8, mRecordM = 9, mAnalysis = 10 };
// A set of the pool between G and DZ: task G's without the row table.
enum { gzLookahead = 3, gzMbM = 4, gzRecordE = 5, gzRecon = 6, gzExtra = 7, gzRecordM = 8, gzAnalysis = 9 };
// Tasks DZ and Y.
enum { dRecon = 3, dExtra = 4, dLookahead = 5, dMbM = 6, dRecordE = 7, dRecordM = 8, dAnalysis = 9 };
// Tasks K and J; the sets after J leave out the analysis record.
enum { kRecon = 3, kExtra = 4, kLookahead = 5, kMbM = 6, kMbK = 7, kRecordE = 8, kRecordM = 9, kAnalysis = 10 };
enum { iRecon = 3, iExtra = 4, iLookahead = 5, iMbM = 6, iStream = 7, iMbK = 8, iRecordE = 9, iRecordM = 10 };
enum { rRecon = 3, rExtra = 4, rMbM = 5, rMbK = 6, rRecordM = 7 };

void OutDZ(uint64_t* out, const MpxBufferSet& s)
{
    const int order[8] = {wBlock, wRecord, wPicture, dRecon, dLookahead, dMbM, dRecordE, dExtra};
    for (int i = 0; i < 8; ++i)
        out[i] = uint64_t(uintptr_t(s.words[order[i]]));
}

void OutKJ(uint64_t* out, const MpxBufferSet& s)
{
    const int order[8] = {wBlock, wRecord, kLookahead, kMbM, wPicture, kRecon, kMbK, kRecordE};
    for (int i = 0; i < 8; ++i)
        out[i] = uint64_t(uintptr_t(s.words[order[i]]));
    out[9] = uint64_t(uintptr_t(s.words[kAnalysis]));
}
} // namespace

void CAvcBufferControl_x86::AcquireStage(int32_t task, uint64_t* out, int32_t* outStatus)
{
    switch (task) {
    case TaskM: {
        MpxBufferSet& m = m_current[TaskM];
        if (m_rerunState[TaskM] != 0) {
            RestoreFromStash(TaskM);
            m_rerunState[TaskM] = 2;
        } else {
            if (m_partIndex[TaskM] == 0) {
                const MpxBufferSet s = m_setsM.Take();
                void* mbM = m_freeMbArraysM.Take();
                void* row = m_rowTables.Take();
                void* recon = m_freeReconPictures.Take();
                void* extra = m_freeExtraPictures.Take();
                void* recordM = m_freeRecordsM.Take();
                m = MakeSet({s.words[0], s.words[1], s.words[2], s.words[3], mbM, s.words[4], row, recon, extra,
                             recordM, s.words[5]},
                            s.sequence);
                SetBit(TaskE, 3);
            }
            if (LastPart(TaskM)) {
                if (m_freeMbArraysM.Empty())
                    ClearBit(TaskM, 0);
                if (DrainedTo(m_setsM, m_limitM, AtEnd(m_lastPictureE)))
                    ClearBit(TaskM, 2);
                ClearBit(TaskM, 5);
                if (m_rowTables.count < m_rowTables.capacity)
                    ClearBit(TaskM, 6);
                if (m_freeReconPictures.Empty())
                    ClearBit(TaskM, 1);
            }
        }
        ClearBit(TaskM, 3);
        for (int i = 0; i < 11; ++i)
            Out(out, i, m.words[i]);
        *outStatus = m_handoutStatus;
        return;
    }
    case TaskG:
        AcquireRelay(TaskG, m_setsG, TaskM, 4, 0, 1);
        OutWords(out, m_current[TaskG], {0, 1, 2, 3, 4, 5, 6});
        *outStatus = m_handoutStatus;
        return;
    case TaskDZ: {
        MpxBufferSet& dz = m_current[TaskDZ];
        if (m_rerunState[TaskDZ] != 0) {
            RestoreFromStash(TaskDZ);
            m_rerunState[TaskDZ] = 2;
        } else {
            MpxRing<MpxBufferSet>& pool = m_secondGSets ? m_setsG2 : m_setsDZ;
            const MpxBufferSet s = pool.Take();
            if (m_partIndex[TaskDZ] == 0) {
                if (m_secondGSets)
                    dz = MakeSet({s.words[0], s.words[1], s.words[2], s.words[mRecon], s.words[mExtra],
                                  s.words[mLookahead], s.words[mMbM], s.words[mRecordE], s.words[mRecordM],
                                  s.words[mAnalysis]},
                                 s.sequence);
                else
                    dz = MakeSet({s.words[0], s.words[1], s.words[2], s.words[gzRecon], s.words[gzExtra],
                                  s.words[gzLookahead], s.words[gzMbM], s.words[gzRecordE], s.words[gzRecordM],
                                  s.words[gzAnalysis]},
                                 s.sequence);
            }
            if (LastPart(TaskDZ))
                ClearBit(TaskDZ, 3);
            if (!m_secondGSets)
                SetBit(TaskG, 2);
            if (pool.Empty())
                ClearBit(TaskDZ, 0);
        }
        ClearBit(TaskDZ, 1);
        OutDZ(out, dz);
        *outStatus = m_handoutStatus;
        return;
    }
    case TaskY:
        if (AcquireRelay(TaskY, m_setsY, TaskDZ, 2, 1, 2) && m_secondGSets) {
            // With the second pool, task G's sets only pace task Y.
            SetBit(TaskG, 2);
            m_setsDZ.DropOldest();
            if (m_setsDZ.Empty())
                ClearBit(TaskY, 0);
        }
        OutDZ(out, m_current[TaskY]);
        *outStatus = m_handoutStatus;
        return;
    case TaskK: {
        MpxBufferSet& k = m_current[TaskK];
        if (m_rerunState[TaskK] != 0) {
            RestoreFromStash(TaskK);
            m_rerunState[TaskK] = 2;
        } else {
            const bool perPart = m_partCount[TaskY] > 1;
            MpxBufferSet s;
            if (perPart || m_partIndex[TaskK] == 0)
                s = m_setsK.Take();
            if (m_partIndex[TaskK] == 0) {
                void* mbK = m_freeMbArraysK.Take();
                k = MakeSet({s.words[0], s.words[1], s.words[2], s.words[dRecon], s.words[dExtra], s.words[dLookahead],
                             s.words[dMbM], mbK, s.words[dRecordE], s.words[dRecordM], s.words[dAnalysis]},
                            s.sequence);
            }
            SetBit(TaskY, 3);
            if (LastPart(TaskK)) {
                if (m_freeMbArraysK.Empty())
                    ClearBit(TaskK, 0);
                if (m_setsK.Empty())
                    ClearBit(TaskK, 1);
            } else if (perPart && m_setsK.Empty()) {
                ClearBit(TaskK, 1);
            }
        }
        ClearBit(TaskK, 2);
        OutKJ(out, k);
        *outStatus = m_handoutStatus;
        return;
    }
    case TaskJ:
        AcquireRelay(TaskJ, m_setsJ, TaskK, 3, 0, 1);
        OutKJ(out, m_current[TaskJ]);
        *outStatus = m_handoutStatus;
        return;
    default:
        return;
    }
}

int32_t CAvcBufferControl_x86::ReleaseStage(int32_t task, const int32_t* r)
{
    int32_t stashed = 0;
    switch (task) {
    case TaskM: {
        const MpxBufferSet& m = m_current[TaskM];
        if (m.rerun == 1) {
            HandOnRerun(TaskM, TaskG);
        } else {
            if (m_partIndex[TaskM] == 0 && r[0]) {
                m_freeReconPictures.PushFront(m.words[mRecon]);
                SetBit(TaskM, 1);
            }
            m_setsG.Append(m);
            if (m_secondGSets)
                m_setsG2.Append(m);
            if ((m_secondGSets ? m_setsG2.count : m_setsG.count) >= m_poolDepth[2])
                ClearBit(TaskM, 4);
            if (LastPart(TaskM)) {
                SetBit(TaskG, 0);
                if (m_secondGSets)
                    SetBit(TaskDZ, 0);
                if (m_extraKSets && r[1]) {
                    SetBit(TaskM, 5);
                    SetBit(TaskM, 6);
                }
                m_stash[TaskM].Append(m);
                m_rowTables.PushFront(m.words[mRowTable]);
                stashed = 1;
            }
        }
        AdvancePart(TaskM);
        SetBit(TaskM, 3);
        return stashed;
    }
    case TaskG: {
        const MpxBufferSet& g = m_current[TaskG];
        if (g.rerun == 1) {
            HandOnRerun(TaskG, TaskDZ);
        } else {
            m_setsDZ.Append(MakeSet({g.words[0], g.words[1], g.words[2], g.words[mLookahead], g.words[mMbM],
                                     g.words[mRecordE], g.words[mRecon], g.words[mExtra], g.words[mRecordM],
                                     g.words[mAnalysis]},
                                    g.sequence));
            if (m_setsDZ.Full())
                ClearBit(TaskG, 2);
            SetBit(m_secondGSets ? TaskY : TaskDZ, 0);
            stashed = StashAtLastPart(TaskG, g);
        }
        AdvancePart(TaskG);
        SetBit(TaskG, 1);
        return stashed;
    }
    case TaskDZ: {
        const MpxBufferSet& dz = m_current[TaskDZ];
        if (dz.rerun == 1) {
            HandOnRerun(TaskDZ, TaskY);
        } else {
            if (m_partIndex[TaskDZ] == 0)
                ++m_lastPictureDZ;
            m_setsY.Append(dz);
            if (m_setsY.Full())
                ClearBit(TaskDZ, 2);
            SetBit(TaskY, 1);
            if (!m_secondGSets)
                SetBit(TaskY, 0);
            if (LastPart(TaskDZ)) {
                if (m_extraKSets && r[1])
                    SetBit(TaskDZ, 3);
            }
            stashed = StashAtLastPart(TaskDZ, dz);
        }
        AdvancePart(TaskDZ);
        SetBit(TaskDZ, 1);
        return stashed;
    }
    case TaskY:
        if (m_current[TaskY].rerun != 1)
            ClearBit(TaskY, 3);
        return ReleaseRelay(TaskY, m_setsK, TaskK, 1, 2, false);
    case TaskK:
        return ReleaseRelay(TaskK, m_setsJ, TaskJ, 0, 2, true);
    case TaskJ: {
        const MpxBufferSet& j = m_current[TaskJ];
        if (m_current[TaskK].rerun == 1) {
            HandOnRerunToCoding(TaskJ);
        } else {
            MpxBufferSet s = j;
            s.words[kAnalysis] = nullptr;
            s.rerun = 0;
            if (HandToCodingEnd(s, TaskJ)) {
                m_stash[TaskJ].Append(j);
                // The analysis record goes back once per picture, not once per
                // part, so that no two pictures are handed the same record.
                m_freeAnalysisRecords.Append(j.words[kAnalysis]);
                stashed = 1;
            }
        }
        if (AdvancePart(TaskJ))
            m_handoutStatus = 0;
        SetBit(TaskJ, 1);
        return stashed;
    }
    default:
        return 1;
    }
}

void CAvcBufferControl_x86::CommitPicture(const int32_t* r)
{
    const MpxBufferSet& c = m_current[TaskI];
    void* recon = c.words[iRecon];
    void* extra = c.words[iExtra];
    if (r[0])
        ReplaceByHeldReference(c.sequence, recon, &extra);
    m_setsRetire.Append(MakeSet({c.words[0], c.words[1], c.words[2], recon, extra, c.words[iMbM], c.words[iMbK],
                                 c.words[iRecordM]},
                                c.sequence));
    m_doneStreamBuffers.Append(c.words[iStream]);
    CommitTail(r, c.words[iLookahead], c.words[iRecordE]);
}

void CAvcBufferControl_x86::OutputAt(int64_t position, void* picture)
{
    if (position < 0 || position > m_doneReconPictures.count)
        m_doneReconPictures.Append(picture);
    else
        m_doneReconPictures.InsertAt(int32_t(position), picture);
}

void CAvcBufferControl_x86::RetirePicture(int32_t last)
{
    const MpxBufferSet s = m_setsRetire.Take();
    const MpxRetireToken token = m_retireTokens.Take();
    void* mbM = s.words[rMbM];
    if (token.completion != 0) {
        KeepRetired(s, s.words[rRecon], s.words[rExtra], token, mbM);
        // Early release of non-reference pictures older than every held
        // reference.
        if (m_refReconPictures.count >= 2 && !m_nonRefReconInfo.Empty()) {
            const uint32_t oldestRef = m_refReconNumbers.Empty() ? 0 : m_refReconNumbers.Oldest();
            const MpxNonRefInfo first = m_nonRefReconInfo.Oldest();
            const int shift = (first.completion >> 1) & 31;
            if (uint32_t(first.number) < oldestRef) {
                const int32_t k = int32_t(oldestRef - uint32_t(first.number)) >> shift;
                for (int32_t i = 0; i < k && !m_nonRefReconInfo.Empty(); ++i) {
                    void* y = m_nonRefReconPictures.Take();
                    const MpxNonRefInfo info = m_nonRefReconInfo.Take();
                    if (m_outputRecon)
                        OutputAt((info.number - first.number) >> shift, y);
                    else
                        ReleasePicture(y, m_nonRefReconPictures);
                }
            }
        }
        const int32_t keep = last ? 0 : m_refCount;
        while (m_refReconPictures.count > keep) {
            void* x = m_refReconPictures.Take();
            const int32_t n = int32_t(m_refReconNumbers.Take());
            ReleasePicture(x, m_refReconPictures);
            m_freeExtraPictures.Append(m_refExtraPictures.Take());
            if (m_nonRefReconInfo.Empty())
                continue;
            const int32_t a0 = m_nonRefReconInfo.Oldest().number;
            const int32_t older = uint32_t(a0) < uint32_t(n) ? n - a0 : 0;
            int32_t current = n;
            while (!m_nonRefReconInfo.Empty()) {
                const MpxNonRefInfo info = m_nonRefReconInfo.Oldest();
                if (older == 0 && info.number - info.completion != current)
                    break;
                void* y = m_nonRefReconPictures.Take();
                m_nonRefReconInfo.DropOldest();
                const bool after = uint32_t(info.number) >= uint32_t(n);
                if (m_outputRecon) {
                    if (after) {
                        m_doneReconPictures.Append(y);
                        current = info.number;
                    } else {
                        const int32_t from = older ? a0 : n;
                        OutputAt((info.number - from) >> ((info.completion >> 1) & 31), y);
                    }
                } else {
                    ReleasePicture(y, m_nonRefReconPictures);
                    if (after)
                        current = info.number;
                }
            }
        }
    } else {
        m_freeExtraPictures.PushFront(s.words[rExtra]);
        DropRetired(token, mbM);
    }
    RetireTail(s, rMbK, rRecordM, token);
}

} // namespace tvcore
