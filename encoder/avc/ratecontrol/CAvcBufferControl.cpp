#include "CAvcBufferControl.h"

namespace tvcore {

// Word positions of the current sets.
namespace {
enum { wBlock = 0, wRecord = 1, wPicture = 2 };
enum { mLookahead = 3, mMbM = 4, mRecordE = 5, mRowTable = 6, mRecordM = 7 };
enum { dzRecon = 3, dzLookahead = 4, dzMbM = 5, dzRecordE = 6, dzRecordM = 7 };
enum { kRecon = 3, kLookahead = 4, kMbM = 5, kMbK = 6, kRecordE = 7, kRecordM = 8 };
enum { iRecon = 3, iLookahead = 4, iMbM = 5, iStream = 6, iMbK = 7, iRecordE = 8, iRecordM = 9 };
enum { fRecon = 3, fMbM = 4, fMbK = 5, fRowTable = 6 };
enum { rRecon = 3, rMbM = 4, rMbK = 5, rRecordM = 6 };
} // namespace

void CAvcBufferControl::AcquireBuffers(int32_t task, uint64_t* out, int32_t* outStatus)
{
    switch (task) {
    case TaskA:
        AcquireA(out);
        return;
    case TaskE:
        AcquireE(out);
        return;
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
                void* recordM = m_freeRecordsM.Take();
                m = MakeSet({s.words[0], s.words[1], s.words[2], s.words[3], mbM, s.words[4], row, recordM},
                            s.sequence);
                SetBit(TaskE, 3);
            }
            if (LastPart(TaskM)) {
                if (m_freeMbArraysM.Empty())
                    ClearBit(TaskM, 0);
                if (DrainedTo(m_setsM, m_limitM, AtEnd(m_lastPictureE)))
                    ClearBit(TaskM, 1);
                ClearBit(TaskM, 4);
                if (m_rowTables.count < m_rowTables.capacity)
                    ClearBit(TaskM, 5);
            }
        }
        ClearBit(TaskM, 2);
        for (int i = 0; i < 7; ++i)
            Out(out, i, m.words[i]);
        Out(out, 9, m.words[mRecordM]);
        *outStatus = m_handoutStatus;
        return;
    }
    case TaskG: {
        MpxBufferSet& g = m_current[TaskG];
        if (m_rerunState[TaskG] != 0) {
            RestoreFromStash(TaskG);
            m_rerunState[TaskG] = 2;
        } else {
            MpxBufferSet s = m_setsG.Take();
            if (m_partIndex[TaskG] == 0) {
                s.rerun = 0;
                g = s;
            }
            SetBit(TaskM, 3);
            if (m_setsG.Empty())
                ClearBit(TaskG, 0);
        }
        ClearBit(TaskG, 1);
        for (int i = 0; i < 7; ++i)
            Out(out, i, g.words[i]);
        *outStatus = m_handoutStatus;
        return;
    }
    case TaskDZ: {
        MpxBufferSet& dz = m_current[TaskDZ];
        if (m_rerunState[TaskDZ] != 0) {
            RestoreFromStash(TaskDZ);
            m_rerunState[TaskDZ] = 2;
        } else {
            const MpxBufferSet s = m_setsDZ.Take();
            if (m_partIndex[TaskDZ] == 0) {
                void* recon = m_freeReconPictures.Take();
                dz = MakeSet({s.words[0], s.words[1], s.words[2], recon, s.words[3], s.words[4], s.words[5],
                              s.words[6]},
                             s.sequence);
            }
        }
        if (LastPart(TaskDZ)) {
            if (m_freeReconPictures.Empty())
                ClearBit(TaskDZ, 0);
            ClearBit(TaskDZ, 4);
        }
        if (m_setsDZ.Empty())
            ClearBit(TaskDZ, 1);
        SetBit(TaskG, 2);
        ClearBit(TaskDZ, 2);
        for (int i = 0; i < 7; ++i)
            Out(out, i, dz.words[i]);
        *outStatus = m_handoutStatus;
        return;
    }
    case TaskK: {
        MpxBufferSet& k = m_current[TaskK];
        if (m_rerunState[TaskK] != 0) {
            RestoreFromStash(TaskK);
            m_rerunState[TaskK] = 2;
        } else {
            MpxBufferSet s;
            if (!m_extraKSets || m_partIndex[TaskK] == 0)
                s = m_setsK.Take();
            if (m_partIndex[TaskK] == 0) {
                void* mbK = m_freeMbArraysK.Take();
                k = MakeSet({s.words[0], s.words[1], s.words[2], s.words[dzRecon], s.words[dzLookahead],
                             s.words[dzMbM], mbK, s.words[dzRecordE], s.words[dzRecordM]},
                            s.sequence);
            }
        }
        if (LastPart(TaskK) && m_freeMbArraysK.Empty())
            ClearBit(TaskK, 0);
        SetBit(TaskDZ, 3);
        if ((m_partCount[TaskDZ] > 1 || LastPart(TaskK)) && DrainedTo(m_setsK, m_limitK, AtEnd(m_lastPictureDZ)))
            ClearBit(TaskK, 1);
        ClearBit(TaskK, 2);
        Out(out, 0, k.words[wBlock]);
        Out(out, 1, k.words[wRecord]);
        Out(out, 2, k.words[kLookahead]);
        Out(out, 3, k.words[kMbM]);
        Out(out, 4, k.words[wPicture]);
        Out(out, 5, k.words[kRecon]);
        Out(out, 6, k.words[kMbK]);
        Out(out, 7, k.words[kRecordE]);
        *outStatus = m_handoutStatus;
        return;
    }
    case TaskJ: {
        MpxBufferSet& j = m_current[TaskJ];
        if (m_rerunState[TaskJ] != 0) {
            RestoreFromStash(TaskJ);
            m_rerunState[TaskJ] = 2;
        } else {
            MpxBufferSet s = m_setsJ.Take();
            if (m_partIndex[TaskJ] == 0) {
                s.rerun = 0;
                j = s;
            }
            SetBit(TaskK, 3);
            if (m_setsJ.Empty())
                ClearBit(TaskJ, 0);
        }
        ClearBit(TaskJ, 1);
        Out(out, 0, j.words[wBlock]);
        Out(out, 1, j.words[wRecord]);
        Out(out, 2, j.words[kLookahead]);
        Out(out, 3, j.words[kMbM]);
        Out(out, 4, j.words[wPicture]);
        Out(out, 5, j.words[kRecon]);
        Out(out, 6, j.words[kMbK]);
        Out(out, 7, j.words[kRecordE]);
        *outStatus = m_handoutStatus;
        return;
    }
    case TaskF: {
        MpxBufferSet& f = m_current[TaskF];
        if (m_rerunState[TaskF] != 0) {
            m_rerunState[TaskF] = 2;
        } else {
            const MpxBufferSet s = m_setsF.Take();
            void* row = m_rowTables.TakeNewest();
            f = MakeSet({s.words[0], s.words[1], s.words[2], s.words[kRecon], s.words[kMbM], s.words[kMbK], row},
                        s.sequence);
            if (m_setsF.Empty())
                ClearBit(TaskF, 1);
        }
        ClearBit(TaskF, 0);
        for (int i = 0; i < 7; ++i)
            Out(out, i, f.words[i]);
        return;
    }
    case TaskI: {
        MpxBufferSet& c = m_current[TaskI];
        if (m_rerunState[TaskI] != 0) {
            m_rerunState[TaskI] = 2;
        } else {
            const MpxBufferSet s = m_setsI.Take();
            if (m_partIndex[TaskI] == 0) {
                void* stream = m_freeStreamBuffers.Take();
                c = MakeSet({s.words[0], s.words[1], s.words[2], s.words[kRecon], s.words[kLookahead], s.words[kMbM],
                             stream, s.words[kMbK], s.words[kRecordE], s.words[kRecordM]},
                            s.sequence);
            }
        }
        if (LastPart(TaskI) && m_freeStreamBuffers.Empty())
            ClearBit(TaskI, 0);
        if (m_setsI.Empty())
            ClearBit(TaskI, 1);
        SetBit(TaskJ, 2);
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

void CAvcBufferControl::HandOnRerun(int32_t task, int32_t next)
{
    if (LastPart(task)) {
        m_rerunState[next] = 1;
        m_rerunState[task] = 0;
    } else {
        m_rerunState[task] = 1;
    }
}

int32_t CAvcBufferControl::ReleaseBuffers(int32_t task, int32_t, const int32_t* result)
{
    static const int32_t kZero[4] = {};
    const int32_t* r = result ? result : kZero;
    int32_t stashed = 0;
    switch (task) {
    case TaskA:
        ReleaseA(r);
        return 1;
    case TaskE:
        ReleaseE();
        return 1;
    case TaskM: {
        const MpxBufferSet& m = m_current[TaskM];
        if (m.rerun == 1) {
            HandOnRerun(TaskM, TaskG);
        } else {
            m_setsG.Append(m);
            if (m_secondGSets)
                m_setsG2.Append(m);
            if ((m_secondGSets ? m_setsG2.count : m_setsG.count) >= m_setsG.capacity)
                ClearBit(TaskM, 3);
            SetBit(TaskG, 0);
            if (m_secondGSets)
                SetBit(TaskDZ, 1);
            if (LastPart(TaskM)) {
                m_rowTables.PushFront(m.words[mRowTable]);
                if (m_extraKSets && r[1]) {
                    SetBit(TaskM, 4);
                    SetBit(TaskM, 5);
                }
                m_stash[TaskM].Append(m);
                stashed = 1;
            }
        }
        AdvancePart(TaskM);
        SetBit(TaskM, 2);
        return stashed;
    }
    case TaskG: {
        const MpxBufferSet& g = m_current[TaskG];
        if (g.rerun == 1) {
            HandOnRerun(TaskG, TaskDZ);
        } else {
            m_setsDZ.Append(MakeSet({g.words[0], g.words[1], g.words[2], g.words[mLookahead], g.words[mMbM],
                                     g.words[mRecordE], g.words[mRecordM]},
                                    g.sequence));
            if (m_setsDZ.Full())
                ClearBit(TaskG, 2);
            SetBit(TaskDZ, 1);
            if (LastPart(TaskG)) {
                m_stash[TaskG].Append(g);
                stashed = 1;
            }
        }
        AdvancePart(TaskG);
        SetBit(TaskG, 1);
        return stashed;
    }
    case TaskDZ: {
        const MpxBufferSet& dz = m_current[TaskDZ];
        if (dz.rerun == 1) {
            HandOnRerun(TaskDZ, TaskK);
        } else {
            if (m_partIndex[TaskDZ] == 0) {
                if (r[0]) {
                    m_freeReconPictures.PushFront(dz.words[dzRecon]);
                    SetBit(TaskDZ, 0);
                }
                ++m_lastPictureDZ;
            }
            m_setsK.Append(dz);
            if (m_setsK.Full())
                ClearBit(TaskDZ, 3);
            if (m_setsK.count > m_limitK || AtEnd(m_lastPictureDZ))
                SetBit(TaskK, 1);
            if (LastPart(TaskDZ)) {
                if (m_extraKSets && r[1])
                    SetBit(TaskDZ, 4);
                m_stash[TaskDZ].Append(dz);
                stashed = 1;
            }
        }
        AdvancePart(TaskDZ);
        SetBit(TaskDZ, 2);
        return stashed;
    }
    case TaskK: {
        const MpxBufferSet& k = m_current[TaskK];
        if (k.rerun == 1) {
            HandOnRerun(TaskK, TaskJ);
        } else {
            m_setsJ.Append(k);
            SetBit(TaskJ, 0);
            if (LastPart(TaskK)) {
                m_stash[TaskK].Append(k);
                stashed = 1;
            }
        }
        if (AdvancePart(TaskK))
            m_handoutStatus = 0;
        SetBit(TaskK, 2);
        return stashed;
    }
    case TaskJ: {
        const MpxBufferSet& j = m_current[TaskJ];
        // Task J follows the rerun flag of task K's set.
        if (m_current[TaskK].rerun == 1) {
            if (LastPart(TaskJ)) {
                if (m_partMaskMode)
                    m_rerunState[TaskF] = 1;
                m_rerunState[TaskI] = 1;
                m_rerunState[TaskJ] = 0;
            } else {
                m_rerunState[TaskJ] = 1;
            }
        } else {
            m_setsI.Append(j);
            SetBit(TaskI, 1);
            if (LastPart(TaskJ)) {
                m_setsF.Append(j);
                if (m_partMaskMode)
                    SetBit(TaskF, 1);
                m_stash[TaskJ].Append(j);
                stashed = 1;
            }
        }
        if (AdvancePart(TaskJ))
            m_handoutStatus = 0;
        SetBit(TaskJ, 1);
        return stashed;
    }
    case TaskF: {
        const MpxBufferSet& f = m_current[TaskF];
        int32_t fresh = 0;
        if (m_rerunState[TaskF] != 0) {
            m_rerunState[TaskF] = 0;
        } else {
            fresh = 1;
            MpxRetireToken token;
            token.inputRecord = f.words[wRecord];
            token.sequence = int32_t(f.sequence);
            token.nonReference = r[0];
            token.completion = r[1];
            m_retireTokens.Append(token);
            void* row = f.words[fRowTable];
            if (r[0]) {
                m_rowTables.Append(row);
            } else if (!m_partMaskMode) {
                m_rowTables.PushFront(row);
            } else if (m_partBits & 1) {
                if (!m_rerunDeferred)
                    m_rowTables.PushFront(row);
            } else {
                m_rowTableDeferred = 1;
            }
            if (!m_partMaskMode && (!m_extraKSets || !r[0]))
                SetBit(TaskM, 5);
            ++m_completed[TaskF];
        }
        if (!m_partMaskMode) {
            SetBit(TaskF, 0);
            return fresh;
        }
        if (!(m_extraKSets && r[0]) && (m_partBits & 1))
            SetBit(TaskM, 5);
        SetBit(TaskF, 0);
        m_partBits |= 2;
        if (m_rerunDeferred) {
            m_rerunState[TaskM] = 1;
            m_partBits = 0;
            m_rerunDeferred = 0;
        }
        return fresh;
    }
    case TaskI: {
        int32_t committed = 0;
        if (r[1]) {
            if (LastPart(TaskI)) {
                ClearBit(TaskJ, 3);
                ClearBit(TaskK, 4);
                ClearBit(TaskDZ, 5);
                ClearBit(TaskG, 3);
                ClearBit(TaskM, 7);
                ClearBit(TaskI, 4);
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
        } else if (!LastPart(TaskI)) {
            if (m_rerunState[TaskI] == 2)
                m_rerunState[TaskI] = 1;
        } else {
            committed = 1;
            const MpxBufferSet& c = m_current[TaskI];
            void* recon = c.words[iRecon];
            if (r[0]) {
                // The picture is not kept: its recon picture is free again and
                // the retire set carries a held reference in its place.
                m_freeReconPictures.Append(recon);
                SetBit(TaskDZ, 0);
                const uint32_t newest = m_refReconNumbers.Empty() ? 0 : m_refReconNumbers.Newest();
                if (!m_refReconPictures.Empty())
                    recon = c.sequence < newest ? m_refReconPictures.Oldest() : m_refReconPictures.Newest();
                m_handoutStatus = 1;
            }
            m_setsRetire.Append(MakeSet({c.words[0], c.words[1], c.words[2], recon, c.words[iMbM], c.words[iMbK],
                                         c.words[iRecordM]},
                                        c.sequence));
            m_freeLookaheadArrays.Append(c.words[iLookahead]);
            SetBit(TaskA, 4);
            m_freeRecordsE.Append(c.words[iRecordE]);
            SetBit(TaskE, 0);
            m_doneStreamBuffers.Append(c.words[iStream]);
            if (!m_extraKSets || !r[2])
                SetBit(TaskM, 4);
            if (!m_partMaskMode) {
                SetBit(TaskF, 1);
            } else {
                if (!(m_extraKSets && r[2]) && (m_partBits & 2))
                    SetBit(TaskM, 5);
                m_partBits |= 1;
                m_rerunDeferred = 0;
                if (m_rowTableDeferred) {
                    m_rowTables.PushFront(m_current[TaskF].words[fRowTable]);
                    m_rowTableDeferred = 0;
                }
            }
            for (int t = TaskM; t <= TaskN; ++t)
                ++m_completed[t];
            ++m_completed[TaskI];
            for (int t : {TaskM, TaskG, TaskDZ, TaskK, TaskJ})
                m_stash[t].DropOldest();
            SetBit(TaskJ, 3);
            SetBit(TaskK, 4);
            SetBit(TaskDZ, 5);
            SetBit(TaskG, 3);
            SetBit(TaskM, 7);
            SetBit(TaskI, 4);
        }
        if (AdvancePart(TaskI))
            m_rerunState[TaskI] = 0;
        SetBit(TaskI, 2);
        return committed;
    }
    default:
        return 1;
    }
}

void CAvcBufferControl::RetirePicture(int32_t last)
{
    const MpxBufferSet s = m_setsRetire.Take();
    const MpxRetireToken token = m_retireTokens.Take();
    void* mbM = s.words[rMbM];
    if (token.completion != 0) {
        m_doneInputPictures.Append(s.words[wPicture]);
        if (token.nonReference == 0) {
            m_refReconPictures.Append(s.words[rRecon]);
            m_refReconNumbers.Append(s.sequence);
            DelayMbArrayM(mbM);
        } else {
            m_nonRefReconPictures.Append(s.words[rRecon]);
            m_nonRefReconInfo.Append({int32_t(s.sequence), token.completion});
            FreeMbArrayM(mbM);
        }
        const int32_t keep = last ? 0 : m_refCount;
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
    } else if (token.nonReference == 0) {
        DelayMbArrayM(mbM);
    } else {
        FreeMbArrayM(mbM);
    }
    m_doneInputRecords.Append(s.words[wRecord]);
    m_freeMbArraysK.Append(s.words[rMbK]);
    SetBit(TaskK, 0);
    m_freeRecordsM.Append(s.words[rRecordM]);
    if (!(m_extraKSets && token.nonReference))
        SetBit(TaskDZ, 4);
    if (m_partMaskMode)
        m_partBits = 0;
}

bool CAvcBufferControl::Chosen(int32_t task, uint32_t ready) const
{
    return m_taskState[task] == ready || (m_rerunState[task] == 1 && (m_taskState[task] & idleBit_[task]));
}

int32_t CAvcBufferControl::NextReadyTask()
{
    if (Chosen(TaskF, 0x03))
        return TaskF;
    if (Chosen(TaskI, 0x1F))
        return TaskI;
    if (Chosen(TaskJ, 0x0F)) {
        if (m_taskJEnabled)
            return TaskJ;
        PassThrough(TaskJ);
        if (Chosen(TaskF, 0x03))
            return TaskF;
        if (Chosen(TaskI, 0x1F))
            return TaskI;
        return 0;
    }
    if (Chosen(TaskK, 0x1F))
        return TaskK;
    if (Chosen(TaskDZ, 0x3F))
        return TaskDZ;
    if (Chosen(TaskG, 0x0F))
        return TaskG;
    if (Chosen(TaskM, 0xBF))
        return TaskM;
    if (m_taskState[TaskE] == 0x0F) {
        if (m_taskEEnabled)
            return TaskE;
        PassThrough(TaskE);
        if (m_taskState[TaskM] == 0xBF)
            return TaskM;
        return m_taskState[TaskA] == 0x7F ? TaskA : 0;
    }
    return m_taskState[TaskA] == 0x7F ? TaskA : 0;
}

int32_t CAvcBufferControl::IsTaskActive(int32_t task)
{
    switch (task) {
    case TaskA:
    case TaskM:
    case TaskG:
    case TaskDZ:
    case TaskK:
    case TaskF:
    case TaskI:
        return 1;
    case TaskE:
        return m_taskEEnabled;
    case TaskJ:
        return m_taskJEnabled;
    default:
        return 0;
    }
}

} // namespace tvcore
