// Encoder and decoder chips tested together: the source input is encoded on
// one chip, every picture is fetched into a host buffer (optionally written
// to a stream file with its ".aum" records and index) and handed to a second
// chip whose decoded picture goes out on the destination port. Thread 0
// starts the chips and waits for the end, thread 1 fetches, thread 2 feeds.
#pragma once

#include "Buffering.h"
#include "CIndex.h"
#include "CLogMng.h"
#include "shell/CardLib.h"

#include <atomic>
#include <cstdint>
#include <deque>

class CEncDec : public CThreadBase
{
public:
    CEncDec(boost::shared_ptr<cardlib::IQtx60RscCodec> encoder, boost::shared_ptr<cardlib::IQtx60RscCodec> decoder,
            boost::shared_ptr<cardlib::IQtx60RscSdi> source, boost::shared_ptr<cardlib::IQtx60RscSdi> destination,
            CLogMng* log);
    ~CEncDec() override;

    int SetBbParam(int width, int height, int sampleType, int fourth, int pixelKind, int packed);
    int Init(const char* esPath, int presetWord, int srcFormat, int dstFormat, int nonAudioBits, int64_t target,
             uint32_t poolBytes, void (*done)(int), int doneArgument, int waitReady);
    virtual int Start(int unused1 = -1, int unused2 = -1, int unused3 = 0, int unused4 = 0);
    virtual int Stop(int unused1, int unused2, int unused3, int waitMs);
    virtual int IsRunning() { return CThreadBase::IsRunning(0) ? 1 : 0; }
    virtual void SetLogLevel(int level) { m_LogLevel = level; }
    void ReleaseBuffers();

    uint64_t RxCount() const { return m_RxCount.load(); }
    uint64_t TxCount() const { return m_TxCount.load(); }
    size_t PoolSize();
    bool Ended() const { return m_Ended.load(); }
    // The decoder callback's count, stored under the data lock.
    static void StoreDecoderCount(CThreadBase* engine, uint32_t count);
    int m_AudioCycle = 0;

protected:
    unsigned ThreadCore(int index) override;

private:
    struct Entry
    {
        uint32_t size = 0;
        uint8_t* data = nullptr;
        int32_t end = 0;
        uint32_t spare = 0;
    };
    unsigned BbInOutMain();
    unsigned BbInOutRx();
    unsigned BbInOutTx();
    int ReceiveEs(Entry& entry, uint32_t* pending);
    int SendEs(Entry& entry, int stored);
    // A unit may pass its raw frame by a stream header: the picture area
    // keeps a KiB above the frame before the audio and metadata parts.
    uint32_t PictureArea() const { return m_FrameSize + 0x400; }
    uint32_t BufferBytes() const { return PictureArea() + 0x20000; }

    boost::shared_ptr<cardlib::IQtx60RscCodec> m_UtilEnc, m_UtilDec;
    boost::shared_ptr<cardlib::IQtx60RscSdi> m_UtilSrc, m_UtilDst;
    boost::shared_ptr<cardlib::IQtx60Flow> m_EncFlow, m_DecFlow;
    CLogMng* m_Log;
    void (*m_DoneCallback)(int) = nullptr;
    int m_DoneArgument = 0;
    uint32_t m_FrameSize = 0;
    std::deque<Entry> m_FreePool, m_FilledQueue;
    uint32_t m_FirstFieldSize = 0;
    uint8_t* m_PairBuffer = nullptr;
    uint32_t m_FirstFieldId = 0;
    CDataOutBuffering* m_EsOut = nullptr;
    CDataOutBuffering* m_AumOut = nullptr;
    int m_EncPort = 0, m_DecPort = 0;
    int m_SrcFormat = 0, m_DstFormat = 0;
    int m_Width = 1920, m_Height = 1080, m_SampleType = 2, m_Fourth = 0, m_PixelKind = 0;
    int m_AuxFormat = 0, m_MetaMode = 0, m_AudioGroups = 0;
    int m_DecStored = 0;
    int64_t m_TargetFrames = 0;
    std::atomic<uint64_t> m_RxCount{0}, m_TxCount{0};
    int m_Preset = 33;
    int m_FilterMode = 0;
    int m_LogLevel = 4;
    // Word 0 the engine's number; the library writes the decoder's count into word 6.
    uint32_t m_CallbackContext[8] = {};
    CIndex m_Index;
    std::atomic<bool> m_Ended{false};
};
