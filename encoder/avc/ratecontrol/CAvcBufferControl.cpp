#include "CAvcBufferControl.h"

namespace tvcore {

// Word positions of the current sets.
namespace {
enum { wBlock = 0, wRecord = 1, wPicture = 2 };
enum { mLookahead = 3, mMbM = 4, mRecordE = 5, mRowTable = 6, mRecordM = 7 };
enum { dzRecon = 3, dzLookahead = 4, dzMbM = 5, dzRecordE = 6, dzRecordM = 7 };
enum { kRecon = 3, kLookahead = 4, kMbM = 5, kMbK = 6, kRecordE = 7, kRecordM = 8 };
enum { iRecon = 3, iLookahead = 4, iMbM = 5, iStream = 6, iMbK = 7, iRecordE = 8, iRecordM = 9 };
enum { rRecon = 3, rMbM = 4, rMbK = 5, rRecordM = 6 };

// Tasks K and J hand out the same words.
void OutCoding(uint64_t* out, const MpxBufferSet& s)
{
    const int order[8] = {wBlock, wRecord, kLookahead, kMbM, wPicture, kRecon, kMbK, kRecordE};
    for (int i = 0; i < 8; ++i)
        out[i] = uint64_t(uintptr_t(s.words[order[i]]));
}
} // namespace

void CAvcBufferControl::AcquireStage(int32_t task, uint64_t* out, int32_t* outStatus)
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
    case TaskG:
        AcquireRelay(TaskG, m_setsG, TaskM, 3, 0, 1);
        OutWords(out, m_current[TaskG], {0, 1, 2, 3, 4, 5, 6});
        *outStatus = m_handoutStatus;
        return;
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
        OutCoding(out, k);
        *outStatus = m_handoutStatus;
        return;
    }
    case TaskJ:
        AcquireRelay(TaskJ, m_setsJ, TaskK, 3, 0, 1);
        OutCoding(out, m_current[TaskJ]);
        *outStatus = m_handoutStatus;
        return;
    default:
        return;
    }
}

int32_t CAvcBufferControl::ReleaseStage(int32_t task, const int32_t* r)
{
    int32_t stashed = 0;
    switch (task) {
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
            stashed = StashAtLastPart(TaskG, g);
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
            }
            stashed = StashAtLastPart(TaskDZ, dz);
        }
        AdvancePart(TaskDZ);
        SetBit(TaskDZ, 2);
        return stashed;
    }
    case TaskK:
        return ReleaseRelay(TaskK, m_setsJ, TaskJ, 0, 2, true);
    case TaskJ: {
        const MpxBufferSet& j = m_current[TaskJ];
        // Task J follows the rerun flag of task K's set.
        if (m_current[TaskK].rerun == 1) {
            HandOnRerunToCoding(TaskJ);
        } else {
            if (HandToCodingEnd(j, TaskJ))
                stashed = StashAtLastPart(TaskJ, j);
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

void CAvcBufferControl::CommitPicture(const int32_t* r)
{
    const MpxBufferSet& c = m_current[TaskI];
    void* recon = c.words[iRecon];
    if (r[0])
        ReplaceByHeldReference(c.sequence, recon, nullptr);
    m_setsRetire.Append(MakeSet({c.words[0], c.words[1], c.words[2], recon, c.words[iMbM], c.words[iMbK],
                                 c.words[iRecordM]},
                                c.sequence));
    m_doneStreamBuffers.Append(c.words[iStream]);
    CommitTail(r, c.words[iLookahead], c.words[iRecordE]);
}

void CAvcBufferControl::RetirePicture(int32_t last)
{
    const MpxBufferSet s = m_setsRetire.Take();
    const MpxRetireToken token = m_retireTokens.Take();
    void* mbM = s.words[rMbM];
    if (token.completion != 0) {
        KeepRetired(s, s.words[rRecon], nullptr, token, mbM);
        ReleaseHeldReferences(last ? 0 : m_refCount);
    } else {
        DropRetired(token, mbM);
    }
    RetireTail(s, rMbK, rRecordM, token);
}

} // namespace tvcore
