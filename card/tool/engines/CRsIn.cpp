#include "CRsIn.h"

#include "CallbackRegistry.h"
#include "TimecodeRecords.h"
#include "shell/ValueParsers.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr uint32_t kScratchBytes = 0x20000;

} // namespace

CRsIn::CRsIn(boost::shared_ptr<cardlib::IQtx60RscGetBbd> input, CLogMng* log)
    : m_RscIn(std::move(input)), m_Log(log), m_CallbackContext(CallbackRegistry::Add(this))
{
}

CRsIn::~CRsIn()
{
    StopAllThreads();
    CallbackRegistry::Remove(m_CallbackContext);
    ReleaseBuffers();
    delete m_ErrorLog;
}

int CRsIn::SetBbParam(int width, int height, int depthCode, int ddrFormat, int pixelFormat, int resizeWord,
                      int audioMetaWord)
{
    m_Width = width;
    m_Height = height;
    m_DepthCode = depthCode;
    m_DdrFormat = ddrFormat;
    m_PixelFormat = pixelFormat;
    m_RszMode = static_cast<uint32_t>(resizeWord);
    m_AudioGroups = static_cast<uint8_t>(audioMetaWord & 0xFF);
    m_MetaMode = static_cast<uint8_t>((audioMetaWord >> 8) & 0xFF);
    m_DolbyEChannels = static_cast<uint16_t>(static_cast<uint32_t>(audioMetaWord) >> 16);
    return 0;
}

void CRsIn::SetLogLevel(int level)
{
    m_LogLevel = level;
    for (CDataOutBuffering* w : {m_BbdWriter, m_RszWriter, m_AumWriter})
        if (w)
            w->m_LogLevel = level;
}

void CRsIn::ReleaseBuffers()
{
    FreeFrameBuffer(m_BbdWork);
    FreeFrameBuffer(m_RszWork);
    FreeFrameBuffer(m_AumWork);
    FreeFrameBuffer(m_Scratch);
    m_BbdWork = m_RszWork = m_AumWork = m_Scratch = nullptr;
    delete m_BbdWriter;
    delete m_RszWriter;
    delete m_AumWriter;
    m_BbdWriter = m_RszWriter = m_AumWriter = nullptr;
    m_MetaArea = m_AudioArea = nullptr;
}

int CRsIn::ChipNumber() const
{
    return LowestSetBit(m_Port);
}

int CRsIn::Init(const char* fileName, int videoFormat, int captureType, int captureOption, int tcSelect, int tcCheck,
                uint64_t frameCount, int bufferingMode, uint32_t bufferingSize, void (*done)(void*),
                void* doneContext, int waitReady, CLogMng* errorLog)
{
    if (IsRunning(0)) {
        delete errorLog;
        return 1;
    }
    if (bufferingSize == 0) {
        delete errorLog;
        return 2;
    }
    ReleaseBuffers();
    delete m_ErrorLog;
    m_ErrorLog = errorLog;
    m_VideoFormat = static_cast<uint32_t>(videoFormat);
    m_CaptureType = static_cast<uint32_t>(captureType);
    m_CaptureOption = static_cast<uint32_t>(captureOption);
    m_TcSelect = tcSelect;
    m_TcCheck = static_cast<uint32_t>(tcCheck);
    m_TargetFrames = frameCount;
    m_BufferingMode = bufferingMode == 4 ? 1 : bufferingMode == 5 ? 2 : bufferingMode;
    m_DoneCallback = done;
    m_DoneContext = doneContext;
    m_AumUnit = m_Width >= 3840 ? 0x40000u : 0x20000u;
    m_LastTc = 0xFCFCFCFC;
    m_LastCheck = 0;
    m_RxTicks = m_RxCalls = 0;
    m_TcRepeated = 0;
    m_TcHistory.clear();
    m_LinesLeft = 0;
    m_Full = false;
    m_FrameSize = FrameBytes(m_Width, m_Height, m_DepthCode, m_PixelFormat);
    const std::string base = fileName ? fileName : "";
    auto fail = [&](int code) {
        ReleaseBuffers();
        return code;
    };
    int r = 0;
    if (m_CaptureType & 1) {
        if ((r = CreateOutBuffering(&m_BbdWriter, &m_BbdWork, m_FrameSize, bufferingSize, m_LogLevel, fileName)) != 0)
            return fail(r);
    }
    cardlib::ResourceRecord record{};
    if (!m_RscIn)
        return fail(1);
    uint32_t c = m_RscIn->GetResourceInfo(&record);
    if (c != 0)
        return fail(static_cast<int>(c));
    m_Port = record.portNumber;
    boost::shared_ptr<cardlib::IQtx60RscSdi> sdi = boost::dynamic_pointer_cast<cardlib::IQtx60RscSdi>(m_RscIn);
    if (record.resourceType == KvbIf::kResourceSdi && sdi) {
        const int mode = cardlib::GetType(*sdi);
        if (mode == 0 || mode == 3 || mode == 7) {
            if ((c = sdi->ConfigVideoFormat(static_cast<int>(m_VideoFormat & 0xFF),
                                            static_cast<int>((m_VideoFormat >> 8) & 0xFF), 1, nullptr)) != 0)
                return fail(static_cast<int>(c));
        }
        if (m_TcSelect >= 0 && (c = cardlib::SetTimecodeSelect(*sdi, m_TcSelect)) != 0)
            return fail(static_cast<int>(c));
        if ((m_CaptureType & 2) || (m_RszMode & 0xF) == 15)
            cardlib::ConfigRxData(*sdi, static_cast<int>(m_RszMode & 0xF), static_cast<int>((m_RszMode >> 4) & 3),
                                  static_cast<int>((m_RszMode >> 8) & 0x111), -1);
        if (m_CaptureType & 2) {
            uint32_t word = 0, w = 0, h = 0;
            sdi->GetResizeSize(&word, &w, &h);
            m_RszWidth = w;
            m_RszHeight = h;
            m_RszFrameSize = w * h * ((word & 0x1000) ? 4 : 2);
            const uint32_t frames = m_FrameSize ? bufferingSize / m_FrameSize : bufferingSize / 5529600;
            const std::string rsz = base + ".rsz";
            if ((r = CreateOutBuffering(&m_RszWriter, &m_RszWork, m_RszFrameSize, frames * m_RszFrameSize,
                                        m_LogLevel, fileName ? rsz.c_str() : nullptr)) != 0)
                return fail(r);
        }
        if (m_CaptureType & 4) {
            cardlib::ConfigRxAudioMode(*sdi, m_AudioGroups, 0);
            const std::string aum = base + ".aum";
            if ((r = CreateOutBuffering(&m_AumWriter, &m_AumWork, m_AumUnit | 0x20000000u, bufferingSize / 16,
                                        m_LogLevel, fileName ? aum.c_str() : nullptr)) != 0)
                return fail(r);
            m_MetaArea = m_AumWork + m_AumUnit;
            m_AudioArea = m_MetaArea + 0x2000;
        }
    }
    if (!m_MetaArea) {
        if (CreateOutBuffering(nullptr, &m_Scratch, kScratchBytes, 0, 0, nullptr) != 0)
            return fail(2);
    }
    r = StartThread(0, waitReady);
    m_Captured = 0;
    m_AumRecordSize = 0;
    if (r != 0)
        return fail(r);
    return 0;
}

int CRsIn::Start(int startTc, int startTcInfo, int, int)
{
    if (!IsRunning(0))
        return 1;
    const uint32_t tc = static_cast<uint32_t>(startTc);
    if (startTc != -1 && (((tc >> 24) & 0xFF) > 23 || ((tc >> 16) & 0xFF) >= 60 || ((tc >> 8) & 0xFF) >= 60 ||
                          (tc & 0x7F) >= 30))
        startTc = -1;
    m_StartTc = startTc;
    m_StartTcInfo = startTcInfo;
    m_Started = 0;
    return GoThread(0, 0);
}

int CRsIn::Stop(int, int, int, int waitMs)
{
    if (!IsRunning(0))
        return 1;
    const int r = StopThread(0, waitMs, 0);
    return r == 0 ? m_LastCheck : r;
}

int CRsIn::StartRx()
{
    boost::shared_ptr<cardlib::IQtx60RscSdi> sdi = boost::dynamic_pointer_cast<cardlib::IQtx60RscSdi>(m_RscIn);
    if (!sdi)
        return 1;
    if (m_CaptureType & 1) {
        const uint32_t r = sdi->ConfigBasebandFormat(m_Width, m_Height, m_DepthCode, m_DdrFormat, m_PixelFormat);
        if (r != 0)
            return static_cast<int>(r);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return static_cast<int>(cardlib::StartCapture(*sdi, &OnFrameToMain, m_CallbackContext, &m_CaptureId,
                                                  static_cast<int>(m_CaptureType),
                                                  static_cast<int>(m_CaptureOption & 0xF), -1, -1));
}

unsigned CRsIn::ThreadCore(int index)
{
    return index == 0 ? RsInRxCore() : 0;
}

unsigned CRsIn::RsInRxCore()
{
    int result = StartRx();
    LogPrintf(m_Log, m_LogLevel > 4, "Init Rx%d Type=%d Opt=%x Err=%x", ChipNumber(), m_CaptureType,
              m_CaptureOption & 0xF, static_cast<unsigned>(result));
    const int timeout = (m_CaptureOption & 2) ? 40000 : 20000;
    while (result == 0) {
        if (m_TargetFrames && m_Captured >= m_TargetFrames)
            break;
        uint32_t w = 0;
        const int got = WaitEvent(0, w, timeout);
        if (got && (w & (kSoftStop | kHardStop)))
            break;
        if (!got || !(w & kWork)) {
            LogPrintf(m_Log, 1, "%s Wait Err. %08x", "int __thiscall CRsIn::RsInRxCore(void)", w);
            result = 8;
            break;
        }
        if ((result = HandleBufferFull()) != 0)
            break;
        uint32_t pending = 0;
        if ((result = ReceiveFrame(&pending)) != 0)
            break;
        if (pending > 1)
            PostEvent(0, kWork);
    }
    const struct { CDataOutBuffering* writer; int ms; const char* text; } flushes[] = {
        {m_BbdWriter, 60000, "failed to write rs file %08x"},
        {m_RszWriter, 20000, "failed to write rs file %08x"},
        {m_AumWriter, 20000, "failed to write au file %08x"},
    };
    for (const auto& f : flushes) {
        if (!f.writer)
            continue;
        result = f.writer->WaitForWrComp(1, f.ms);
        if (result != 0)
            LogPrintf(m_Log, 1, f.text, static_cast<unsigned>(result));
    }
    boost::shared_ptr<cardlib::IQtx60RscSdi> sdi = boost::dynamic_pointer_cast<cardlib::IQtx60RscSdi>(m_RscIn);
    if (m_CaptureId >= 0 && sdi) {
        result = static_cast<int>(cardlib::StopCapture(*sdi, m_CaptureId, -1, -1));
        m_CaptureId = -1;
    }
    ReleaseBuffers();
    if (m_DoneCallback)
        m_DoneCallback(m_DoneContext);
    LogPrintf(m_Log, m_LogLevel >= 1, "Target=%d Rx%d_%d=%d %08x", static_cast<int>(m_TargetFrames), ChipNumber(),
              m_CaptureType, static_cast<int>(m_Captured), static_cast<unsigned>(result));
    if (m_ErrorLog) {
        m_ErrorLog->Stop(1000);
        delete m_ErrorLog;
        m_ErrorLog = nullptr;
    }
    return static_cast<unsigned>(result);
}

int CRsIn::HandleBufferFull()
{
    if (!m_Full)
        return 0;
    LogPrintf(m_Log, m_LogLevel > 3, "Information: buffering area full. writing all data to file...");
    for (CDataOutBuffering* w : {m_BbdWriter, m_RszWriter, m_AumWriter})
        if (w && w->WaitForWrComp(0, 60000) != 0)
            return 36;
    if (m_BufferingMode == 1)
        return 35;
    m_Full = false;
    return 0;
}

void CRsIn::CancelReservations()
{
    FinishOutSlot(m_BbdWriter, 0, m_BbdSlot, nullptr, 0);
    FinishOutSlot(m_RszWriter, 0, m_RszSlot, nullptr, 0);
    FinishOutSlot(m_AumWriter, 0, m_AumSlot, nullptr, 0);
    m_BbdSlot = m_RszSlot = m_AumSlot = nullptr;
}

int CRsIn::ReceiveFrame(uint32_t* pending)
{
    m_BbdSlot = m_RszSlot = m_AumSlot = nullptr;
    uint32_t slotSize = 0;
    int full = 0;
    if (BeginOutSlot(m_BbdWriter, m_FrameSize, &m_BbdSlot, &slotSize, &full) != 0 ||
        BeginOutSlot(m_RszWriter, m_RszFrameSize, &m_RszSlot, &slotSize, &full) != 0 ||
        (m_AumRecordSize && BeginOutSlot(m_AumWriter, m_AumRecordSize, &m_AumSlot, &slotSize, &full) != 0)) {
        CancelReservations();
        if (full) {
            m_Full = true;
            return 0;
        }
        return 33;
    }
    qtx60::RxDataRecord record{};
    if (m_CaptureType & 1) {
        record.wantBaseband = 1;
        record.baseband = m_BbdSlot ? m_BbdSlot : m_BbdWork;
    }
    if (m_CaptureType & 2) {
        record.wantResized = 1;
        record.resized = m_RszSlot ? m_RszSlot : m_RszWork;
    }
    uint8_t* ancillary = m_MetaArea ? m_MetaArea : m_Scratch;
    uint8_t* audio = m_MetaArea ? m_AudioArea : (m_Scratch ? m_Scratch + 0x2000 : nullptr);
    if (ancillary) {
        const uint32_t mode = (m_MetaMode == 2 || m_TcCheck || m_StartTc != -1 || !m_MetaArea) ? 2u : 0u;
        std::memcpy(ancillary + 4, &mode, 4);
        record.ancillary = ancillary;
        record.pcm = audio;
    }
    uint32_t count = (m_CaptureOption & 0xF0) ? 1 : 0;
    uint32_t end = 0;
    const uint64_t t0 = CounterNow();
    uint32_t result = m_RscIn->GetRxData(m_CaptureId, &record, &end, &count);
    m_RxTicks += CounterNow() - t0;
    ++m_RxCalls;
    // The frame's timecode comes with its ancillary time code packet.
    uint32_t timecode = 0xFFFFFFFF;
    int atcFlags = 0;
    if (ancillary && (result == 0 || result == 0x8000003)) {
        uint32_t first = 0xFFFFFFFF, second = 0xFFFFFFFF;
        int f2 = 0;
        ReadAtcPair(ancillary, Is50HzFamily(static_cast<int>(m_VideoFormat & 0xFF)), 0, &first, &atcFlags, &second,
                    &f2);
        if (first != 0xFFFFFFFF)
            timecode = first | ((atcFlags & 0x20) ? 0x80u : 0u);
    }
    const bool show = m_LogLevel > 5 || (m_LogLevel > 2 && m_Captured % 128 == 0) || end ||
                      (m_LogLevel != 0 && result != 0) || (m_LogLevel > 3 && count > 4);
    const uint64_t meanUs = m_RxCalls ? ElapsedMicroseconds(0, m_RxTicks / m_RxCalls) : 0;
    LogPrintf(m_Log, show, "Rx%d_%d %8d/%8d (%d)  St=%06x Tc=%08x.%d(%d) Ub=%08x Trans=%4d End=%d Err=%08x",
              ChipNumber(), m_CaptureType, static_cast<int>(m_Captured), static_cast<int>(m_TargetFrames),
              static_cast<int>(count), record.sizes[0] & 0xFFFFFF, BinToBcdTimecode(timecode), (timecode >> 7) & 1,
              (timecode >> 30) & 3, 0u, static_cast<int>(meanUs), end, result);
    m_RxTicks = m_RxCalls = 0;
    if (m_NonAudioDebug) {
        uint32_t mask = 0;
        for (int i = 0; i < 16; ++i)
            mask |= (record.channels[i][2] & 1u) << i;
        std::printf("%04x\n", mask);
    }
    if (m_TcCheck && (result == 0 || result == 0x8000003)) {
        result = static_cast<uint32_t>(CheckTimecode(timecode));
        m_LastCheck = static_cast<int>(result);
    }
    if (pending)
        *pending = count;
    if (result == 0x8000003)
        result = 0;
    if (result == 0 && m_StartTc != -1 && !m_Started) {
        if ((timecode & 0x3F3F3F3F) == (static_cast<uint32_t>(m_StartTc) & 0x3F3F3F3F))
            m_Started = 1;
        else
            count = 0;
    }
    if (result != 0) {
        CancelReservations();
        if (result == 0x10000001 || result == 0x10000002 || result == 0x10000004) {
            LogPrintf(m_Log, 1, "Warning, IQtx60RscSdi::GetRxData(%d). No Result [code]=%08x", ChipNumber(), result);
            return 0;
        }
        LogPrintf(m_Log, 1, "Error, IQtx60RscSdi::GetRxData(%d). [err]=%08x", ChipNumber(), result);
        return 33;
    }
    if (count != 0 && m_AumWork) {
        m_AumRecordSize = BuildAumRecord(nullptr, m_MetaArea, m_AudioArea, 0, 0x20000 - 0x2000);
        if (m_AumRecordSize && !m_AumSlot && m_AumWriter &&
            m_AumWriter->setDataStart(m_AumRecordSize, &m_AumSlot, &slotSize) != 0)
            m_AumSlot = nullptr;
        if (m_AumRecordSize)
            BuildAumRecord(m_AumSlot ? m_AumSlot : m_AumWork, m_MetaArea, m_AudioArea, m_LogLevel > 6,
                           0x20000 - 0x2000);
    }
    const int keep = count != 0 ? 1 : 0;
    int r = FinishOutSlot(m_BbdWriter, m_FrameSize, m_BbdSlot, m_BbdWork, keep);
    if (r == 0)
        r = FinishOutSlot(m_RszWriter, m_RszFrameSize, m_RszSlot, m_RszWork, keep);
    if (r == 0 && m_AumWriter && (m_AumSlot || (keep && m_AumRecordSize)))
        r = FinishOutSlot(m_AumWriter, m_AumRecordSize, m_AumSlot, m_AumWork, keep && m_AumRecordSize);
    m_BbdSlot = m_RszSlot = m_AumSlot = nullptr;
    if (r != 0)
        return 33;
    if (count != 0)
        ++m_Captured;
    return 0;
}

int CRsIn::CheckTimecode(uint32_t timecode)
{
    const int rate = static_cast<int>(m_TcCheck & 0xFF);
    const int drop = (m_TcCheck >> 8) & 1;
    const bool single = (m_TcCheck & 0x1000) != 0;
    int result = 0;
    if (timecode == 0xFFFFFFFF) {
        result = 37;
        if (!m_ErrorLog)
            LogPrintf(m_Log, 1, "Can't detect TC %d", ChipNumber());
    } else if (m_LastTc != 0xFCFCFCFC) {
        const uint32_t expected = NextTimecode(m_LastTc, rate, drop);
        if (expected != (timecode & 0x3FFFFFFF)) {
            result = 37;
            if (!m_ErrorLog)
                LogPrintf(m_Log, 1, "Detect TC break %d %08x.%d -> %08x.%d (expect=%08x.%d)", ChipNumber(),
                          BinToBcdTimecode(m_LastTc), (m_LastTc >> 7) & 1, BinToBcdTimecode(timecode),
                          (timecode >> 7) & 1, BinToBcdTimecode(expected), (expected >> 7) & 1);
        }
    }
    uint8_t* ancillary = m_MetaArea;
    if (ancillary) {
        uint32_t first = 0xFFFFFFFF, second = 0xFFFFFFFF;
        int f1 = 0, f2 = 0;
        ReadAtcPair(ancillary, Is50HzFamily(static_cast<int>(m_VideoFormat & 0xFF)), single ? 0 : 1, &first, &f1,
                    &second, &f2);
        if (!single && result == 0 &&
            ((first & 0x3F3F3F3F) != (second & 0x3F3F3F3F) || (f1 & 0x20) || !(f2 & 0x20)))
            result = 37;
        if (m_ErrorLog) {
            if ((result != 0 && m_TcRepeated == 0) || (result == 0 && m_TcRepeated == 1)) {
                for (HistoryEntry& e : m_TcHistory)
                    e.print |= 1;
                m_LinesLeft = 64;
            }
            const uint32_t mark = result != 0 ? 0x10 : 0x20;
            const bool marking = m_LinesLeft == 64;
            std::deque<HistoryEntry> fresh;
            fresh.push_back({first, static_cast<uint32_t>(f1), marking ? mark : 0});
            if (!single)
                fresh.push_back({second, static_cast<uint32_t>(f2), marking ? mark : 0});
            for (HistoryEntry& e : fresh) {
                if (m_LinesLeft) {
                    e.print |= 1;
                    if (--m_LinesLeft == 0)
                        e.print |= 2;
                }
            }
            while (!m_TcHistory.empty() && (m_TcHistory.size() >= 64 || (m_TcHistory.front().print & 1))) {
                const HistoryEntry e = m_TcHistory.front();
                m_TcHistory.pop_front();
                if (!(e.print & 1))
                    continue;
                const LocalTime t = NowLocal();
                const char* label = (e.print & 0x10) ? "#" : (e.print & 0x20) ? "*" : "";
                LogPrintf(m_ErrorLog, 1, "%02d/%02d/%02d,%02d:%02d:%02d.%03d [%d] %08x.%d %s", t.year - 2000, t.month,
                          t.day, t.hour, t.minute, t.second, t.millisecond, ChipNumber(), BinToBcdTimecode(e.timecode),
                          (e.flags & 0x20) ? 1 : 0, label);
                if ((e.print & 2) && (m_TcHistory.empty() || !(m_TcHistory.front().print & 1)))
                    LogPrintf(m_ErrorLog, 1, "====================");
            }
            for (const HistoryEntry& e : fresh)
                m_TcHistory.push_back(e);
            result = 0;
        }
    }
    m_TcRepeated = timecode != 0xFFFFFFFF && (timecode & 0x3F3F3F3F) == (m_LastTc & 0x3F3F3F3F) ? 1 : 0;
    m_LastTc = timecode;
    return result;
}
