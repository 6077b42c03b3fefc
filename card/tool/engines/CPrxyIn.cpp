#include "CPrxyIn.h"

#include "CallbackRegistry.h"

#include <Timecode.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const kMain = "int __thiscall CPrxyIn::PrxyInMain(void)";
const char* const kRsz = "int __thiscall CPrxyIn::PrxyInRsz(void)";
const char* const kCnv = "int __thiscall CPrxyIn::PrxyInCnv(void)";
const char* const kEnc = "int __thiscall CPrxyIn::PrxyInEnc(void)";
constexpr size_t kMaxFrames = 15;

void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

// A resized picture arrived.
void OnResized(uint32_t id)
{
    CallbackRegistry::Post(id, 1, CThreadBase::kWork);
}

// The encoder has a proxy unit.
void OnProxyEsReady(void* context)
{
    const auto* words = static_cast<const uint32_t*>(context);
    if (words)
        CallbackRegistry::Post(words[0], 3, CThreadBase::kWork);
}

} // namespace

CPrxyIn::CPrxyIn(boost::shared_ptr<cardlib::IQtx60RscSdi> sdi, boost::shared_ptr<cardlib::IQtx60RscData> data,
                 boost::shared_ptr<cardlib::IQtx60RscCodec> codec, CLogMng* log)
    : m_RscSdi(std::move(sdi)), m_RscData(std::move(data)), m_RscCodec(std::move(codec)),
      m_Flow(CreateQtx60Flow()), m_Log(log)
{
    m_CallbackContext[0] = CallbackRegistry::Add(this);
}

CPrxyIn::~CPrxyIn()
{
    // The threads use the queues and the writer: joined before they go.
    StopAllThreads();
    CallbackRegistry::Remove(m_CallbackContext[0]);
    ReleaseAll();
}

int CPrxyIn::SetBbParam(int width, int height, int depthCode, int ddrFormat, int pixelFormat, int resizeWord)
{
    m_Width = width;
    m_Height = height;
    m_DepthCode = depthCode;
    m_DdrFormat = ddrFormat;
    m_PixelFormat = pixelFormat;
    m_RszMode = static_cast<uint32_t>(resizeWord);
    return 0;
}

size_t CPrxyIn::PoolSize()
{
    LockData();
    const size_t n = m_FreeFrames.size() + m_FilledFrames.size();
    UnlockData();
    return n;
}

void CPrxyIn::ReleaseAll()
{
    LockData();
    for (auto* queue : {&m_FreeFrames, &m_FilledFrames}) {
        for (Entry& e : *queue)
            std::free(e.buffer);
        queue->clear();
    }
    UnlockData();
    if (m_Flow)
        m_Flow->Clear();
    delete m_EsWriter;
    m_EsWriter = nullptr;
    FreeFrameBuffer(m_EsWork);
    m_EsWork = nullptr;
}

int CPrxyIn::Init(const char* esFile, int videoFormat, int, int captureType, int captureOption, int preset,
                  int64_t target, uint32_t bufferingSize, void (*done)(void*), void* doneContext, int waitReady)
{
    if (!m_RscSdi || !m_RscData || !m_RscCodec || CThreadBase::IsRunning(0)) {
        Say("CPrxyIn::Init threadBase already active\n");
        return 1;
    }
    ReleaseAll();
    m_TargetFrames = target;
    m_VideoFormat = static_cast<uint32_t>(videoFormat);
    m_CaptureType = static_cast<uint32_t>(captureType);
    m_CaptureOption = static_cast<uint32_t>(captureOption);
    m_Preset = preset;
    m_DoneCallback = done;
    m_DoneContext = doneContext;
    m_Ended = false;
    if (bufferingSize == 0)
        return 2;
    uint32_t r = m_RscSdi->ConfigVideoFormat(static_cast<int>(m_VideoFormat & 0xFF),
                                             static_cast<int>((m_VideoFormat >> 8) & 0xFF), 1, nullptr);
    if (r != 0)
        return static_cast<int>(r);
    cardlib::ConfigRxData(*m_RscSdi, static_cast<int>(m_RszMode & 1), static_cast<int>((m_RszMode >> 4) & 3),
                          static_cast<int>((m_RszMode >> 8) & 0x111), -1);
    uint32_t word = 0;
    m_RscSdi->GetResizeSize(&word, &m_RszWidth, &m_RszHeight);
    m_RszFrameSize = m_RszWidth * m_RszHeight * ((word & 0x1000) ? 4 : 2);
    cardlib::ResourceRecord record{};
    reinterpret_cast<uint8_t*>(&record)[8] = 16;
    if ((r = m_RscCodec->Config(&record)) != 0)
        return static_cast<int>(r);
    uint8_t options[20] = {};
    if (m_Preset != 0) {
        const uint32_t flags = 0x40;
        std::memcpy(options + 4, &flags, 4);
        options[18] = static_cast<uint8_t>(m_Preset);
        options[19] = 1;
    }
    if ((r = m_RscCodec->InitialiseEncoder(&OnProxyEsReady, m_CallbackContext, m_Preset ? options : nullptr,
                                           nullptr)) != 0)
        return static_cast<int>(r);
    if ((r = m_RscData->ConfigBasebandFormat(static_cast<int>(m_RszWidth), static_cast<int>(m_RszHeight), 0,
                                             m_DdrFormat, m_PixelFormat | 0x80)) != 0 ||
        (r = m_Flow->PushSrcBack(m_RscCodec)) != 0 || (r = m_Flow->PushSrcBack(m_RscData)) != 0 ||
        (r = m_Flow->Apply(-1, -1)) != 0)
        return static_cast<int>(r);
    const uint32_t bytes = (m_RszFrameSize + 1023) & ~1023u;
    uint64_t total = 0;
    do {
        void* p = nullptr;
        if (bytes == 0 || ::posix_memalign(&p, 1024, bytes) != 0) {
            Say("Failed to AllocMem %08x x %d = %08x < %08x\n", m_RszFrameSize, static_cast<int>(m_FreeFrames.size()),
                static_cast<unsigned>(total), bufferingSize);
            break;
        }
        LockData();
        m_FreeFrames.push_back(Entry{static_cast<uint8_t*>(p), 0});
        UnlockData();
        total += m_RszFrameSize;
    } while (total < bufferingSize && m_FreeFrames.size() < kMaxFrames);
    m_EsWorkSize = 0x10000;
    int c = CreateOutBuffering(&m_EsWriter, &m_EsWork, m_EsWorkSize, 0x800000, m_LogLevel, esFile);
    if (c != 0)
        return c;
    for (auto* resource : {static_cast<cardlib::IQtx60RscBase*>(m_RscSdi.get()),
                           static_cast<cardlib::IQtx60RscBase*>(m_RscData.get()),
                           static_cast<cardlib::IQtx60RscBase*>(m_RscCodec.get())}) {
        if ((r = resource->GetResourceInfo(&record)) != 0)
            return static_cast<int>(r);
        (resource == m_RscSdi.get() ? m_SdiPortMask : resource == m_RscData.get() ? m_DataPortMask : m_CodecPortMask) =
            record.portNumber;
    }
    c = StartThread(0, waitReady);
    m_RszCount = m_CnvCount = m_EsCount = 0;
    return c;
}

int CPrxyIn::Start(int, int, int, int)
{
    if (!CThreadBase::IsRunning(0))
        return 1;
    return GoThread(0, 0);
}

int CPrxyIn::Stop(int, int, int, int waitMs)
{
    if (!CThreadBase::IsRunning(0))
        return 1;
    return StopThread(0, waitMs, 0);
}

unsigned CPrxyIn::ThreadCore(int index)
{
    switch (index) {
    case 0: return PrxyInMain();
    case 1: return PrxyInRsz();
    case 2: return PrxyInCnv();
    case 3: return PrxyInEnc();
    default: return 0;
    }
}

int CPrxyIn::StartProxy()
{
    if (!m_RscSdi || !m_RscCodec)
        return -1;
    uint32_t r = cardlib::StartCapture(*m_RscSdi, &OnResized, m_CallbackContext[0], &m_CaptureId,
                                       static_cast<int>(m_CaptureType), static_cast<int>(m_CaptureOption), -1, -1);
    if (r != 0)
        return static_cast<int>(r);
    cmn::timecode none(-1, cmn::timecode_format_of_rate(30, false));
    if ((r = m_RscCodec->SetFrame(0, 0, 0, &none, 0xFFFFFFFF, 0xFFFFFFFF)) != 0)
        return static_cast<int>(r);
    cardlib::ConfigTransfer(*m_RscData, nullptr, 3, nullptr, nullptr, 0, nullptr);
    return static_cast<int>(cardlib::StartTransfer(*m_RscData, &OnTxDone, m_CallbackContext[0], 1, 0xFFFFFFFF,
                                                   0xFFFFFFFF));
}

unsigned CPrxyIn::PrxyInMain()
{
    if (m_LogLevel > 4)
        Say("%s Start\n", kMain);
    int result = StartProxy();
    for (int t = 1; t <= 3 && result == 0; ++t)
        result = StartThread(t, 1);
    for (int t = 1; t <= 3 && result == 0; ++t)
        result = GoThread(t, 0);
    if (result == 0) {
        uint32_t w = 0;
        WaitEvent(0, w, -1);
        if (!(w & (kSoftStop | kHardStop))) {
            Say("%s Wait Err. %08x\n", kMain, w);
            result = 8;
        }
    }
    // The threads use the queues and the writer: released only once all
    // three have ended (else the destructor does it after joining them).
    bool joined = true;
    for (int t = 1; t <= 3; ++t)
        if (CThreadBase::IsRunning(t) && StopThread(t, 1000, 0) == -1 && StopThread(t, 1000, 1) == -1)
            joined = false;
    cardlib::StopTransfer(*m_RscData, 1, 0xFFFFFFFF, 0xFFFFFFFF);
    if (m_CaptureId >= 0) {
        cardlib::StopCapture(*m_RscSdi, m_CaptureId, -1, -1);
        m_CaptureId = -1;
    }
    if (joined)
        ReleaseAll();
    if (m_DoneCallback)
        m_DoneCallback(m_DoneContext);
    if (m_LogLevel > 0)
        Say("Target=%d Rsz(%02x)=%llu Cnv=%llu Es(%02x)=%llu Err=%08x\n", static_cast<int>(m_TargetFrames),
            m_SdiPortMask, static_cast<unsigned long long>(m_RszCount.load()),
            static_cast<unsigned long long>(m_CnvCount.load()), m_CodecPortMask,
            static_cast<unsigned long long>(m_EsCount.load()), static_cast<unsigned>(result));
    m_Ended = true;
    return static_cast<unsigned>(result);
}

unsigned CPrxyIn::PrxyInRsz()
{
    int result = 0;
    for (;;) {
        uint32_t w = 0;
        const int got = WaitEvent(1, w, 30000);
        if (m_LogLevel > 7)
            Say("%s timed_wait:%d wait=%s\n", kRsz, got, got ? "OK" : "timeout");
        if (got && (w & (kSoftStop | kHardStop)))
            break;
        if (!got || !(w & kWork)) {
            Say("%s Wait Err. %08x\n", kRsz, w);
            result = 8;
            break;
        }
        LockData();
        const bool have = !m_FreeFrames.empty();
        Entry entry;
        if (have) {
            entry = m_FreeFrames.front();
            m_FreeFrames.pop_front();
        }
        UnlockData();
        if (!have)
            continue;
        qtx60::RxDataRecord record{};
        record.wantResized = 1;
        record.resized = entry.buffer;
        uint32_t end = 0, pending = 0;
        uint32_t r = m_RscSdi->GetRxData(m_CaptureId, &record, &end, &pending);
        if (r == 0x8000003)
            r = 0;
        entry.end = end;
        const uint64_t n = m_RszCount.load();
        if (m_LogLevel > 5 || (m_LogLevel > 2 && n % 128 == 0) || r != 0)
            Say("RxRsz%d %7ld/ %8ld Rest=%d St=%06x Err=%08x\n", m_SdiPortMask, static_cast<long>(n),
                static_cast<long>(m_TargetFrames), pending, record.sizes[0] & 0xFFFFFF, r);
        // Counted before the converter can see it, so the count never lags what was sent on.
        if (r == 0 && !end)
            ++m_RszCount;
        LockData();
        // A picture with no free buffer left and more waiting is dropped (but counted).
        if (r != 0 || (pending >= 2 && m_FreeFrames.empty()))
            m_FreeFrames.push_front(entry);
        else
            m_FilledFrames.push_back(entry);
        UnlockData();
        if (r != 0)
            continue;
        PostEvent(2, kWork);
        if (end)
            break;
        if (m_TargetFrames > 0 && m_RszCount.load() >= uint64_t(m_TargetFrames))
            break;
        if (pending >= 2)
            PostEvent(1, kWork);
    }
    if (m_CaptureId >= 0)
        cardlib::StopCapture(*m_RscSdi, m_CaptureId, -1, -1);
    if (m_TargetFrames <= 0)
        m_RscCodec->StopEncode(static_cast<uint32_t>(m_RszCount.load()), 0, 0xFFFFFFFF, -1);
    if (m_LogLevel > 0)
        Say("RxRsz(%02x)=%ld Done (%d) \n", m_SdiPortMask, static_cast<long>(m_RszCount.load()), result);
    return static_cast<unsigned>(result);
}

unsigned CPrxyIn::PrxyInCnv()
{
    if (m_LogLevel > 4)
        Say("%s Start\n", kCnv);
    int result = 0;
    for (;;) {
        uint32_t w = 0;
        WaitEvent(2, w, -1);
        if (w & (kSoftStop | kHardStop))
            break;
        if (!(w & kWork)) {
            Say("%s Wait Err. %08x\n", kCnv, w);
            result = 8;
            break;
        }
        LockData();
        const size_t n = m_FilledFrames.size();
        // Four pictures are gathered before the first goes to the encoder.
        const bool take = n > 0 && (m_CnvCount.load() > 0 || n >= 4);
        Entry entry;
        if (take) {
            entry = m_FilledFrames.front();
            m_FilledFrames.pop_front();
        }
        UnlockData();
        if (!take)
            continue;
        if (entry.end) {
            LockData();
            m_FreeFrames.push_back(entry);
            UnlockData();
            break;
        }
        uint32_t wanted = 0;
        const uint32_t r = cardlib::ConfigTransfer(*m_RscData, entry.buffer, (m_RszFrameSize + 1023) & ~1023u,
                                                   nullptr, nullptr, 0, &wanted);
        const uint64_t sent = m_CnvCount.load();
        if (m_LogLevel > 5 || (m_LogLevel > 2 && sent % 128 == 0) || r != 0)
            Say("TxRsz%d %7d/ %8d Rest=%d Err=%08x\n", m_DataPortMask, static_cast<int>(sent),
                static_cast<int>(m_TargetFrames), wanted, r);
        if (r != 0)
            Say("Error, IVmx214Util::SetFrame(). [err]=0x%08x\n", r);
        LockData();
        if (r != 0)
            m_FilledFrames.push_front(entry);
        else
            m_FreeFrames.push_back(entry);
        UnlockData();
        if (r == 0) {
            ++m_CnvCount;
            if (m_TargetFrames > 0 && m_CnvCount.load() >= uint64_t(m_TargetFrames))
                break;
        }
        if (n >= 2)
            PostEvent(2, kWork);
    }
    if (m_LogLevel > 0)
        Say("CxRsz(--)=%ld Done (%d) \n", static_cast<long>(m_CnvCount.load()), result);
    return static_cast<unsigned>(result);
}

int CPrxyIn::FetchProxyEs(uint32_t* pending)
{
    *pending = 0;
    uint32_t size = 0, end = 0, left = 0;
    uint32_t code = m_RscCodec->GetEs(nullptr, &size, &end, &left, nullptr);
    if (code != 0)
        return code == 0x10000003 ? 0 : static_cast<int>(code);
    uint8_t* slot = nullptr;
    uint32_t slotSize = 0;
    int full = 0;
    if (m_EsWriter && size > 0) {
        // A full writer leaves the unit in the encoder; a unit above a slot
        // goes through the staging buffer.
        if (size > m_EsWriter->SlotSize()) {
            if (uint64_t(m_EsWriter->GetFreeSlotCount()) * m_EsWriter->SlotSize() < size)
                return 0;
        } else {
            const int b = BeginOutSlot(m_EsWriter, size, &slot, &slotSize, &full);
            if (b == 4)
                return 0;
            if (b != 0)
                slot = nullptr;
        }
    }
    // A unit that fits no slot is staged whole: the staging buffer grows to
    // it, up to the writer's area, and nothing is fetched past its size.
    if (!slot && size > m_EsWorkSize) {
        uint8_t* grown = nullptr;
        if (size <= 0x800000 && CreateOutBuffering(nullptr, &grown, size, 0, 0, nullptr) == 0) {
            FreeFrameBuffer(m_EsWork);
            m_EsWork = grown;
            m_EsWorkSize = size;
        } else {
            Say("Error, IVmx214Util::GetEs(). [err]=0x%08x\n", 13u);
            return 13;
        }
    }
    code = m_RscCodec->GetEs(slot ? slot : m_EsWork, &size, &end, &left, nullptr);
    // The library counts the units behind this one; the chip's count includes it.
    *pending = code == 0 ? left + 1 : 0;
    const uint64_t n = m_EsCount.load();
    if (m_LogLevel > 5 || (m_LogLevel > 2 && n % 128 == 0) || code != 0)
        Say("RxPrx%d %7d/ %8d Rest=%d Size=%08x End=%d Err=%08x\n", m_CodecPortMask, static_cast<int>(n),
            static_cast<int>(m_TargetFrames), *pending, size, end, code);
    if (code != 0) {
        if (slot)
            m_EsWriter->setDataCancel();
        if (code == 0x10000003) {
            Say("Warning, IVmx214Util::GetEs(). No Result [code]=%08x\n", code);
            return 0;
        }
        Say("Error, IVmx214Util::GetEs(). [err]=0x%08x\n", code);
        return static_cast<int>(code);
    }
    if (size > 0) {
        if (m_EsWriter) {
            const int f = FinishOutSlot(m_EsWriter, size, slot, m_EsWork, 1);
            if (f != 0)
                return f;
        }
        ++m_EsCount;
    }
    return end ? -2 : 0;
}

unsigned CPrxyIn::PrxyInEnc()
{
    if (m_LogLevel > 4)
        Say("%s Start\n", kEnc);
    int result = 0;
    if (m_TargetFrames > 0)
        result = static_cast<int>(
            m_RscCodec->StopEncode(static_cast<uint32_t>(m_TargetFrames), 0, 0xFFFFFFFF, -1));
    while (result == 0) {
        uint32_t w = 0;
        WaitEvent(3, w, -1);
        if (w & kHardStop) {
            m_RscCodec->StopEncode(0xFFFFFFFF, 1, 0xFFFFFFFF, -1);
            break;
        }
        if (w & kWork) {
            uint32_t pending = 0;
            const int f = FetchProxyEs(&pending);
            if (f == -2)
                break;
            if (f != 0) {
                result = f;
                break;
            }
            if (pending >= 2)
                PostEvent(3, kWork);
            continue;
        }
        if (w & kSoftStop)
            continue;
        Say("%s Wait Err. %08x\n", kEnc, w);
        result = 8;
    }
    if (m_EsWriter)
        m_EsWriter->WaitForWrComp(1, 30000);
    PostEvent(0, kSoftStop);
    if (m_LogLevel > 0)
        Say("RxPrx(%02x)=%ld Done (%d) \n", m_CodecPortMask, static_cast<long>(m_EsCount.load()), result);
    return static_cast<unsigned>(result);
}
