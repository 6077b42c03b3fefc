#include "CAvcBufferControl_INTRA.h"

namespace tvcore {

namespace {
enum { wBlock = 0, wRecord = 1, wPicture = 2 };
// Task M's set; the pool between M and J holds its first nine words.
enum { mLookahead = 3, mMbM = 4, mRecordE = 5, mRowTable = 6, mRecon = 7, mRecordM = 8, mAnalysis = 9 };
// Task J's and task QO's sets.
enum { jRecon = 3, jLookahead = 4, jMbM = 5, jMbK = 6, jRecordE = 7, jRowTable = 8, jRecordM = 9 };
// The pool sets after task J end with record M, then the row table.
enum { pRecordM = 8, pRowTable = 9 };
enum { iRecon = 3, iLookahead = 4, iMbM = 5, iStream = 6, iMbK = 7, iRecordE = 8, iRecordM = 9 };
enum { fRecon = 3 };
enum { rRecon = 3, rMbM = 4, rMbK = 5, rRecordM = 6 };

void OutCoding(uint64_t* out, const MpxBufferSet& s)
{
    const int order[8] = {wBlock, wRecord, jLookahead, jMbM, wPicture, jRecon, jMbK, jRecordE};
    for (int i = 0; i < 8; ++i)
        out[i] = uint64_t(uintptr_t(s.words[order[i]]));
}

MpxBufferSet PoolSetAfterJ(const MpxBufferSet& j)
{
    MpxBufferSet s = j;
    s.words[pRecordM] = j.words[jRecordM];
    s.words[pRowTable] = j.words[jRowTable];
    s.rerun = 0;
    return s;
}
} // namespace

void CAvcBufferControl_INTRA::AcquireStage(int32_t task, uint64_t* out, int32_t* outStatus)
{
    switch (task) {
    case TaskM: {
        MpxBufferSet& m = m_current[TaskM];
        if (m_rerunState[TaskM] != 0) {
            // Another recon picture for the new attempt.
            m_exchangeM.Append(m.words[mRecon]);
            m.words[mRecon] = m_exchangeM.Take();
            m_rerunState[TaskM] = 2;
        } else {
            if (m_partIndex[TaskM] == 0) {
                const MpxBufferSet s = m_setsM.Take();
                void* mbM = m_freeMbArraysM.Take();
                void* row = m_rowTables.Take();
                void* recon = m_freeReconPictures.Take();
                m_exchangeM.Append(recon);
                if (!m_freeReconPictures.Empty())
                    recon = m_freeReconPictures.Take();
                void* recordM = m_freeRecordsM.Take();
                m = MakeSet({s.words[0], s.words[1], s.words[2], s.words[3], mbM, s.words[4], row, recon, recordM,
                             s.words[5]},
                            s.sequence);
                SetBit(TaskE, 3);
            }
            if (LastPart(TaskM)) {
                if (m_freeMbArraysM.Empty())
                    ClearBit(TaskM, 0);
                if (DrainedTo(m_setsM, m_limitM, AtEnd(m_lastPictureE)))
                    ClearBit(TaskM, 2);
                ClearBit(TaskM, 4);
                ClearBit(TaskM, 5);
                if (m_rowTables.count == m_rowTables.capacity - 1)
                    ClearBit(TaskM, 6);
                if (m_freeReconPictures.count < 2)
                    ClearBit(TaskM, 1);
            }
        }
        ClearBit(TaskM, 3);
        for (int i = 0; i < 8; ++i)
            Out(out, i, m.words[i]);
        Out(out, 9, m.words[mRecordM]);
        Out(out, 10, m.words[mAnalysis]);
        *outStatus = m_handoutStatus;
        return;
    }
    case TaskG: {
        MpxBufferSet& g = m_current[TaskG];
        if (m_rerunState[TaskG] != 0) {
            g.words[mRecon] = m_current[TaskM].words[mRecon];
            m_rerunState[TaskG] = 2;
        } else {
            const MpxBufferSet s = m_setsG.Take();
            if (m_partIndex[TaskG] == 0)
                g = s;
            SetBit(TaskM, 4);
            if (m_setsG.Empty())
                ClearBit(TaskG, 0);
        }
        ClearBit(TaskG, 1);
        for (int i = 0; i < 7; ++i)
            Out(out, i, g.words[i]);
        *outStatus = m_handoutStatus;
        return;
    }
    case TaskJ: {
        MpxBufferSet& j = m_current[TaskJ];
        if (m_rerunState[TaskJ] != 0) {
            j.words[jRecon] = m_current[TaskM].words[mRecon];
            m_rerunState[TaskJ] = 2;
        } else {
            const MpxBufferSet s = m_setsG.Take();
            if (m_partIndex[TaskJ] == 0) {
                void* mbK = m_freeMbArraysK.Take();
                j = MakeSet({s.words[0], s.words[1], s.words[2], s.words[mRecon], s.words[mLookahead], s.words[mMbM],
                             mbK, s.words[mRecordE], s.words[mRowTable], s.words[mRecordM]},
                            s.sequence);
            }
            if (LastPart(TaskJ) && m_freeMbArraysK.Empty())
                ClearBit(TaskJ, 0);
            SetBit(TaskM, 4);
            if (m_setsG.Empty())
                ClearBit(TaskJ, 1);
        }
        ClearBit(TaskJ, 2);
        OutCoding(out, j);
        Out(out, 9, nullptr);
        *outStatus = m_handoutStatus;
        return;
    }
    case TaskQO: {
        MpxBufferSet& q = m_current[TaskQO];
        if (m_rerunState[TaskQO] != 0) {
            q.words[jRecon] = m_current[TaskJ].words[jRecon];
            m_rerunState[TaskQO] = 2;
        } else {
            const MpxBufferSet s = m_setsQO.Take();
            if (m_partIndex[TaskQO] == 0) {
                q = s;
                q.words[jRowTable] = s.words[pRowTable];
                q.words[jRecordM] = s.words[pRecordM];
            }
            SetBit(TaskJ, 3);
            if (m_setsQO.Empty())
                ClearBit(TaskQO, 0);
        }
        ClearBit(TaskQO, 1);
        OutCoding(out, q);
        Out(out, 8, q.words[jRowTable]);
        *outStatus = m_handoutStatus;
        return;
    }
    case TaskI: {
        MpxBufferSet& c = m_current[TaskI];
        if (m_rerunState[TaskI] != 0) {
            m_exchangeI.Append(c.words[iStream]);
            c.words[iStream] = m_exchangeI.Take();
            c.words[iRecon] = m_current[TaskQO].words[jRecon];
            m_rerunState[TaskI] = 2;
        } else {
            const MpxBufferSet s = m_setsI.Take();
            if (m_partIndex[TaskI] == 0) {
                void* stream = m_freeStreamBuffers.Take();
                m_exchangeI.Append(stream);
                if (!m_freeStreamBuffers.Empty())
                    stream = m_freeStreamBuffers.Take();
                c = MakeSet({s.words[0], s.words[1], s.words[2], s.words[jRecon], s.words[jLookahead], s.words[jMbM],
                             stream, s.words[jMbK], s.words[jRecordE], s.words[pRecordM]},
                            s.sequence);
            }
            if (LastPart(TaskI) && m_freeStreamBuffers.count < 2)
                ClearBit(TaskI, 0);
            SetBit(TaskQO, 2);
            if (m_setsI.Empty())
                ClearBit(TaskI, 1);
        }
        ClearBit(TaskI, 2);
        Out(out, 0, c.words[wBlock]);
        Out(out, 1, c.words[wRecord]);
        Out(out, 2, c.words[iMbM]);
        Out(out, 3, c.words[iStream]);
        Out(out, 4, c.words[iMbK]);
        Out(out, 5, c.words[iRecordM]);
        return;
    }
    default:
        return;
    }
}

int32_t CAvcBufferControl_INTRA::ReleaseStage(int32_t task, const int32_t* r)
{
    int32_t done = 0;
    switch (task) {
    case TaskM: {
        const MpxBufferSet& m = m_current[TaskM];
        if (m_rerunState[TaskM] != 0) {
            HandOnRerun(TaskM, TaskJ);
        } else {
            if (m_partIndex[TaskM] == 0 && r[0]) {
                m_freeReconPictures.PushFront(m.words[mRecon]);
                SetBit(TaskM, 1);
            }
            MpxBufferSet s = m;
            s.words[mAnalysis] = nullptr;
            m_setsG.Append(s);
            // The analysis record is done with once per picture.
            if (LastPart(TaskM))
                m_freeAnalysisRecords.Append(m.words[mAnalysis]);
            if (m_setsG.Full())
                ClearBit(TaskM, 4);
            SetBit(TaskJ, 1);
            done = LastPart(TaskM) ? 1 : 0;
        }
        AdvancePart(TaskM);
        SetBit(TaskM, 3);
        return done;
    }
    case TaskG: {
        const MpxBufferSet& g = m_current[TaskG];
        if (m_rerunState[TaskG] != 0) {
            HandOnRerun(TaskG, TaskJ);
        } else {
            m_setsPool3.Append(MakeSet({g.words[0], g.words[1], g.words[2], g.words[mLookahead], g.words[mMbM],
                                        g.words[mRecordE], g.words[mRecon], g.words[mRecordM]},
                                       g.sequence));
            if (m_setsPool3.Full())
                ClearBit(TaskG, 2);
            SetBit(TaskJ, 1);
            done = LastPart(TaskG) ? 1 : 0;
        }
        AdvancePart(TaskG);
        SetBit(TaskG, 1);
        return done;
    }
    case TaskJ: {
        if (m_rerunState[TaskJ] != 0) {
            HandOnRerun(TaskJ, TaskQO);
        } else {
            m_setsQO.Append(PoolSetAfterJ(m_current[TaskJ]));
            SetBit(TaskQO, 0);
            done = LastPart(TaskJ) ? 1 : 0;
        }
        if (AdvancePart(TaskJ))
            m_handoutStatus = 0;
        SetBit(TaskJ, 2);
        return done;
    }
    case TaskQO: {
        const MpxBufferSet& q = m_current[TaskQO];
        if (m_rerunState[TaskQO] != 0) {
            HandOnRerunToCoding(TaskQO);
        } else {
            if (HandToCodingEnd(PoolSetAfterJ(q), TaskQO)) {
                m_rowTables.PushFront(q.words[jRowTable]);
                done = 1;
            }
        }
        if (AdvancePart(TaskQO))
            m_handoutStatus = 0;
        SetBit(TaskQO, 1);
        return done;
    }
    default:
        return 1;
    }
}

void CAvcBufferControl_INTRA::PrepareRerunF()
{
    m_current[TaskF].words[fRecon] = m_current[TaskQO].words[jRecon];
    ClearBit(TaskM, 6);
}

void CAvcBufferControl_INTRA::CommitPicture(const int32_t* r)
{
    const MpxBufferSet& c = m_current[TaskI];
    void* recon = c.words[iRecon];
    if (r[0])
        ReplaceByHeldReference(c.sequence, recon, nullptr);
    m_setsRetire.Append(MakeSet({c.words[0], c.words[1], c.words[2], recon, c.words[iMbM], c.words[iMbK],
                                 c.words[iRecordM]},
                                c.sequence));
    // Of the two stream buffers of the picture, r3 says which goes to the
    // caller; the other is free again (once, when both are one).
    void* exchanged = m_exchangeI.Take();
    void* own = c.words[iStream];
    void* toCaller = r[3] ? exchanged : own;
    void* toFree = r[3] ? own : exchanged;
    m_doneStreamBuffers.Append(toCaller);
    if (toFree != toCaller)
        m_freeStreamBuffers.Append(toFree);
    CommitTail(r, c.words[iLookahead], c.words[iRecordE]);
}

void CAvcBufferControl_INTRA::RetirePicture(int32_t)
{
    const MpxBufferSet s = m_setsRetire.Take();
    const MpxRetireToken token = m_retireTokens.Take();
    void* mbM = s.words[rMbM];
    if (token.completion != 0) {
        // Of the picture's two recon pictures the one task I kept stays;
        // the other is free again (once, when both are one).
        void* exchanged = m_exchangeM.Take();
        void* own = s.words[rRecon];
        void* retained = m_keptR3 ? exchanged : own;
        void* freed = m_keptR3 ? own : exchanged;
        if (freed && freed != retained)
            m_freeReconPictures.Append(freed);
        KeepRetired(s, retained, nullptr, token, mbM);
        // Nothing is held as a reference beyond this retirement.
        ReleaseHeldReferences(0);
    } else {
        DropRetired(token, mbM);
    }
    RetireTail(s, rMbK, rRecordM, token);
}

} // namespace tvcore
