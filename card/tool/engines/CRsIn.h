// Capture of what an input delivers frame by frame: the baseband picture
// ("BBD"), the card's resized copy ("RSZ") and the picture's audio and
// ancillary data ("AUM", ".aum" records), each through its own file writer;
// with a start timecode gate, a timecode check and a timecode error log.
#pragma once

#include "Buffering.h"
#include "CLogMng.h"
#include "shell/CardLib.h"

#include <atomic>
#include <cstdint>
#include <deque>

class CRsIn : public CThreadBase
{
public:
    CRsIn(boost::shared_ptr<cardlib::IQtx60RscGetBbd> input, CLogMng* log);
    ~CRsIn() override;

    int SetBbParam(int width, int height, int depthCode, int ddrFormat, int pixelFormat, int resizeWord,
                   int audioMetaWord);
    int Init(const char* fileName, int videoFormat, int captureType, int captureOption, int tcSelect, int tcCheck,
             uint64_t frameCount, int bufferingMode, uint32_t bufferingSize, void (*done)(void*), void* doneContext,
             int waitReady, CLogMng* errorLog);
    virtual int Start(int startTc, int startTcInfo = -1, int relative = 0, int unused = 0);
    virtual int Stop(int timecode, int timeValue, int relative, int waitMs);
    virtual int IsThreadRunning(int index = 0) { return index >= 0 && index < kSlots && IsRunning(index); }
    virtual void SetLogLevel(int level);
    virtual void ReleaseBuffers();

    uint64_t Captured() const { return m_Captured.load(); }
    int LastCheck() const { return m_LastCheck; }
    int m_NonAudioDebug = 0;

protected:
    unsigned ThreadCore(int index) override;
    unsigned RsInRxCore();
    int StartRx();
    int HandleBufferFull();
    // 0 or 33; pending gets the frames the card still holds.
    int ReceiveFrame(uint32_t* pending);
    int CheckTimecode(uint32_t timecode);
    int ChipNumber() const;
    void CancelReservations();

    void (*m_DoneCallback)(void*) = nullptr;
    void* m_DoneContext = nullptr;
    boost::shared_ptr<cardlib::IQtx60RscGetBbd> m_RscIn;
    CLogMng* m_Log;
    CLogMng* m_ErrorLog = nullptr;
    int m_BufferingMode = 2;
    uint32_t m_FrameSize = 0;
    uint8_t* m_BbdWork = nullptr;
    CDataOutBuffering* m_BbdWriter = nullptr;
    uint32_t m_RszMode = 3;
    uint32_t m_RszWidth = 960, m_RszHeight = 540;
    uint32_t m_RszFrameSize = 0;
    uint8_t* m_RszWork = nullptr;
    CDataOutBuffering* m_RszWriter = nullptr;
    uint32_t m_AumRecordSize = 0;
    uint8_t* m_AumWork = nullptr;
    CDataOutBuffering* m_AumWriter = nullptr;
    uint8_t* m_AudioArea = nullptr;
    uint8_t* m_MetaArea = nullptr;
    // Ancillary and audio areas for the frame's timecode when no ".aum" is
    // written: the card's timecode comes with the ancillary packets.
    uint8_t* m_Scratch = nullptr;
    uint32_t m_AumUnit = 0x20000;
    int32_t m_CaptureId = -1;
    uint8_t m_Port = 0;
    uint32_t m_CaptureOption = 0;
    uint32_t m_CaptureType = 1;
    uint32_t m_VideoFormat = 2;
    uint8_t m_AudioGroups = 3;
    uint8_t m_MetaMode = 0;
    uint16_t m_DolbyEChannels = 0;
    int m_Width = 1920, m_Height = 1080;
    int m_DepthCode = 2, m_DdrFormat = 0x20, m_PixelFormat = 0;
    int32_t m_StartTc = -1;
    int32_t m_StartTcInfo = -1;
    int m_Started = 0;
    uint64_t m_TargetFrames = 0;
    // Counted by the receive thread, read by others (the decode feeder, the tests).
    std::atomic<uint64_t> m_Captured{0};
    int m_LogLevel = 4;
    uint32_t m_CallbackContext;   // the number the card's callbacks find this engine by
    int32_t m_TcSelect = -1;
    uint32_t m_TcCheck = 0;
    int m_LastCheck = 0;
    uint32_t m_LastTc = 0xFCFCFCFC;
    uint64_t m_RxTicks = 0, m_RxCalls = 0;
    struct HistoryEntry
    {
        uint32_t timecode;
        uint32_t flags;
        uint32_t print;
    };
    std::deque<HistoryEntry> m_TcHistory;
    uint32_t m_LinesLeft = 0;
    uint32_t m_TcRepeated = 0;
    bool m_Full = false;
    // Reservations of the frame being received.
    uint8_t* m_BbdSlot = nullptr;
    uint8_t* m_RszSlot = nullptr;
    uint8_t* m_AumSlot = nullptr;
};
