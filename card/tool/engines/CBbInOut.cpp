#include "CBbInOut.h"

#include "CallbackRegistry.h"
#include "shell/ValueParsers.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kAreaBytes = 0x20000;   // ancillary (8 KiB), then audio

void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void Put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

} // namespace

CBbInOut::CBbInOut(boost::shared_ptr<cardlib::IQtx60RscSdi> rx, boost::shared_ptr<cardlib::IQtx60RscSdi> tx,
                   boost::shared_ptr<cardlib::IQtx60RscData> data, CLogMng* log)
    : m_RscRxSdi(std::move(rx)), m_RscTxSdi(std::move(tx)), m_RscData(std::move(data)),
      m_Flow(CreateQtx60Flow()), m_Log(log), m_Self(CallbackRegistry::Add(this))
{
}

CBbInOut::~CBbInOut()
{
    StopAllThreads();
    CallbackRegistry::Remove(m_Self);
    Release();
    m_Flow.reset();
}

int CBbInOut::SetBbParam(int width, int height, int depthCode, int param4, int sampleKind, int packed)
{
    m_Width = width;
    m_Height = height;
    m_DepthCode = depthCode;
    m_Param4 = param4;
    m_SampleKind = sampleKind;
    m_MetaMode = (packed >> 16) & 0xF;
    m_RxAudioMode = (packed >> 20) & 0xF;
    return 0;
}

size_t CBbInOut::PoolSize()
{
    LockData();
    const size_t n = m_FreeQueue.size() + m_RxQueue.size() + m_TxQueue.size();
    UnlockData();
    return n;
}

void CBbInOut::OpenWav()
{
    m_WavFile = std::fopen("test.wav", "wb");
    if (!m_WavFile)
        return;
    uint8_t header[kWavHeaderBytes] = {};
    std::memcpy(header, "RIFF", 4);
    std::memcpy(header + 8, "WAVE", 4);
    std::memcpy(header + 12, "fmt ", 4);
    Put32(header + 16, 16);
    Put16(header + 20, 1);
    Put16(header + 22, 2);
    Put32(header + 24, 48000);
    Put32(header + 28, 48000 * 3 * 2);
    Put16(header + 32, 3 * 2);
    Put16(header + 34, 24);
    std::memcpy(header + 36, "bext", 4);
    Put32(header + 40, 602);
    Put16(header + 44 + 346, 1);   // broadcast extension version
    std::memcpy(header + 646, "data", 4);
    std::fwrite(header, 1, sizeof header, m_WavFile);
}

void CBbInOut::CloseWav()
{
    if (!m_WavFile)
        return;
    const long p = std::ftell(m_WavFile);
    const uint32_t riff = static_cast<uint32_t>(p - 8), data = static_cast<uint32_t>(p - kWavHeaderBytes);
    std::fseek(m_WavFile, 4, SEEK_SET);
    std::fwrite(&riff, 4, 1, m_WavFile);
    std::fseek(m_WavFile, 650, SEEK_SET);
    std::fwrite(&data, 4, 1, m_WavFile);
    std::fclose(m_WavFile);
    m_WavFile = nullptr;
}

void CBbInOut::Release()
{
    CloseWav();
    LockData();
    for (auto* q : {&m_FreeQueue, &m_RxQueue, &m_TxQueue}) {
        for (Slot& s : *q)
            std::free(s.video);
        q->clear();
    }
    UnlockData();
    if (m_Flow)
        m_Flow->Clear();
}

int CBbInOut::Init(int rxPortFormat, int txPortFormat, int txMetaAudio, uint64_t frameCount, uint32_t poolBytes,
                   void (*done)(void*), void* doneContext, int waitReady)
{
    if (!m_RscRxSdi || !m_RscTxSdi || !m_RscData || !m_Flow)
        return 1;
    if (CThreadBase::IsRunning(0)) {
        LogPrintf(m_Log, 1, "CBbInOut::Init threadBase already active");
        return 1;
    }
    Release();
    m_FrameSize = (FrameBytes(m_Width, m_Height, m_DepthCode, m_SampleKind) + 1023) & ~1023u;
    m_TargetFrames = frameCount;
    m_DoneCallback = done;
    m_DoneContext = doneContext;
    m_RxPortFormat = rxPortFormat;
    m_TxPortFormat = txPortFormat;
    if (poolBytes == 0 || m_FrameSize == 0)
        return 2;
    uint32_t r;
    if ((r = m_RscRxSdi->ConfigVideoFormat(rxPortFormat & 0xFF, (rxPortFormat >> 8) & 0xFF, 1, nullptr)) != 0 ||
        (r = m_RscTxSdi->ConfigVideoFormat(txPortFormat & 0xFF, (txPortFormat >> 8) & 0xFF, 2, nullptr)) != 0 ||
        (r = m_RscTxSdi->ConfigTxMetaAudioMode(3, 0, txMetaAudio)) != 0)
        return static_cast<int>(r);
    cardlib::ResourceRecord record{};
    if ((r = m_RscRxSdi->GetResourceInfo(&record)) != 0)
        return static_cast<int>(r);
    m_RxPort = LowestSetBit(record.portNumber);
    if ((r = m_RscTxSdi->GetResourceInfo(&record)) != 0)
        return static_cast<int>(r);
    m_TxPort = LowestSetBit(record.portNumber);
    if ((r = m_RscData->GetResourceInfo(&record)) != 0 || (r = m_Flow->PushSrcBack(m_RscTxSdi)) != 0 ||
        (r = m_Flow->PushSrcBack(m_RscData)) != 0 || (r = m_Flow->Apply(-1, -1)) != 0)
        return static_cast<int>(r);
    uint64_t total = 0;
    LockData();
    while (total < poolBytes && m_FreeQueue.size() < 12) {
        void* p = nullptr;
        if (::posix_memalign(&p, 1024, m_FrameSize + kAreaBytes) != 0) {
            LogPrintf(m_Log, 1, "Failed to AllocMem %08x x %d = %08x < %08x", m_FrameSize,
                      static_cast<int>(total / m_FrameSize), static_cast<uint32_t>(total), poolBytes);
            break;
        }
        std::memset(p, 0, m_FrameSize + kAreaBytes);
        Slot s;
        s.video = static_cast<uint8_t*>(p);
        m_FreeQueue.push_back(s);
        total += m_FrameSize;
    }
    UnlockData();
    if (total == 0) {
        OpenWav();
        return 3;
    }
    const int started = StartThread(0, waitReady);
    if (started == 0) {
        m_RxCount = 0;
        m_CxCount = m_TxCount = 0;
    }
    OpenWav();
    return started;
}

int CBbInOut::Start(int, int, int, int)
{
    if (!CThreadBase::IsRunning(0))
        return 1;
    return GoThread(0, 0);
}

int CBbInOut::Stop(int, int, int, int waitMs)
{
    if (!CThreadBase::IsRunning(0))
        return 1;
    return StopThread(0, waitMs, 0);
}

unsigned CBbInOut::ThreadCore(int index)
{
    switch (index) {
    case 0: return BbInOutMain();
    case 1: return BbInOutRx();
    case 2: return BbInOutCx();
    case 3: return BbInOutTx();
    default: return 0;
    }
}

unsigned CBbInOut::BbInOutMain()
{
    LogPrintf(m_Log, m_LogLevel > 5, "%s Start", "int __thiscall CBbInOut::BbInOutMain(void)");
    int result = 0;
    if (!m_RscRxSdi) {
        result = -1;
    } else {
        uint32_t r;
        if ((r = m_RscRxSdi->ConfigBasebandFormat(m_Width, m_Height, m_DepthCode, m_Param4, m_SampleKind)) != 0 ||
            (r = m_RscData->ConfigBasebandFormat(m_Width, m_Height, m_DepthCode, m_Param4, m_SampleKind)) != 0 ||
            (r = cardlib::ConfigRxData(*m_RscRxSdi, 0, 0, 16, -1)) != 0 ||
            (m_RxAudioMode && (r = cardlib::ConfigRxAudioMode(*m_RscRxSdi, m_RxAudioMode, 0)) != 0) ||
            (r = cardlib::StartCapture(*m_RscRxSdi, &OnFrameRequest, m_Self, &m_RxId, 7, 0, -1, -1)) != 0) {
            result = static_cast<int>(r);
        } else {
            cardlib::ConfigTransfer(*m_RscData, nullptr, 3, nullptr, nullptr, 0, nullptr);
            result = static_cast<int>(cardlib::StartTransfer(*m_RscData, &OnTxDone, m_Self, 3, 0xFFFFFFFF,
                                                             0xFFFFFFFF));
        }
    }
    if (result == 0) {
        for (int i = 1; i <= 3 && result == 0; ++i)
            result = StartThread(i, 1);
        for (int i = 1; i <= 3 && result == 0; ++i)
            result = GoThread(i, 0);
    }
    if (result == 0) {
        uint32_t w = 0;
        WaitEvent(0, w, -1);
        if (!(w & (kSoftStop | kHardStop))) {
            std::fprintf(stderr, "%s Wait Err. %08x", "int __thiscall CBbInOut::BbInOutMain(void)", w);
            result = 8;
        }
    }
    for (int i = 1; i <= 3; ++i)
        StopThread(i, 1000, 0);
    if (m_RxId >= 0)
        cardlib::StopCapture(*m_RscRxSdi, m_RxId, -1, -1);
    m_RxId = -1;
    cardlib::StopTransfer(*m_RscData, 3, 0xFFFFFFFF, 0xFFFFFFFF);
    Release();
    if (m_DoneCallback)
        m_DoneCallback(m_DoneContext);
    LogPrintf(m_Log, m_LogLevel > 0, "Target=%d Rx(%02x)=%d Cx=%d Tx(%02x)=%d Err=%08x", static_cast<int>(m_TargetFrames),
              m_RxPort, static_cast<int>(m_RxCount), static_cast<int>(m_CxCount), m_TxPort,
              static_cast<int>(m_TxCount), static_cast<unsigned>(result));
    return static_cast<unsigned>(result);
}

uint32_t CBbInOut::ReceiveOne(Slot& slot, uint32_t* pending)
{
    slot.ancillary = slot.video + m_FrameSize;
    slot.audio = slot.video + m_FrameSize + 8192;
    if (m_MetaMode == 2) {
        const uint32_t parsed = 2;
        std::memcpy(slot.ancillary + 4, &parsed, 4);
    }
    qtx60::RxDataRecord record{};
    record.wantBaseband = 1;
    record.baseband = slot.video;
    record.ancillary = slot.ancillary;
    record.pcm = slot.audio;
    uint32_t info = 0;
    *pending = 0;
    uint32_t r = m_RscRxSdi->GetRxData(m_RxId, &record, &info, pending);
    const bool show = m_LogLevel > 5 || (m_LogLevel > 2 && m_RxCount % 128 == 0) || (m_LogLevel > 3 && *pending > 4) ||
                      (r != 0 && r != 0x8000003);
    LogPrintf(m_Log, show, "RxBb%02x %8d/ %8d Err=%08x %d %d", m_RxPort, static_cast<int>(m_RxCount),
              static_cast<int>(m_TargetFrames), r, m_RxId, static_cast<int>(*pending));
    if (r == 0x8000003)
        r = 0;
    if (r == 0 && *pending == 0)
        r = 0xFFFFFFFF;
    return r;
}

unsigned CBbInOut::BbInOutRx()
{
    unsigned result = 0;
    for (;;) {
        uint32_t w = 0;
        const int got = WaitEvent(1, w, 30000);
        LogPrintf(m_Log, m_LogLevel > 7, "%s timed_wait:%d wait=%s", "int __thiscall CBbInOut::BbInOutRx(void)", got,
                  got ? "OK" : "timeout");
        if (got && (w & (kSoftStop | kHardStop)))
            break;
        if (!got || !(w & kWork)) {
            LogPrintf(m_Log, 1, "%s Wait Err. %08x", "int __thiscall CBbInOut::BbInOutRx(void)", w);
            result = 8;
            break;
        }
        Slot slot;
        LockData();
        const bool have = !m_FreeQueue.empty();
        if (have) {
            slot = m_FreeQueue.front();
            m_FreeQueue.pop_front();
        }
        UnlockData();
        if (!have)
            continue;
        uint32_t pending = 0;
        const uint32_t r = ReceiveOne(slot, &pending);
        LockData();
        if (r == 0 && (pending < 2 || !m_FreeQueue.empty()))
            m_RxQueue.push_back(slot);
        else
            m_FreeQueue.push_front(slot);
        UnlockData();
        if (r == 0) {
            PostEvent(2, kWork);
            ++m_RxCount;
            if (m_TargetFrames && m_RxCount >= m_TargetFrames)
                break;
        }
        if (pending > 1)
            PostEvent(1, kWork);
    }
    LogPrintf(m_Log, m_LogLevel > 0, "Rx(%02x)=%d Done (%d)", m_RxPort, static_cast<int>(m_RxCount),
              static_cast<int>(result));
    return result;
}

unsigned CBbInOut::BbInOutCx()
{
    LogPrintf(m_Log, m_LogLevel > 4, "%s Start", "int __thiscall CBbInOut::BbInOutCx(void)");
    unsigned result = 0;
    for (;;) {
        uint32_t w = 0;
        WaitEvent(2, w, -1);
        if (w & (kSoftStop | kHardStop))
            break;
        if (!(w & kWork)) {
            LogPrintf(m_Log, 1, "%s Wait Err. %08x", "int __thiscall CBbInOut::BbInOutCx(void)", w);
            result = 8;
            break;
        }
        LockData();
        const size_t queued = m_RxQueue.size();
        if (queued) {
            m_TxQueue.push_back(m_RxQueue.front());
            m_RxQueue.pop_front();
        }
        UnlockData();
        if (queued) {
            PostEvent(3, kWork);
            ++m_CxCount;
            if (m_TargetFrames && m_CxCount >= m_TargetFrames)
                break;
        }
        if (queued > 1)
            PostEvent(2, kWork);
    }
    LogPrintf(m_Log, m_LogLevel > 0, "Cx(--)=%d Done (%d)", static_cast<int>(m_CxCount), static_cast<int>(result));
    return result;
}

uint32_t CBbInOut::SendOne(Slot& slot, uint32_t* queued)
{
    if (m_TxAudioTest) {
        static const uint32_t masks[8] = {0x80000000, 0x80000003, 0x8000000C, 0x80000030,
                                          0x800000C0, 0x80000300, 0x80000C00, 0x8000F000};
        std::memcpy(slot.audio + 4, &masks[(m_TxCount >> 4) & 7], 4);
    }
    *queued = 0;
    const uint32_t r = cardlib::ConfigTransfer(*m_RscData, slot.video, m_FrameSize, slot.ancillary, slot.audio, 0,
                                               queued);
    const bool show = m_LogLevel > 5 || (m_LogLevel > 2 && m_TxCount % 128 == 0) || r != 0;
    LogPrintf(m_Log, show, "TxBb%02x %8d/ %8d Err=%08x Rst=%d", m_TxPort, static_cast<int>(m_TxCount),
              static_cast<int>(m_TargetFrames), r, static_cast<int>(*queued));
    return r;
}

unsigned CBbInOut::BbInOutTx()
{
    unsigned result = 0;
    for (;;) {
        uint32_t w = 0;
        WaitEvent(3, w, -1);
        if (w & (kSoftStop | kHardStop))
            break;
        if (!(w & kWork)) {
            LogPrintf(m_Log, 1, "%s Wait Err. %08x", "int __thiscall CBbInOut::BbInOutTx(void)", w);
            result = 8;
            break;
        }
        Slot slot;
        LockData();
        // Nothing goes out before four frames are queued.
        const bool take = !m_TxQueue.empty() && (m_TxCount > 0 || m_TxQueue.size() >= 4);
        if (take) {
            slot = m_TxQueue.front();
            m_TxQueue.pop_front();
        }
        UnlockData();
        if (!take)
            continue;
        uint32_t queued = 0;
        const uint32_t r = SendOne(slot, &queued);
        LockData();
        if (r != 0 && !m_FreeQueue.empty())
            m_TxQueue.push_front(slot);
        else
            m_FreeQueue.push_back(slot);
        const size_t remaining = m_TxQueue.size();
        UnlockData();
        if (r == 0) {
            ++m_TxCount;
            if (m_TargetFrames && m_TxCount >= m_TargetFrames)
                break;
        }
        // Any frame left is sent at once: the last frames of a run with a
        // target would otherwise wait for a post that never comes.
        if (remaining > 0)
            PostEvent(3, kWork);
    }
    PostEvent(0, kSoftStop);
    LogPrintf(m_Log, m_LogLevel > 0, "Tx(%02x)=%d Done (%d)", m_TxPort, static_cast<int>(m_TxCount),
              static_cast<int>(result));
    return result;
}
