// Baseband playout: raw pictures of a baseband file and, when there is one,
// the audio and ancillary data of its ".aum" file go out through a data port
// of the card to an SDI output, one frame whenever the output asks for one.
#pragma once

#include "Buffering.h"
#include "CLogMng.h"
#include "shell/CardLib.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class CBbOut : public CThreadBase
{
public:
    CBbOut(boost::shared_ptr<cardlib::IQtx60RscSdi> sdi, boost::shared_ptr<cardlib::IQtx60RscData> data, CLogMng* log);
    ~CBbOut() override;

    int SetBbParam(int width, int height, int depthCode, int param4, int sampleKind, int metaMode);
    int Init(const char* bbdFile, int videoFormat, uint64_t frameCount, int bufferingMode, uint32_t bufferBytes,
             void (*done)(void*), void* doneContext, int waitReady);
    // The time value and relative flag of the start command are not used.
    virtual int Start(int startTcOffset, int timeValue = -1, int relative = 0, int unused = 0);
    virtual int Stop(int timecode, int timeValue, int relative, int waitMs);
    virtual int IsThreadRunning(int index) { return index >= 0 && index < kSlots && IsRunning(index); }
    virtual void SetLogLevel(int level) { m_LogLevel = level; }
    void ResetCounters();
    void ReleaseFiles();
    int SendFrame(int64_t& wanted, int& waitVideo, int& waitAum);

    uint64_t SentCount() const { return m_SentCount.load(); }
    // Bytes the video reader holds ready, or -1 once it has read the whole file (tests pace a stepped card by it).
    int64_t ReaderReady() const;
    int m_StopMode = 0;

protected:
    int ThreadInit(int index) override;
    unsigned ThreadCore(int index) override;
    int Refill();
    unsigned BbOutMain();

    boost::shared_ptr<cardlib::IQtx60RscSdi> m_RscSdi;
    boost::shared_ptr<cardlib::IQtx60RscData> m_RscData;
    boost::shared_ptr<cardlib::IQtx60Flow> m_Flow;
    CLogMng* m_Log;
    void (*m_DoneCallback)(void*) = nullptr;
    void* m_DoneContext = nullptr;
    int m_Loop = 0;
    int m_BufferingMode = 0;
    uint32_t m_FrameSize = 0;
    uint8_t* m_FrameBuffer = nullptr;
    CDataInBuffering* m_VideoReader = nullptr;
    // The engine drops its readers at its end while an observer may ask them.
    mutable std::mutex m_ReaderLock;
    uint64_t m_VideoFileSize = 0;
    int m_VideoHeld = 0;
    int m_WaitVideo = 0;
    uint32_t m_AumNeed = 0;
    uint8_t* m_AumBuffer = nullptr;
    CDataInBuffering* m_AumReader = nullptr;
    uint64_t m_AumFileSize = 0;
    int m_AumHeld = 0;
    int m_WaitAum = 0;
    uint32_t m_AumAreaSize = 0x20000;
    int m_SdiPortMask = 0;
    int m_DataPortMask = 0;
    int m_VideoFormat = 0;
    int m_Width = 1920, m_Height = 1080, m_DepthCode = 2, m_Param4 = 0, m_SampleKind = 0;
    uint64_t m_TargetFrames = 0;
    // Counted by the playout thread, read by others.
    std::atomic<uint64_t> m_SentCount{0};
    int m_StartTcOffset = -1;
    uint64_t m_SecondCount = 0;
    int m_LogLevel = 4;
    uint32_t m_Self;   // the number the card's callbacks find this engine by
    int m_MetaMode = 0;
    // A picture claimed in the reader's ring (sent from there) or none.
    const uint8_t* m_DirectPicture = nullptr;
};

// Reads one ".aum" record (header, then the rest) into record and unpacks it
// into the areas: 0; 1 no header; 2 a length below 16 or above 0x40000; 3 the
// rest not there.
int ReadAumRecord(CDataInBuffering* reader, uint8_t* record, uint8_t* ancillaryArea, uint32_t* length, int metaMode);
// The record back into the ancillary area (8 KiB) and the audio area behind
// it; 1 for no record.
int UnpackAumRecord(const uint8_t* record, uint8_t* ancillaryArea, uint8_t* audioArea);
