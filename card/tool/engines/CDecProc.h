// Decoding of an elementary-stream file on one decoder chip: the stream (with
// its ".aum" records and ".idx" index when they exist) is read ahead and
// handed to the chip at the pace it asks for; the decoded picture goes to an
// SDI output and, when a baseband file or count is wanted, comes back through
// the receive side taken over from the capture engine.
#pragma once

#include "CIndex.h"
#include "CRsIn.h"

#include <atomic>
#include <cstdint>

class CDecProc : public CRsIn
{
public:
    CDecProc(boost::shared_ptr<cardlib::IQtx60RscCodec> decoder, boost::shared_ptr<cardlib::IQtx60RscSdi> output,
             boost::shared_ptr<cardlib::IQtx60System> system, CLogMng* log);
    ~CDecProc() override;

    // formatWord: bits 0-7 format, 8-15 sub-format (bit 12: output type 4),
    // bit 16 receive without a file, bit 20 audio; codecWord: bits 0-15 0 AVC,
    // 1 MPEG-2, else detected, bits 16-19 filter mode.
    int Init(const char* esPath, const char* bbPath, int formatWord, uint64_t target, int codecWord,
             int bufferingMode, uint32_t bbAreaSize, uint32_t esAreaSize, int unused1, int unused2, int waitReady);
    int Start(int startTc = -1, int startTcInfo = -1, int relative = 0, int unused = 0) override;
    virtual int IsRunning() { return CThreadBase::IsRunning(1) ? 1 : 0; }
    void SetLogLevel(int level) override;
    void ReleaseBuffers() override;
    // stopMode 0 stops feeding at once, else the file plays to its end.
    virtual int StopAt(int unused1, int unused2, int unused3, int stopMode, int waitMs);

    uint64_t PicturesSent() const { return m_PicturesSent.load(); }
    uint64_t BytesSent() const { return m_BytesSent.load(); }
    int CodecType() const { return m_CodecType; }
    bool Ended() const { return m_Ended.load(); }
    int m_AudioCycle = 0;

protected:
    int ThreadInit(int index) override;
    unsigned ThreadCore(int index) override;

private:
    int SetUpDecoder();
    // The copy buffer holds at least bytes (false: it stays as it was).
    bool GrowCopyBuffer(uint32_t bytes);
    int SendPicture(int& end, int& areaEmpty, int& aumShort);
    unsigned EsProcMain();
    unsigned BbProcMain();
    int ChipPort() const;

    boost::shared_ptr<cardlib::IQtx60RscCodec> m_UtilDec;
    boost::shared_ptr<cardlib::IQtx60RscSdi> m_UtilOut;
    boost::shared_ptr<cardlib::IQtx60System> m_UtilSys;
    boost::shared_ptr<cardlib::IQtx60Flow> m_DecFlow;
    uint32_t m_EsSize = 0;
    uint8_t* m_EsCopyBuffer = nullptr;
    uint32_t m_EsCopySize = 0;
    CDataInBuffering* m_EsIn = nullptr;
    int m_Loop = 0;
    // Set by the stop command while the threads run.
    std::atomic<int> m_StopMode{0};
    uint32_t m_AumSlot = 0x20000;
    uint8_t* m_AumBuffer = nullptr;
    CDataInBuffering* m_AumIn = nullptr;
    int m_AumPending = 0;
    int m_EsCopied = 0;
    std::atomic<uint64_t> m_PicturesSent{0}, m_BytesSent{0};
    int m_DecVideoFormat = 0;
    int m_AudioFlag = 0;
    uint8_t m_ChipPort = 0;
    int m_CodecType = 48;
    int m_FilterMode = 0;
    // Word 0 the engine's number; the library writes its count into word 6.
    uint32_t m_DecContext[8] = {};
    CIndex m_Index;
    // Cleared by the feeder when the index runs out, read by the receive thread.
    std::atomic<bool> m_HasIndex{false};
    std::atomic<int> m_StopWait{-1};
    int m_Throttled = 0;
    int m_EsPaused = 0;
    int m_DecBufferingMode = 0;
    bool m_ReceiveSide = false;
    std::atomic<bool> m_Ended{false};
};
