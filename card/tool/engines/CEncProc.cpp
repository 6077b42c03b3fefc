#include "CEncProc.h"

#include "CallbackRegistry.h"
#include "TimecodeRecords.h"
#include "shell/ValueParsers.h"

#include <Timecode.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

namespace {

const char* const kEsMain = "int __thiscall CEncProc::EsProcMain(void)";
const char* const kBbMain = "int __thiscall CEncProc::BbProcMain(void)";

// Looks made while waiting for the input to lock when the caller waits
// until locked: 100 ms apart, a minute in all unless set otherwise.
std::atomic<int> g_LockLooksUnbounded{600};

constexpr int kNotLocked = 14;

void* ContextOf(uint32_t id) { return reinterpret_cast<void*>(static_cast<uintptr_t>(id)); }
uint32_t IdOf(void* context) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(context)); }

// The encoder has a unit ready.
void OnEsReady(void* context)
{
    if (context)
        CallbackRegistry::Post(IdOf(context), 0, 1);
}

// The stream writer has room again.
int OnEsWritten(void* context)
{
    if (!context)
        return -1;
    CallbackRegistry::Post(IdOf(context), 0, 1 | 4);
    return 0;
}

// File data arrived for the feeder.
int OnFileData(void* context)
{
    if (!context)
        return -1;
    CallbackRegistry::Post(IdOf(context), 1, 2);
    return 0;
}

} // namespace

CEncProc::CEncProc(boost::shared_ptr<cardlib::IQtx60RscCodec> codec, boost::shared_ptr<cardlib::IQtx60RscSdi> sdi,
                   boost::shared_ptr<cardlib::IQtx60RscData> data, CLogMng* log, int portMask)
    : CBbOut(std::move(sdi), std::move(data), log), m_RscCodec(std::move(codec)),
      m_Port(static_cast<uint8_t>(portMask))
{
    m_Index.Reset();
}

CEncProc::~CEncProc()
{
    // Threads first: their bodies use the writers and the reader.
    StopAllThreads();
    CallbackRegistry::Remove(m_Self);
    ReleaseBuffers();
}

int CEncProc::ChipNumber() const
{
    return LowestSetBit(m_Port);
}

uint64_t CEncProc::Pictures()
{
    LockData();
    const uint64_t n = m_Pictures;
    UnlockData();
    return n;
}

uint64_t CEncProc::EsBytes()
{
    LockData();
    const uint64_t n = m_EsBytes;
    UnlockData();
    return n;
}

void CEncProc::SetLockWaitLimitMs(int ms)
{
    g_LockLooksUnbounded = ms / 100 > 0 ? ms / 100 : 1;
}

int CEncProc::MsToTimecode(int endTc, int framesPerSecond)
{
    LockData();
    const uint32_t last = m_LastPictureTc;
    UnlockData();
    if (last == 0xFFFFFFFF || endTc < 0 || framesPerSecond <= 0)
        return 0;
    auto frames = [&](uint32_t tc) {
        return int64_t((tc >> 24) & 0x3F) * 3600 * framesPerSecond + int64_t((tc >> 16) & 0xFF) * 60 * framesPerSecond +
               int64_t((tc >> 8) & 0xFF) * framesPerSecond + (tc & 0x3F);
    };
    const int64_t ahead = frames(static_cast<uint32_t>(endTc)) - frames(last);
    if (ahead <= 0)
        return 0;
    // At the fractional rates a frame lasts 1001/1000 of its nominal time.
    const int64_t ms = ahead * 1001 / framesPerSecond;
    return ms > 86400000 ? 86400000 : static_cast<int>(ms);
}

void CEncProc::ReleaseBuffers()
{
    FreeFrameBuffer(m_EsWork);
    m_EsWork = nullptr;
    m_EsWorkSize = 0;
    delete m_EsWriter;
    m_EsWriter = nullptr;
    FreeFrameBuffer(m_AumWork);
    m_AumWork = nullptr;
    delete m_AumWriter;
    m_AumWriter = nullptr;
    m_AudioArea = m_MetaArea = nullptr;
    if (m_Flow)
        m_Flow->Clear();
    ReleaseFiles();
    m_Index.Reset();
}

int CEncProc::Init(const char* esFile, const char* bbdFile, int videoFormat, int64_t frameCount, int presetFilter,
                   int tcSelect, int bufferingMode, uint32_t bufferingSize, int waitLock, int tcCheck, int seqEnd,
                   void*, int, int waitReady)
{
    if (CThreadBase::IsRunning(0) || CThreadBase::IsRunning(1) || !m_Flow)
        return 8;
    ReleaseBuffers();
    m_VideoFormat = videoFormat;
    m_EncTarget = frameCount;
    m_Preset = presetFilter == 0 ? 33 : (presetFilter & 0xFFFF);
    m_FilterMode = (presetFilter >> 16) & 0xF;
    m_TcSelect = tcSelect;
    m_WaitLock = waitLock;
    m_TcCheck = tcCheck;
    m_SeqEnd = seqEnd;
    m_FromFile = bbdFile ? 1 : 0;
    m_StopMode = 0;
    m_State = 0;
    m_LastTc = 0xFCFCFCFC;
    m_FileEnd = 0;
    m_StartTc = m_StartTcInfo = m_EndTc = m_EndTcInfo = -1;
    LockData();
    m_LastPictureTc = 0xFFFFFFFF;
    UnlockData();
    if (bbdFile) {
        // The feeder's readers; their failures show as a feeder that never runs.
        CBbOut::Init(bbdFile, videoFormat & 0xFFFF, frameCount > 0 ? static_cast<uint64_t>(frameCount) : 0,
                     bufferingMode, bufferingSize, nullptr, nullptr, 1);
        CBbOut::Start(-1);
    }
    const bool fourK = m_Preset == 64 || m_Preset == 65;
    m_EsWorkSize = fourK ? 0x200000 : 0x100000;
    int r = CreateOutBuffering(&m_EsWriter, &m_EsWork, m_EsWorkSize, 0x4000000, m_LogLevel, esFile);
    if (r != 0) {
        ReleaseBuffers();
        return r;
    }
    if (m_EsWriter) {
        m_Index.Reset();
        m_Index.SetFileName(esFile);
        m_Index.m_LogLevel = m_LogLevel;
    }
    if (!bbdFile) {
        const std::string aum = esFile ? std::string(esFile) + ".aum" : std::string();
        r = CreateOutBuffering(&m_AumWriter, &m_AumWork, 0x20020000, fourK ? 0x400000 : 0x800000, m_LogLevel,
                               esFile ? aum.c_str() : nullptr);
        if (r != 0) {
            ReleaseBuffers();
            return r;
        }
        m_AudioArea = m_AumWork + 0x2000;
        m_MetaArea = m_AumWork + 0x20000;
    }
    return StartThread(0, waitReady);
}

int CEncProc::Start(int startTc, int startTcInfo, int, int)
{
    if (!CThreadBase::IsRunning(0))
        return 8;
    m_StartTc = startTc;
    m_StartTcInfo = startTcInfo;
    return GoThread(0, 0);
}

int CEncProc::StopAt(int endTc, int endTcInfo, int, int stopMode, int waitMs)
{
    if (!CThreadBase::IsRunning(0))
        return 8;
    m_EndTc = endTc;
    m_EndTcInfo = endTcInfo;
    m_StopMode = stopMode;
    if (StopThread(0, waitMs, 0) != -1)
        return 0;
    // The chip never reached its end: force it, so the fetch thread ends.
    LogPrintf(m_Log, 1, "Encoder %d did not end within %d ms: forced to stop", ChipNumber(), waitMs);
    if (m_RscCodec)
        m_RscCodec->StopEncode(0, 0, 0xFFFFFFFF, -2);
    PostEvent(0, kHardStop);
    return -1;
}

int CEncProc::ThreadInit(int index)
{
    if (index == 0)
        return SetUpEncoder();
    if (index == 1)
        ResetCounters();
    return 0;
}

unsigned CEncProc::ThreadCore(int index)
{
    if (index == 0)
        return EsProcMain();
    if (index == 1)
        return BbProcMain();
    return 0;
}

int CEncProc::ThreadExit(int index)
{
    // Set up and never run: the chip is released.
    if (index == 0 && m_State == 1) {
        m_RscCodec->StopEncode(0, 0, 0xFFFFFFFF, -2);
        m_State = 5;
    }
    return 0;
}

int CEncProc::SetUpEncoder()
{
    if (!m_RscCodec)
        return -1;
    LockData();
    m_Pictures = m_EsBytes = 0;
    UnlockData();
    cardlib::ResourceRecord record{};
    reinterpret_cast<uint8_t*>(&record)[8] = 16;
    uint32_t r = m_RscCodec->Config(&record);
    if (r != 0) {
        LogPrintf(m_Log, 1, "Failed[%08x]: cannot config codec resource config=%d", r, 16);
        return 12;
    }
    if ((r = m_RscCodec->GetResourceInfo(&record)) != 0)
        return static_cast<int>(r);
    m_Port = record.portNumber;
    uint8_t options[20] = {};
    uint32_t flags = 0;
    if (m_Preset != 0) {
        flags |= 0x40;
        options[18] = static_cast<uint8_t>(m_Preset);
    }
    if (m_FilterMode != 0) {
        flags |= 0x80;
        options[11] = static_cast<uint8_t>(m_FilterMode);
    }
    std::memcpy(options + 4, &flags, 4);
    r = m_RscCodec->InitialiseEncoder(&OnEsReady, ContextOf(m_Self), flags ? options : nullptr, nullptr);
    if (r != 0) {
        LogPrintf(m_Log, 1, "Failed IVmx214Util::InitialiseEncoder(%d). Err=%08x", ChipNumber(), r);
        return 12;
    }
    m_State = 1;
    if (m_FromFile && m_RscData) {
        if ((r = m_RscData->ConfigBasebandFormat(m_Width, m_Height, m_DepthCode, m_Param4, m_SampleKind)) != 0 ||
            (r = m_Flow->PushSrcBack(m_RscCodec)) != 0 || (r = m_Flow->PushSrcBack(m_RscData)) != 0)
            return static_cast<int>(r);
    } else {
        if (!m_RscSdi)
            return 0;
        uint32_t status = 0;
        int looks = 0;
        const int limit = m_WaitLock > 0 ? m_WaitLock : g_LockLooksUnbounded.load();
        bool locked = false;
        auto show = [&]() {
            const int32_t s = static_cast<int32_t>(status);
            LogPrintf(m_Log, 1, "Wait Lock %d %x|%x|%02x|%02x|%02x", looks, s >> 28, (status >> 24) & 3,
                      (status >> 16) & 0xFF, (status >> 8) & 0xFF, status & 0xFF);
        };
        for (;;) {
            if (looks > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if ((r = m_RscSdi->ConfigVideoFormat(m_VideoFormat & 0xFF, (m_VideoFormat >> 8) & 0xFF, 1, &status)) != 0)
                return static_cast<int>(r);
            const int groups = (m_VideoFormat >> 16) & 0xFF;
            if (groups != 0)
                cardlib::ConfigRxAudioMode(*m_RscSdi, groups, 0);
            ++looks;
            if (looks % 256 == 0 && m_LogLevel > 5)
                show();
            locked = (status & 0x3F0000) == 0x3F0000;
            if (locked || m_WaitLock == 0 || looks >= limit)
                break;
        }
        if (m_WaitLock != 0 && m_LogLevel > 3)
            show();
        // Waiting until locked has a deadline: past it the set-up fails.
        if (m_WaitLock < 0 && !locked) {
            LogPrintf(m_Log, 1, "Input not locked after %d ms", looks * 100);
            return kNotLocked;
        }
        if ((r = m_RscSdi->ConfigBasebandFormat(m_Width, m_Height, m_DepthCode, m_Param4, m_SampleKind)) != 0 ||
            (r = cardlib::SetTimecodeSelect(*m_RscSdi, m_TcSelect)) != 0 ||
            (r = m_Flow->PushSrcBack(m_RscCodec)) != 0 || (r = m_Flow->PushSrcBack(m_RscSdi)) != 0)
            return static_cast<int>(r);
    }
    return static_cast<int>(m_Flow->Apply(-1, -1));
}

int CEncProc::FetchEs(uint32_t* pendingOut)
{
    *pendingOut = 0;
    const int chip = ChipNumber();
    for (int taken = 0; taken < 16; ++taken) {
        uint32_t size = 0, pending = 0, end = 0;
        uint32_t code = m_RscCodec->GetEs(nullptr, &size, &end, &pending, nullptr);
        if (code != 0)
            return static_cast<int32_t>(code) < 0 ? static_cast<int>(code) : 0;
        uint8_t* slot = nullptr;
        uint32_t slotSize = 0;
        int full = 0;
        if (m_EsWriter && size > 0) {
            // A unit above a slot goes through the staging buffer.
            if (size > m_EsWriter->SlotSize()) {
                if (uint64_t(m_EsWriter->GetFreeSlotCount()) * m_EsWriter->SlotSize() < size)
                    return 4;
            } else {
                const int b = BeginOutSlot(m_EsWriter, size, &slot, &slotSize, &full);
                if (b == 4)
                    return 4;
                if (b != 0)
                    slot = nullptr;
            }
        }
        // A unit that fits no slot is staged whole: the staging buffer grows
        // to it, up to a quarter of the writer's area; nothing is fetched past
        // the buffer's size.
        if (!slot && size > m_EsWorkSize) {
            uint8_t* grown = nullptr;
            if (size <= 0x1000000 && CreateOutBuffering(nullptr, &grown, size, 0, 0, nullptr) == 0) {
                FreeFrameBuffer(m_EsWork);
                m_EsWork = grown;
                m_EsWorkSize = size;
            } else {
                LogPrintf(m_Log, 1, "Error, IQtx60RscSdi::GetEs(%d). Size=%08x above %08x", chip, size,
                          m_EsWorkSize);
                return 13;
            }
        }
        qtx60::EsUnitRecord record{};
        if (m_AumWriter) {
            record.ancillary[0] = m_MetaArea;
            record.ancillary[1] = m_AudioArea;
        }
        uint8_t* target = slot ? slot : m_EsWork;
        code = m_RscCodec->GetEs(target, &size, &end, &pending, &record);
        // Structure 1 first field, 2 second field, anything else a frame (3 in the index).
        const uint32_t kind = record.pictureKind & 0xF, structure = kind == 1 || kind == 2 ? kind : 3;
        const uint32_t type = size ? (structure << 4 | (record.codingType & 0xF)) : 0;
        // The library hands the picture's timecode in its fourth info word and
        // the timecode information word in the third.
        const uint32_t tc = record.info[3];
        const uint64_t count = Pictures();
        const bool show = m_LogLevel > 5 || (m_LogLevel > 2 && count % 128 == 0) || (m_LogLevel > 3 && pending > 4) ||
                          end || static_cast<int32_t>(code) < 0;
        LogPrintf(m_Log, show, "RxEs%d %8d Size=%08x Type=%02x End=%d Err=%08x Rest=%02x Tc=%08x.%d(%d)", chip,
                  static_cast<int>(count), size, type, end, code, pending, tc & 0x3F7F7F7F, (tc >> 7) & 1,
                  (tc >> 30) & 3);
        if (code == 0x8000003)
            code = 0;
        if (code == 0 && m_TcCheck && size > 0) {
            if (tc == 0xFFFFFFFF) {
                LogPrintf(m_Log, 1, "Can't detect TC %d", chip);
                code = 51;
            } else {
                const uint32_t now = tc & 0x3FFFFFFF;
                if (m_LastTc != 0xFCFCFCFC) {
                    const uint32_t expect = NextTimecode(m_LastTc, m_TcCheck & 0xFF, (m_TcCheck >> 8) & 1);
                    if ((expect & 0x3F3F3F3F) != (now & 0x3F3F3F3F)) {
                        LogPrintf(m_Log, 1, "Detect TC break %d %08x.%d -> %08x.%d (expect=%08x.%d)", chip,
                                  m_LastTc & 0x3F7F7F7F, (m_LastTc >> 7) & 1, now & 0x3F7F7F7F, (now >> 7) & 1,
                                  expect & 0x3F7F7F7F, (expect >> 7) & 1);
                        code = 51;
                    }
                }
                m_LastTc = now;
            }
        }
        if (code != 0) {
            if (slot)
                m_EsWriter->setDataCancel();
            if (code == 0x10000003) {
                LogPrintf(m_Log, 1, "Warning, IQtx60RscSdi::GetEs(%d). No Result [code]=%08x", chip, code);
                return 0;
            }
            LogPrintf(m_Log, 1, "Error, IQtx60RscSdi::GetEs(%d). [err]=%08x", chip, code);
            return static_cast<int>(code);
        }
        if (size > 0) {
            const uint32_t codingType = record.codingType & 0xF;
            if (codingType >= 1 && codingType <= 3)
                m_Index.AddPicture(static_cast<int>(type), static_cast<int>(size), static_cast<int>(tc),
                                   static_cast<int>(record.info[2]));
            if (m_EsWriter) {
                const int f = FinishOutSlot(m_EsWriter, size, slot, m_EsWork, 1);
                if (f != 0)
                    return f;
            }
            if (m_AumWriter) {
                const uint32_t length =
                    BuildAumRecord(nullptr, m_MetaArea, m_AudioArea, 0, 0x20000 - 0x2000);
                if (length > 0) {
                    uint8_t* aumSlot = nullptr;
                    uint32_t aumSlotSize = 0;
                    const int s = m_AumWriter->setDataStart(length, &aumSlot, &aumSlotSize);
                    if (s != 0) {
                        LogPrintf(m_Log, 1, "Error: CDataOutBuffering::setDataStart(Aum). [err]=%08x", s);
                        return s;
                    }
                    m_AumRecordSize =
                        BuildAumRecord(aumSlot, m_MetaArea, m_AudioArea, m_LogLevel > 6, 0x20000 - 0x2000);
                    const int f = FinishOutSlot(m_AumWriter, m_AumRecordSize, aumSlot, nullptr, 1);
                    if (f != 0)
                        return f;
                }
            }
            LockData();
            ++m_Pictures;
            m_EsBytes += size;
            m_LastPictureTc = tc;
            UnlockData();
        }
        // The library counts the units left behind this one (the chip's
        // count includes it): one left is a unit no further callback announces.
        *pendingOut = pending + 1;
        if (end)
            return -2;   // the end of the stream, no failure
        if (pending == 0)
            break;
    }
    return 0;
}

unsigned CEncProc::EsProcMain()
{
    LogPrintf(m_Log, m_LogLevel >= 5, "%s Start", kEsMain);
    int result = 0;
    // Part of the encoder's start: an empty timecode (no mode) and the start timecode.
    cmn::timecode empty(0, cmn::timecode_format_of_rate(1, false));
    uint32_t r = m_RscCodec->SetFrame(0, 0, 0, &empty, static_cast<uint32_t>(m_StartTc),
                                      static_cast<uint32_t>(m_StartTcInfo));
    if (r != 0)
        result = static_cast<int>(r);
    if (result == 0 && m_FromFile && m_RscData) {
        cardlib::ConfigTransfer(*m_RscData, nullptr, 2, nullptr, nullptr, 0, nullptr);
        r = cardlib::StartTransfer(*m_RscData, CThreadBase::IsRunning(1) ? &OnFrameRequest : nullptr, m_Self, 1,
                                   0xFFFFFFFF, 0xFFFFFFFF);
        if (r != 0)
            result = static_cast<int>(r);
    }
    m_State = 3;
    if (result == 0 && m_EncTarget > 0)
        m_RscCodec->StopEncode(static_cast<uint32_t>(m_EncTarget), static_cast<uint32_t>(m_SeqEnd), 0xFFFFFFFF,
                               -1);
    int limit = -1;
    bool ended = false;
    while (result == 0 && !ended) {
        uint32_t w = 0;
        const int got = WaitEvent(0, w, limit);
        if (got && (w & kHardStop)) {
            m_RscCodec->StopEncode(0, 0, 0xFFFFFFFF, -2);
            if (CThreadBase::IsRunning(1))
                PostEvent(1, kHardStop);
            break;
        }
        if (got && (w & kSoftStop)) {
            if (CThreadBase::IsRunning(1))
                PostEvent(1, kSoftStop);
            else if (!(m_EncTarget > 0 && m_StopMode != 0))
                m_RscCodec->StopEncode(0, static_cast<uint32_t>(m_SeqEnd), static_cast<uint32_t>(m_EndTc),
                                       m_EndTcInfo);
            limit = (m_StartTc == -1 || m_EndTc == -1 || Pictures() > 0) ? 6000 : -1;
        }
        if (got && (w & 4)) {
            m_EsWriter->m_LogLevel = 4;
            m_EsWriter->SetWriteDoneCallback(nullptr, nullptr);
        }
        if (got && (w & 1)) {
            uint32_t pending = 0;
            const int f = FetchEs(&pending);
            if (f == -2) {
                ended = true;
                break;
            }
            if (f == 4) {
                LogPrintf(m_Log, 1, "Es Write Buffer is FULL");
                m_EsWriter->m_LogLevel = 8;
                m_EsWriter->SetWriteDoneCallback(&OnEsWritten, ContextOf(m_Self));
            } else if (f != 0) {
                result = f;
                break;
            }
            if (pending >= 2)
                PostEvent(0, 1);
        }
        if (got && (w & 2))
            continue;
        if (!got || !(w & 0xC0000003)) {
            LogPrintf(m_Log, 1, "%s Wait Err. Time=%d Bit=%08x", kEsMain, limit, w);
            result = 8;
        }
    }
    if (m_FromFile && m_RscData)
        cardlib::StopTransfer(*m_RscData, 1, 0xFFFFFFFF, 0xFFFFFFFF);
    if (m_EsWriter) {
        m_EsWriter->WaitForWrComp(1, 15000);
        m_Index.CloseGop();
        m_Index.Write(nullptr);
    }
    if (m_AumWriter) {
        const int w = m_AumWriter->WaitForWrComp(1, 15000);
        if (w != 0) {
            LogPrintf(m_Log, 1, "failed to write au file %08x", w);
            result = w;
        }
    }
    // The feeder uses the readers: it is joined before they go.
    if (CThreadBase::IsRunning(1) && StopThread(1, 10000, 0) == -1)
        StopThread(1, 10000, 1);
    ReleaseBuffers();
    LogPrintf(m_Log, m_LogLevel >= 1, "Target=%d Err=%08x", static_cast<int>(m_EncTarget),
              static_cast<unsigned>(result));
    m_State = 4;
    return static_cast<unsigned>(result);
}

unsigned CEncProc::BbProcMain()
{
    LogPrintf(m_Log, m_LogLevel > 4, "%s Start", kBbMain);
    int result = 0, limit = -1;
    bool waitingData = false;
    auto began = std::chrono::steady_clock::now();
    for (;;) {
        if (m_EncTarget > 0 && m_SentCount >= static_cast<uint64_t>(m_EncTarget))
            break;
        uint32_t w = 0;
        const int got = WaitEvent(1, w, limit);
        if (got && (w & kHardStop))
            break;
        if (got && (w & kSoftStop)) {
            if (m_Loop || m_StopMode == 0)
                break;
            limit = 60000;
        }
        if (got && (w & 2)) {
            m_VideoReader->SetReadDoneCallback(nullptr, nullptr);
            w |= 1;
            waitingData = false;
            PostEvent(0, 2);
        }
        if (got && (w & 1)) {
            LockData();
            const uint64_t fetched = m_Pictures;
            UnlockData();
            if (m_SentCount >= fetched + 20)
                continue;
            if (waitingData) {
                if (std::chrono::steady_clock::now() - began >= std::chrono::seconds(60))
                    LogPrintf(m_Log, 1, "%s RdWait Err. Time=%d", kBbMain, 60000);
                PostEvent(0, 2);
                continue;
            }
            if (m_BufferingMode != 3 && m_VideoReader->GetStoredSize() < m_FrameSize) {
                if (m_VideoReader->IsEnd()) {
                    m_FileEnd = 1;
                    break;
                }
                began = std::chrono::steady_clock::now();
                waitingData = true;
                m_VideoReader->SetReadDoneCallback(&OnFileData, ContextOf(m_Self));
                m_VideoReader->fileReadReq();
                PostEvent(0, 2);
                continue;
            }
            int64_t wanted = 0;
            if ((result = SendFrame(wanted, m_WaitVideo, m_WaitAum)) != 0)
                break;
            if (m_EncTarget > 0 && m_SentCount >= static_cast<uint64_t>(m_EncTarget))
                break;
            if (wanted > 1)
                PostEvent(1, 1);
            continue;
        }
        if (got && (w & kSoftStop))
            continue;
        LogPrintf(m_Log, 1, "%s Wait Err. Time=%d Bit=%08x", kBbMain, limit, w);
        result = 8;
        break;
    }
    if (m_VideoReader)
        m_VideoReader->SetReadDoneCallback(nullptr, nullptr);
    m_RscCodec->StopEncode(0, 0, 0xFFFFFFFF, -1);
    LogPrintf(m_Log, m_LogLevel >= 1, "Target=%d Tx(%02x)=%d FileEnd=%d Err=%08x", static_cast<int>(m_EncTarget),
              m_SdiPortMask, static_cast<int>(m_SentCount), m_FileEnd, static_cast<unsigned>(result));
    return static_cast<unsigned>(result);
}
