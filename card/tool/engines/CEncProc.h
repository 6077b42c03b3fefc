// Encoding on one encoder chip: live input from an SDI port, or baseband
// frames played from a file into a data port, become an elementary stream
// in a file with its ".aum" records and its ".idx" index beside it. Thread 0
// fetches what the chip produces; thread 1 (file input only) feeds frames.
#pragma once

#include "CBbOut.h"
#include "CIndex.h"

#include <atomic>
#include <cstdint>

class CEncProc : public CBbOut
{
public:
    CEncProc(boost::shared_ptr<cardlib::IQtx60RscCodec> codec, boost::shared_ptr<cardlib::IQtx60RscSdi> sdi,
             boost::shared_ptr<cardlib::IQtx60RscData> data, CLogMng* log, int portMask);
    ~CEncProc() override;

    int Init(const char* esFile, const char* bbdFile, int videoFormat, int64_t frameCount, int presetFilter,
             int tcSelect, int bufferingMode, uint32_t bufferingSize, int waitLock, int tcCheck, int seqEnd,
             void* unused1, int unused2, int waitReady);
    // Start at a timecode (-1: at once) with its companion value.
    int Start(int startTc, int startTcInfo = -1, int unused1 = 0, int unused2 = 0) override;
    // Stops softly at the end timecode (-1: at once); waitMs bounds the wait
    // for the fetch thread. Past it the chip is forced to stop and -1 is
    // returned; otherwise 0.
    virtual int StopAt(int endTc, int endTcInfo, int unused, int stopMode, int waitMs);
    virtual int IsRunning() { return CThreadBase::IsRunning(0) ? 1 : 0; }
    void ReleaseBuffers();

    // Milliseconds of pictures from the last one fetched to an end timecode
    // at a rate (frames a second); 0 before the first or past the end.
    int MsToTimecode(int endTc, int framesPerSecond);
    uint64_t Pictures();
    // How long a lock wait below 0 ("until locked") lasts before the set-up
    // fails as not locked; a minute unless tests shorten it.
    static void SetLockWaitLimitMs(int ms);
    uint64_t EsBytes();
    int Port() const { return m_Port; }
    uint8_t State() const { return m_State.load(); }

protected:
    int ThreadInit(int index) override;
    unsigned ThreadCore(int index) override;
    int ThreadExit(int index) override;

private:
    int SetUpEncoder();
    unsigned EsProcMain();
    unsigned BbProcMain();
    int FetchEs(uint32_t* pendingOut);
    int ChipNumber() const;

    boost::shared_ptr<cardlib::IQtx60RscCodec> m_RscCodec;
    uint8_t* m_EsWork = nullptr;
    uint32_t m_EsWorkSize = 0;
    CDataOutBuffering* m_EsWriter = nullptr;
    uint64_t m_Pictures = 0;
    uint64_t m_EsBytes = 0;
    uint32_t m_AumRecordSize = 0;
    uint8_t* m_AumWork = nullptr;
    CDataOutBuffering* m_AumWriter = nullptr;
    uint8_t* m_AudioArea = nullptr;
    uint8_t* m_MetaArea = nullptr;
    std::atomic<uint8_t> m_Port{0};   // set by thread 0's set-up, read by the stop command
    int m_Preset = 33;
    int m_TcSelect = 2;
    int m_StartTc = -1, m_StartTcInfo = -1;
    int m_EndTc = -1, m_EndTcInfo = -1;
    int m_FilterMode = 0;
    int m_FromFile = 0;
    int m_WaitLock = 0;
    CIndex m_Index;
    std::atomic<uint8_t> m_State{0};
    int m_SeqEnd = 0;
    int m_TcCheck = 0;
    uint32_t m_LastTc = 0xFCFCFCFC;
    int64_t m_EncTarget = 0;
    uint32_t m_LastPictureTc = 0xFFFFFFFF;
    int m_FileEnd = 0;
};
