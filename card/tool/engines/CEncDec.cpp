#include "CEncDec.h"

#include "CallbackRegistry.h"
#include "shell/ValueParsers.h"

#include <Timecode.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const kMain = "int __thiscall CEncDec::BbInOutMain(void)";
const char* const kRx = "int __thiscall CEncDec::BbInOutRx(void)";
const char* const kTx = "int __thiscall CEncDec::BbInOutTx(void)";
constexpr size_t kMaxBuffers = 30;
constexpr uint32_t kEsReady = 2, kDecoderCount = 4;

constexpr uint32_t kCycleMasks[8] = {0x80000000, 0x80000003, 0x8000000C, 0x80000030,
                                     0x800000C0, 0x80000300, 0x80000C00, 0x8000F000};

// The encoder has a picture (several engines share this callback).
void OnEncoded(void* context)
{
    const auto* words = static_cast<const uint32_t*>(context);
    if (words)
        CallbackRegistry::Post(words[0], 1, kEsReady);
}

// The decoder's count changed: the library has put it in word 6 on this
// thread; it is stored in the engine under its data lock.
void OnDecoder(void* context)
{
    const auto* words = static_cast<const uint32_t*>(context);
    if (words)
        CallbackRegistry::Visit(words[0], &CEncDec::StoreDecoderCount, words[6]);
}

uint8_t* Aligned(uint32_t bytes)
{
    void* p = nullptr;
    if (::posix_memalign(&p, 1024, bytes) != 0)
        return nullptr;
    std::memset(p, 0, bytes);
    return static_cast<uint8_t*>(p);
}

} // namespace

CEncDec::CEncDec(boost::shared_ptr<cardlib::IQtx60RscCodec> encoder, boost::shared_ptr<cardlib::IQtx60RscCodec> decoder,
                 boost::shared_ptr<cardlib::IQtx60RscSdi> source, boost::shared_ptr<cardlib::IQtx60RscSdi> destination,
                 CLogMng* log)
    : m_UtilEnc(std::move(encoder)), m_UtilDec(std::move(decoder)), m_UtilSrc(std::move(source)),
      m_UtilDst(std::move(destination)), m_EncFlow(CreateQtx60Flow()), m_DecFlow(CreateQtx60Flow()), m_Log(log)
{
    m_CallbackContext[0] = CallbackRegistry::Add(this);
}

CEncDec::~CEncDec()
{
    StopAllThreads();
    CallbackRegistry::Remove(m_CallbackContext[0]);
    ReleaseBuffers();
}

void CEncDec::StoreDecoderCount(CThreadBase* engine, uint32_t count)
{
    auto* self = static_cast<CEncDec*>(engine);
    self->LockData();
    self->m_DecStored = static_cast<int>(count);
    self->UnlockData();
    self->PostEvent(2, kDecoderCount);
}

size_t CEncDec::PoolSize()
{
    LockData();
    const size_t n = m_FreePool.size() + m_FilledQueue.size();
    UnlockData();
    return n;
}

int CEncDec::SetBbParam(int width, int height, int sampleType, int fourth, int pixelKind, int packed)
{
    m_Width = width;
    m_Height = height;
    m_SampleType = sampleType;
    m_Fourth = fourth;
    m_PixelKind = pixelKind;
    m_AuxFormat = packed & 0xFFFF;
    m_MetaMode = (packed >> 16) & 0xF;
    m_AudioGroups = (packed >> 20) & 0xF;
    return 0;
}

void CEncDec::ReleaseBuffers()
{
    LockData();
    for (auto* queue : {&m_FreePool, &m_FilledQueue}) {
        for (Entry& e : *queue)
            std::free(e.data);
        queue->clear();
    }
    UnlockData();
    std::free(m_PairBuffer);
    m_PairBuffer = nullptr;
    if (m_EncFlow)
        m_EncFlow->Clear();
    if (m_DecFlow)
        m_DecFlow->Clear();
    delete m_EsOut;
    m_EsOut = nullptr;
    delete m_AumOut;
    m_AumOut = nullptr;
    m_Index.Reset();
}

int CEncDec::Init(const char* esPath, int presetWord, int srcFormat, int dstFormat, int nonAudioBits, int64_t target,
                  uint32_t poolBytes, void (*done)(int), int doneArgument, int waitReady)
{
    if (CThreadBase::IsRunning(0) || CThreadBase::IsRunning(1) || CThreadBase::IsRunning(2) || !m_EncFlow ||
        !m_DecFlow) {
        LogPrintf(m_Log, 1, "CEncDec::Init threadBase already active");
        return 1;
    }
    ReleaseBuffers();
    m_FrameSize = (FrameBytes(m_Width, m_Height, m_SampleType, m_PixelKind) + 1023) & ~1023u;
    if (poolBytes == 0 || m_FrameSize == 0)
        return 2;
    m_TargetFrames = target;
    m_Preset = presetWord & 0xFFFF;
    m_FilterMode = (presetWord >> 16) & 0xF;
    m_DoneCallback = done;
    m_DoneArgument = doneArgument;
    m_SrcFormat = srcFormat;
    m_DstFormat = dstFormat;
    m_Ended = false;
    uint64_t total = 0;
    while (total < poolBytes && m_FreePool.size() < kMaxBuffers) {
        uint8_t* b = Aligned(BufferBytes());
        if (!b) {
            LogPrintf(m_Log, 1, "Failed to AllocMem %08x x %d = %08x < %08x", m_FrameSize,
                      static_cast<int>(m_FreePool.size()), static_cast<unsigned>(total), poolBytes);
            break;
        }
        LockData();
        m_FreePool.push_back(Entry{0, b, 0, 0});
        UnlockData();
        total += m_FrameSize;
    }
    m_PairBuffer = Aligned(BufferBytes());
    if (esPath) {
        m_EsOut = new CDataOutBuffering(0x1000000, 0x200000);
        m_AumOut = new CDataOutBuffering(0x100000, 0x20000);
        if (!m_FreePool.empty()) {
            m_EsOut->m_LogLevel = m_LogLevel;
            m_EsOut->Open(esPath);
            m_Index.Reset();
            m_Index.SetFileName(esPath);
            m_Index.m_LogLevel = m_LogLevel;
            m_AumOut->Open((std::string(esPath) + ".aum").c_str());
        }
    }
    cardlib::ResourceRecord record{};
    uint32_t r = 0;
    reinterpret_cast<uint8_t*>(&record)[8] = 0x10;
    if ((r = m_UtilEnc->Config(&record)) != 0 || (r = m_UtilEnc->GetResourceInfo(&record)) != 0)
        return static_cast<int>(r);
    m_EncPort = LowestSetBit(record.portNumber);
    uint8_t options[20] = {};
    uint32_t flags = (m_Preset ? 0x40u : 0u) | (m_FilterMode ? 0x80u : 0u);
    std::memcpy(options + 4, &flags, 4);
    options[11] = static_cast<uint8_t>(m_FilterMode);
    options[18] = static_cast<uint8_t>(m_Preset);
    if ((r = m_UtilEnc->InitialiseEncoder(&OnEncoded, m_CallbackContext, m_Preset ? options : nullptr, nullptr)) != 0)
        return static_cast<int>(r);
    if ((r = m_UtilSrc->ConfigVideoFormat(m_SrcFormat & 0xFF, (m_SrcFormat >> 8) & 0xFF, 1, nullptr)) != 0)
        return static_cast<int>(r);
    if (m_AudioGroups != 0 && (r = cardlib::ConfigRxAudioMode(*m_UtilSrc, m_AudioGroups, 0)) != 0)
        return static_cast<int>(r);
    if ((r = m_UtilSrc->ConfigBasebandFormat(m_Width, m_Height, m_SampleType, m_Fourth, m_PixelKind)) != 0 ||
        (r = m_EncFlow->PushSrcBack(m_UtilEnc)) != 0 || (r = m_EncFlow->PushSrcBack(m_UtilSrc)) != 0 ||
        (r = m_EncFlow->Apply(-1, -1)) != 0)
        return static_cast<int>(r);
    record = cardlib::ResourceRecord{};
    reinterpret_cast<uint8_t*>(&record)[8] = 0x20;
    if ((r = m_UtilDec->Config(&record)) != 0 || (r = m_UtilDec->GetResourceInfo(&record)) != 0)
        return static_cast<int>(r);
    m_DecPort = LowestSetBit(record.portNumber);
    const uint32_t codec = m_FilterMode * 256 + (m_Preset >= 1 && m_Preset <= 33 ? 1 : 0);
    if ((r = m_UtilDec->InitialiseDecoder(&OnDecoder, m_CallbackContext, codec)) != 0 ||
        (r = m_UtilDec->ConfigBasebandFormat(m_Width, m_Height, m_SampleType, m_Fourth, m_PixelKind)) != 0)
        return static_cast<int>(r);
    if ((r = m_UtilDst->ConfigVideoFormat(m_DstFormat & 0xFF, (m_DstFormat >> 8) & 0xFF, 2, nullptr)) != 0 ||
        (r = m_DecFlow->PushSrcBack(m_UtilDst)) != 0 || (r = m_DecFlow->PushSrcBack(m_UtilDec)) != 0 ||
        (r = m_DecFlow->Apply(-1, -1)) != 0 || (r = m_UtilDst->ConfigTxMetaAudioMode(3, 0, nonAudioBits)) != 0)
        return static_cast<int>(r);
    const int s = StartThread(0, waitReady);
    m_RxCount = 0;
    m_TxCount = 0;
    m_DecStored = 0;
    m_FirstFieldSize = 0;
    return s;
}

int CEncDec::Start(int, int, int, int)
{
    if (!CThreadBase::IsRunning(0))
        return 1;
    return GoThread(0, 0);
}

int CEncDec::Stop(int, int, int, int waitMs)
{
    if (!CThreadBase::IsRunning(0))
        return 1;
    return StopThread(0, waitMs, 0);
}

unsigned CEncDec::ThreadCore(int index)
{
    switch (index) {
    case 0: return BbInOutMain();
    case 1: return BbInOutRx();
    case 2: return BbInOutTx();
    default: return 0;
    }
}

unsigned CEncDec::BbInOutMain()
{
    LogPrintf(m_Log, m_LogLevel > 4, "%s Start", kMain);
    int result = 0;
    cmn::timecode none(-1, cmn::timecode_format_of_rate(30, false));
    uint32_t r = m_UtilEnc->SetFrame(0, 0, 0, &none, 0xFFFFFFFF, 0xFFFFFFFF);
    if (r == 0)
        r = m_UtilDec->StartDecode(nullptr, 0, nullptr, 0xFFFFFFFF, 0xFFFFFFFF);
    result = static_cast<int>(r);
    if (result == 0) {
        for (int t = 1; t <= 2 && result == 0; ++t)
            result = StartThread(t, 1);
        for (int t = 1; t <= 2 && result == 0; ++t)
            result = GoThread(t, 0);
    }
    if (result == 0) {
        uint32_t w = 0;
        WaitEvent(0, w, -1);
        if (w < kSoftStop) {
            LogPrintf(m_Log, 1, "%s Wait Err. %08x", kMain, w);
            result = 8;
        }
    }
    // The threads use the buffers and the files: released only once both
    // have ended (else the destructor does it after joining them).
    bool joined = true;
    for (int t = 1; t <= 2; ++t)
        if (CThreadBase::IsRunning(t) && StopThread(t, 1000, 0) == -1 && StopThread(t, 1000, 1) == -1)
            joined = false;
    if (joined)
        ReleaseBuffers();
    if (m_DoneCallback)
        m_DoneCallback(m_DoneArgument);
    LogPrintf(m_Log, m_LogLevel > 0, "Target=%d Enc(%d)=%d Dec(%d)=%d Err=%08x", static_cast<int>(m_TargetFrames),
              m_EncPort, static_cast<int>(m_RxCount.load()), m_DecPort, static_cast<int>(m_TxCount.load()),
              static_cast<unsigned>(result));
    m_Ended = true;
    return static_cast<unsigned>(result);
}

int CEncDec::ReceiveEs(Entry& entry, uint32_t* pending)
{
    uint8_t* audio = entry.data + PictureArea();
    uint8_t* meta = audio + 0x2000;
    if (m_MetaMode == 2) {
        const uint32_t two = 2;
        std::memcpy(audio + 4, &two, 4);
    }
    // The unit must fit the picture area (the audio and metadata parts
    // follow it) before the library writes it there.
    uint32_t size = 0, end = 0, left = 0;
    uint32_t code = m_UtilEnc->GetEs(nullptr, &size, &end, &left, nullptr);
    if (code == 0 && size > PictureArea()) {
        LogPrintf(m_Log, 1, "Error, IQtx60RscSdi::GetEs(%d). Size=%08x above %08x", m_EncPort, size, PictureArea());
        return 13;
    }
    qtx60::EsUnitRecord record{};
    record.ancillary[0] = meta;
    record.ancillary[1] = audio;
    if (code == 0)
        code = m_UtilEnc->GetEs(entry.data, &size, &end, &left, &record);
    // The library counts the units behind this one; the chip's count includes it.
    *pending = code == 0 ? left + 1 : 0;
    const uint32_t kind = record.pictureKind & 0xF, structure = kind == 1 || kind == 2 ? kind : 3;
    const uint32_t type = size ? (structure << 4 | (record.codingType & 0xF)) : 0;
    const uint64_t n = m_RxCount.load();
    const bool show = m_LogLevel > 5 || (m_LogLevel > 2 && n % 128 == 0) || (m_LogLevel > 3 && *pending > 4) || end ||
                      (code != 0 && code != 0x8000003);
    LogPrintf(m_Log, show, "RxEs%d %8d Size=%08x Type=%02x End=%d Err=%08x", m_EncPort, static_cast<int>(n), size, type,
              end, code);
    if (code == 0x8000003)
        code = 0;
    entry.size = size;
    entry.end = static_cast<int32_t>(end);
    if (code != 0)
        return static_cast<int>(code);
    int result = 0;
    if (m_EsOut && size > 0) {
        int w = m_EsOut->setData(entry.data, size, 0);
        if (w != 0)
            LogPrintf(m_Log, 1, "Error, CDataOutBuffering::setData(). [err]=%08x", w);
        else if ((w = m_EsOut->fileWriteReq()) != 0) {
            LogPrintf(m_Log, 1, "Error, CDataOutBuffering::fileWriteReq(). [err]=%08x", w);
            result = w;
        }
        m_Index.AddPicture(static_cast<int>(type), static_cast<int>(size), static_cast<int>(record.info[3]),
                           static_cast<int>(record.info[2]));
    }
    if (m_AumOut && size > 0) {
        int w = m_AumOut->setData(audio, 0x20000, 0);
        if (w != 0)
            LogPrintf(m_Log, 1, "Error, CDataOutBuffering::setData(). [err]=%08x", w);
        else if ((w = m_AumOut->fileWriteReq()) != 0) {
            LogPrintf(m_Log, 1, "Error, CDataOutBuffering::fileWriteReq(). [err]=%08x", w);
            result = w;
        }
    }
    if (size > 0 && structure == 1) {
        std::memcpy(m_PairBuffer, entry.data, BufferBytes());
        m_FirstFieldSize = size;
        m_FirstFieldId = record.pictureNumber;
        return 1;
    }
    if (size > 0 && structure == 2) {
        if (record.pictureNumber != m_FirstFieldId || m_FirstFieldSize + size > PictureArea())
            return 1;
        std::memcpy(m_PairBuffer + m_FirstFieldSize, entry.data, size);
        std::memcpy(entry.data, m_PairBuffer, BufferBytes());
        entry.size = m_FirstFieldSize + size;
        m_FirstFieldSize = 0;
    }
    return result;
}

unsigned CEncDec::BbInOutRx()
{
    int result = 0, limit = 30000;
    bool stopping = false;
    for (;;) {
        uint32_t w = 0;
        const int got = WaitEvent(1, w, limit);
        LogPrintf(m_Log, m_LogLevel > 7, "%s timed_wait:%d wait=%s", kRx, got, got ? "OK" : "timeout");
        if (got && (w & kHardStop)) {
            m_UtilEnc->StopEncode(0xFFFFFFFF, 1, 0xFFFFFFFF, -1);
            PostEvent(2, kHardStop);
            break;
        }
        if (got && (w & kSoftStop) && !stopping) {
            stopping = true;
            result = static_cast<int>(
                m_UtilEnc->StopEncode(static_cast<uint32_t>(m_TargetFrames), 0, 0xFFFFFFFF, -1));
            PostEvent(2, kSoftStop);
            limit = 5000;
            if (result != 0)
                break;
        }
        if (got && (w & kEsReady)) {
            LockData();
            const bool have = !m_FreePool.empty();
            Entry entry;
            if (have) {
                entry = m_FreePool.front();
                m_FreePool.pop_front();
            }
            UnlockData();
            if (!have)
                continue;
            uint32_t pending = 0;
            const int r = ReceiveEs(entry, &pending);
            // Counted before the sender can see it, so the count never lags what was sent on.
            if (r == 0 || r == 1)
                ++m_RxCount;
            LockData();
            const bool keep = entry.end || (r == 0 && (pending < 2 || !m_FreePool.empty()));
            if (keep)
                m_FilledQueue.push_back(entry);
            else
                m_FreePool.push_front(entry);
            UnlockData();
            if (r == 0 || r == 1) {
                if (!stopping)
                    PostEvent(2, kEsReady);
                if (entry.end || (m_TargetFrames > 0 && m_RxCount.load() >= uint64_t(m_TargetFrames)))
                    break;
                if (pending >= 2)
                    PostEvent(1, kEsReady);
            }
            continue;
        }
        if (got && (w & kSoftStop))
            continue;
        LogPrintf(m_Log, 1, "%s Wait Err. %08x", kRx, w);
        result = 8;
        break;
    }
    // Stopped by its target the chip would run on: it is released here.
    if (m_TargetFrames > 0 && m_RxCount.load() >= uint64_t(m_TargetFrames))
        m_UtilEnc->StopEncode(0, 0, 0xFFFFFFFF, -2);
    if (m_EsOut) {
        m_EsOut->WaitForWrComp(1, 30000);
        m_Index.CloseGop();
        m_Index.Write(nullptr);
    }
    if (m_AumOut)
        m_AumOut->WaitForWrComp(1, 30000);
    LogPrintf(m_Log, m_LogLevel > 0, "Rx(%d)=%d Done (%d)", m_EncPort, static_cast<int>(m_RxCount.load()), result);
    return static_cast<unsigned>(result);
}

int CEncDec::SendEs(Entry& entry, int stored)
{
    uint8_t* audio = entry.data + PictureArea();
    uint8_t* meta = audio + 0x2000;
    if (m_AudioCycle) {
        const uint32_t mask = kCycleMasks[(m_TxCount.load() >> 4) & 7];
        std::memcpy(meta + 4, &mask, 4);
    }
    const uint32_t code = m_UtilDec->SetEs(entry.data, entry.size, 0, 1, 0, audio, meta);
    const uint64_t n = m_TxCount.load();
    const bool show = m_LogLevel > 5 || code != 0 || (m_LogLevel >= 3 && n % 128 == 0);
    LogPrintf(m_Log, show, "TxEs%d %08x(%2d) %8d/%8d Err=%08x", m_DecPort, entry.size, stored, static_cast<int>(n),
              static_cast<int>(m_TargetFrames), code);
    return static_cast<int>(code);
}

unsigned CEncDec::BbInOutTx()
{
    int result = 0, stored = 0;
    for (;;) {
        uint32_t w = 0;
        const int got = WaitEvent(2, w, -1);
        if (got && (w & (kSoftStop | kHardStop)))
            break;
        if (got && (w & kDecoderCount)) {
            LockData();
            stored = m_DecStored;
            UnlockData();
        }
        if (got && (w & kEsReady)) {
            LockData();
            // The decoder gets nothing until six pictures are queued.
            const bool ready = !m_FilledQueue.empty() && (m_TxCount.load() > 0 || m_FilledQueue.size() >= 6);
            Entry entry;
            if (ready) {
                entry = m_FilledQueue.front();
                m_FilledQueue.pop_front();
            }
            UnlockData();
            if (!ready)
                continue;
            if (stored > 14 || entry.end) {
                LogPrintf(m_Log, m_LogLevel > 0, "Skip SetEs(%d) Store=%d Tx=%d", m_DecPort, stored,
                          static_cast<int>(m_TxCount.load()));
                LockData();
                m_FreePool.push_back(entry);
                UnlockData();
                if (entry.end)
                    break;
                continue;
            }
            const int r = SendEs(entry, stored);
            LockData();
            if (r != 0)
                m_FilledQueue.push_front(entry);
            else
                m_FreePool.push_back(entry);
            const size_t waiting = m_FilledQueue.size();
            UnlockData();
            if (r == 0) {
                ++m_TxCount;
                ++stored;
                if (m_TargetFrames > 0 && m_TxCount.load() >= uint64_t(m_TargetFrames))
                    break;
                // The entry just sent counts among those that waited.
                if (waiting + 1 > 1)
                    PostEvent(2, kEsReady);
            }
            continue;
        }
        if (got && (w & kDecoderCount))
            continue;
        LogPrintf(m_Log, 1, "%s Wait Err. %08x", kTx, w);
        result = 8;
        break;
    }
    m_UtilDec->StopDecode(0xFFFFFFFF, -1);
    PostEvent(0, kSoftStop);
    LogPrintf(m_Log, m_LogLevel > 0, "Tx(%d)=%d Done (%d)", m_DecPort, static_cast<int>(m_TxCount.load()), result);
    return static_cast<unsigned>(result);
}
