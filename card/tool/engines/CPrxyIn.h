// Proxy encoding of a live input: the card's resized pictures are received
// into a small pool, handed one by one through a data port to an encoder
// chip, and the chip's stream is written to a file. Thread 0 sets up and
// supervises, 1 receives, 2 hands on, 3 fetches the stream. Messages go to
// standard output.
#pragma once

#include "Buffering.h"
#include "CLogMng.h"
#include "shell/CardLib.h"

#include <atomic>
#include <cstdint>
#include <deque>

class CPrxyIn : public CThreadBase
{
public:
    CPrxyIn(boost::shared_ptr<cardlib::IQtx60RscSdi> sdi, boost::shared_ptr<cardlib::IQtx60RscData> data,
            boost::shared_ptr<cardlib::IQtx60RscCodec> codec, CLogMng* log);
    ~CPrxyIn() override;

    int SetBbParam(int width, int height, int depthCode, int ddrFormat, int pixelFormat, int resizeWord);
    int Init(const char* esFile, int videoFormat, int unused, int captureType, int captureOption, int preset,
             int64_t target, uint32_t bufferingSize, void (*done)(void*), void* doneContext, int waitReady);
    virtual int Start(int unused1 = -1, int unused2 = -1, int unused3 = 0, int unused4 = 0);
    virtual int Stop(int unused1, int unused2, int unused3, int waitMs);
    virtual int IsRunning() { return CThreadBase::IsRunning(0) ? 1 : 0; }
    virtual void SetLogLevel(int level) { m_LogLevel = level; }
    // The running test of the prxy commands (thread 0).
    int IsThreadRunning() { return IsRunning(); }

    uint64_t RszCount() const { return m_RszCount.load(); }
    uint64_t CnvCount() const { return m_CnvCount.load(); }
    uint64_t EsCount() const { return m_EsCount.load(); }
    size_t PoolSize();
    uint32_t RszFrameSize() const { return m_RszFrameSize; }
    bool Ended() const { return m_Ended.load(); }

protected:
    unsigned ThreadCore(int index) override;

private:
    struct Entry
    {
        uint8_t* buffer = nullptr;
        uint32_t end = 0;
    };
    void ReleaseAll();
    int StartProxy();
    unsigned PrxyInMain();
    unsigned PrxyInRsz();
    unsigned PrxyInCnv();
    unsigned PrxyInEnc();
    int FetchProxyEs(uint32_t* pending);

    boost::shared_ptr<cardlib::IQtx60RscSdi> m_RscSdi;
    boost::shared_ptr<cardlib::IQtx60RscData> m_RscData;
    boost::shared_ptr<cardlib::IQtx60RscCodec> m_RscCodec;
    boost::shared_ptr<cardlib::IQtx60Flow> m_Flow;
    CLogMng* m_Log;
    std::deque<Entry> m_FreeFrames, m_FilledFrames;
    void (*m_DoneCallback)(void*) = nullptr;
    void* m_DoneContext = nullptr;
    CDataOutBuffering* m_EsWriter = nullptr;
    uint8_t* m_EsWork = nullptr;
    uint32_t m_EsWorkSize = 0;
    int32_t m_CaptureId = -1;
    uint32_t m_CaptureOption = 0, m_CaptureType = 2;
    uint8_t m_SdiPortMask = 0, m_DataPortMask = 0, m_CodecPortMask = 0;
    uint32_t m_VideoFormat = 0;
    int m_Width = 1920, m_Height = 1080, m_DepthCode = 2;
    int m_DdrFormat = 0, m_PixelFormat = 0;
    uint32_t m_RszFrameSize = 0;
    uint32_t m_RszMode = 3;
    uint32_t m_RszWidth = 480, m_RszHeight = 270;
    int m_Preset = 0;
    int64_t m_TargetFrames = 0;
    std::atomic<uint64_t> m_RszCount{0}, m_CnvCount{0}, m_EsCount{0};
    int m_LogLevel = 4;
    // Word 0 the engine's number.
    uint32_t m_CallbackContext[8] = {};
    std::atomic<bool> m_Ended{false};
};
