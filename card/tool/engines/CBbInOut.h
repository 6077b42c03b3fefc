// Baseband loop-through: frames received on an SDI input are passed through
// host memory and sent out again through a data port to an SDI output; a
// pool of frame buffers circulates between a receiver, a pass-through stage
// and a transmitter.
#pragma once

#include "CLogMng.h"
#include "shell/CardLib.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>

class CBbInOut : public CThreadBase
{
public:
    static constexpr uint32_t kWavHeaderBytes = 654;

    CBbInOut(boost::shared_ptr<cardlib::IQtx60RscSdi> rx, boost::shared_ptr<cardlib::IQtx60RscSdi> tx,
             boost::shared_ptr<cardlib::IQtx60RscData> data, CLogMng* log);
    ~CBbInOut() override;

    int SetBbParam(int width, int height, int depthCode, int param4, int sampleKind, int packed);
    int Init(int rxPortFormat, int txPortFormat, int txMetaAudio, uint64_t frameCount, uint32_t poolBytes,
             void (*done)(void*), void* doneContext, int waitReady);
    virtual int Start(int timecode = -1, int timeValue = -1, int relative = 0, int unused = 0);
    virtual int Stop(int timecode, int timeValue, int relative, int waitMs);
    virtual int IsRunning() { return CThreadBase::IsRunning(0) ? 1 : 0; }
    virtual void SetLogLevel(int level) { m_LogLevel = level; }

    size_t PoolSize();
    uint64_t RxCount() const { return m_RxCount.load(); }
    uint64_t TxCount() const { return m_TxCount.load(); }
    int m_TxAudioTest = 0;

protected:
    unsigned ThreadCore(int index) override;

private:
    struct Slot
    {
        uint8_t* video = nullptr;
        int flags = 0;
        uint8_t* audio = nullptr;
        uint8_t* ancillary = nullptr;
    };
    unsigned BbInOutMain();
    unsigned BbInOutRx();
    unsigned BbInOutCx();
    unsigned BbInOutTx();
    uint32_t ReceiveOne(Slot& slot, uint32_t* pending);
    uint32_t SendOne(Slot& slot, uint32_t* queued);
    void Release();
    void OpenWav();
    void CloseWav();

    boost::shared_ptr<cardlib::IQtx60RscSdi> m_RscRxSdi, m_RscTxSdi;
    boost::shared_ptr<cardlib::IQtx60RscData> m_RscData;
    boost::shared_ptr<cardlib::IQtx60Flow> m_Flow;
    CLogMng* m_Log;
    void (*m_DoneCallback)(void*) = nullptr;
    void* m_DoneContext = nullptr;
    uint32_t m_FrameSize = 0;
    std::deque<Slot> m_FreeQueue, m_RxQueue, m_TxQueue;
    int32_t m_RxId = -1;
    int m_RxPort = 0, m_TxPort = 0;
    int m_RxPortFormat = 0, m_TxPortFormat = 0;
    int m_Width = 1920, m_Height = 1080, m_DepthCode = 2, m_Param4 = 0, m_SampleKind = 0;
    int m_MetaMode = 0;
    int m_RxAudioMode = 0;
    uint64_t m_TargetFrames = 0;
    // Counted by the engine's threads, read by others.
    std::atomic<uint64_t> m_RxCount{0}, m_CxCount{0}, m_TxCount{0};
    int m_LogLevel = 4;
    uint32_t m_Self;
    FILE* m_WavFile = nullptr;
};
