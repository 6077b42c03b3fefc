#include "CDecProc.h"

#include "CBbOut.h"
#include "CallbackRegistry.h"
#include "shell/ValueParsers.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const kEsMain = "int __thiscall CDecProc::EsProcMain(void)";
const char* const kBbMain = "int __thiscall CDecProc::BbProcMain(void)";
constexpr uint32_t kPieceBytes = 0x80000;     // pieces of a stream without an index
constexpr uint32_t kEsSlotBytes = 0x400000;   // and the largest piece
constexpr uint32_t kLargestPicture = 0x4000000; // a picture the index sizes, sent whole

// Event bits of the feeding thread (1) and the receiving thread (0).
constexpr uint32_t kDecReady = 2, kPause = 0x10, kResume = 0x100;
constexpr uint32_t kFrameBack = 2, kSlotWritten = 4;

uint8_t* Aligned(uint32_t bytes)
{
    void* p = nullptr;
    if (::posix_memalign(&p, 1024, bytes) != 0)
        return nullptr;
    std::memset(p, 0, bytes);
    return static_cast<uint8_t*>(p);
}

// The decoder can take pieces: the count it reports is in word 6.
void OnDecoderReady(void* context)
{
    const auto* words = static_cast<const uint32_t*>(context);
    if (words)
        CallbackRegistry::Post(words[0], 1, kDecReady);
}

// A decoded frame came back.
void OnDecodedFrame(uint32_t id)
{
    CallbackRegistry::Post(id, 0, kFrameBack);
}

// A slot of the baseband recording was written.
int OnSlotWritten(void* context)
{
    if (!context)
        return -1;
    CallbackRegistry::Post(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(context)), 0, kSlotWritten);
    return 0;
}

// The channel-mask word of a picture's metadata part: a different channel
// pair every 16 pictures, all channels off for the first 16 of every 128.
constexpr uint32_t kCycleMasks[8] = {0x80000000, 0x80000003, 0x8000000C, 0x80000030,
                                     0x800000C0, 0x80000300, 0x80000C00, 0x8000F000};

} // namespace

CDecProc::CDecProc(boost::shared_ptr<cardlib::IQtx60RscCodec> decoder, boost::shared_ptr<cardlib::IQtx60RscSdi> output,
                   boost::shared_ptr<cardlib::IQtx60System> system, CLogMng* log)
    : CRsIn(decoder, log), m_UtilDec(std::move(decoder)), m_UtilOut(std::move(output)), m_UtilSys(std::move(system)),
      m_DecFlow(CreateQtx60Flow())
{
    m_DecContext[0] = m_CallbackContext;
}

CDecProc::~CDecProc()
{
    StopAllThreads();
    CallbackRegistry::Remove(m_CallbackContext);
    ReleaseBuffers();
}

int CDecProc::ChipPort() const
{
    return LowestSetBit(m_ChipPort);
}

void CDecProc::SetLogLevel(int level)
{
    CRsIn::SetLogLevel(level);
    m_Index.m_LogLevel = level;
}

void CDecProc::ReleaseBuffers()
{
    std::free(m_EsCopyBuffer);
    m_EsCopyBuffer = nullptr;
    m_EsCopySize = 0;
    delete m_EsIn;
    m_EsIn = nullptr;
    std::free(m_AumBuffer);
    m_AumBuffer = nullptr;
    delete m_AumIn;
    m_AumIn = nullptr;
    CRsIn::ReleaseBuffers();
    m_Index.Reset();
    m_HasIndex = false;
}

int CDecProc::Init(const char* esPath, const char* bbPath, int formatWord, uint64_t target, int codecWord,
                   int bufferingMode, uint32_t bbAreaSize, uint32_t esAreaSize, int, int, int waitReady)
{
    if (CThreadBase::IsRunning(0) || CThreadBase::IsRunning(1))
        return 1;
    ReleaseBuffers();
    m_FilterMode = (codecWord >> 16) & 0xF;
    m_AudioFlag = (formatWord >> 20) & 1;
    m_DecVideoFormat = formatWord & 0xFFFF;
    m_CodecType = codecWord & 0xFFFF;
    m_AumSlot = 0x20000;
    m_AumPending = 0;
    m_StopMode = 0;
    m_StopWait = -1;
    m_Ended = false;
    m_ReceiveSide = false;
    int initResult = 0;
    if (bbPath || (formatWord & 0x10000)) {
        initResult = CRsIn::Init(bbPath, formatWord, 1, 2, -1, 0, target, bufferingMode % 10, bbAreaSize, nullptr,
                                 nullptr, 1, nullptr);
        if (initResult != 0) {
            ReleaseBuffers();
            initResult |= 0x10000;
        } else {
            m_ReceiveSide = true;
        }
    } else {
        m_TargetFrames = target;
    }
    m_Loop = 0;
    int mode = bufferingMode;
    if (mode == 4 || mode == 5) {
        m_Loop = 1;
        mode -= 3;
    }
    m_DecBufferingMode = mode;
    auto fail = [&](int code) {
        ReleaseBuffers();
        return code;
    };
    if (esPath) {
        uint64_t size = 0;
        int r = CreateInBuffering(&m_EsIn, esAreaSize, kEsSlotBytes, esPath, m_Loop, mode == 3, &size, m_LogLevel);
        if (r != 0)
            return fail(r | 0x20000);
        m_EsCopyBuffer = Aligned(kEsSlotBytes);
        m_EsCopySize = kEsSlotBytes;
        if (!m_EsCopyBuffer)
            return fail(0x20003);
        const uint8_t* head = nullptr;
        uint32_t available = 0;
        if (m_EsIn->getDataStart(4, &head, &available) != 0)
            return fail(0x20004);
        if (m_CodecType != 0 && m_CodecType != 1) {
            static const uint8_t kSequenceHeader[4] = {0x00, 0x00, 0x01, 0xB3};
            m_CodecType = std::memcmp(head, kSequenceHeader, 4) == 0 ? 1 : 0;
        }
        m_EsIn->getDataCancel();
        m_Index.Reset();
        if (mode != 3 && m_Index.Read(esPath, nullptr) > 0) {
            m_HasIndex = true;
            m_Index.m_LogLevel = m_LogLevel;
            m_Index.m_Loop = m_Loop;
        }
        const std::string aum = std::string(esPath) + ".aum";
        if (CreateInBuffering(&m_AumIn, bbAreaSize / 32, m_AumSlot, aum.c_str(), m_Loop, mode == 3, &size, 0) == 0) {
            m_AumIn->m_LogLevel = m_LogLevel;
            m_AumBuffer = Aligned(0x40000);
            if (!m_AumBuffer)
                return fail(0x30003);
        }
    } else if (initResult != 0) {
        return initResult;
    }
    if (StartThread(1, waitReady) != 0) {
        const int r = GetThreadResult(1, 1);
        ReleaseBuffers();
        return r != 0 ? r : 0xfff;
    }
    return 0;
}

int CDecProc::Start(int, int, int, int)
{
    if (!CThreadBase::IsRunning(1))
        return 1;
    return GoThread(1, 0);
}

int CDecProc::StopAt(int, int, int, int stopMode, int waitMs)
{
    if (!CThreadBase::IsRunning(1))
        return 1;
    m_StopMode = stopMode;
    m_StopWait = waitMs;
    if (CThreadBase::IsRunning(0))
        PostEvent(0, 0x10);
    return StopThread(1, waitMs, 0);
}

int CDecProc::ThreadInit(int index)
{
    return index == 1 ? SetUpDecoder() : 0;
}

unsigned CDecProc::ThreadCore(int index)
{
    if (index == 0)
        return BbProcMain();
    if (index == 1)
        return EsProcMain();
    return 0;
}

bool CDecProc::GrowCopyBuffer(uint32_t bytes)
{
    if (m_EsCopySize >= bytes)
        return true;
    uint8_t* grown = Aligned(bytes);
    if (!grown)
        return false;
    std::free(m_EsCopyBuffer);
    m_EsCopyBuffer = grown;
    m_EsCopySize = bytes;
    return true;
}

int CDecProc::SetUpDecoder()
{
    if (!m_UtilDec)
        return -1;
    m_Captured = 0;
    m_EsCopied = 0;
    m_PicturesSent = 0;
    m_BytesSent = 0;
    m_EsSize = kPieceBytes;
    auto failed = [&](const char* what, uint32_t code) {
        LogPrintf(m_Log, 1, "Err:%s[%08x]", what, code);
        return static_cast<int>(code);
    };
    cardlib::ResourceRecord record{};
    reinterpret_cast<uint8_t*>(&record)[8] = 0x20;
    uint32_t r = m_UtilDec->Config(&record);
    if (r != 0)
        return failed("m_UtilDec->Config", r);
    r = m_UtilDec->InitialiseDecoder(&OnDecoderReady, m_DecContext,
                                     static_cast<uint32_t>(m_FilterMode * 256 + m_CodecType));
    if (r != 0)
        return failed("m_UtilDec->InitialiseDecoder", r);
    if ((r = m_UtilDec->ConfigBasebandFormat(m_Width, m_Height, m_DepthCode, m_DdrFormat, m_PixelFormat)) != 0)
        return failed("m_UtilDec->ConfigBasebandFormat", r);
    if ((r = m_UtilDec->GetResourceInfo(&record)) != 0)
        return failed("m_UtilDec->GetResourceInfo", r);
    m_ChipPort = record.portNumber;
    if (m_UtilOut) {
        const int kind = (m_DecVideoFormat & 0x1000) ? 4 : 2;
        if ((r = m_UtilOut->ConfigVideoFormat(m_DecVideoFormat & 0xFF, (m_DecVideoFormat >> 8) & 0xFF, kind,
                                              nullptr)) != 0)
            return failed("m_UtilOut->ConfigVideoFormat", r);
        const int audioMeta = m_AudioGroups | m_MetaMode << 8;
        if ((r = m_UtilOut->ConfigTxMetaAudioMode(3, 0, m_AudioFlag * 65536 + audioMeta)) != 0)
            return failed("m_UtilOut->ConfigTxMetaAudioMode", r);
        if ((r = m_DecFlow->PushSrcBack(m_UtilOut)) != 0)
            return failed("m_DecFlow->PushSrcBack(m_UtilOut)", r);
        if ((r = m_DecFlow->PushSrcBack(m_UtilDec)) != 0)
            return failed("m_DecFlow->PushSrcBack(m_UtilDec)", r);
        if ((r = m_DecFlow->Apply(-1, -1)) != 0)
            return failed("m_DecFlow->Apply()", r);
    }
    r = m_UtilDec->StartDecode(CThreadBase::IsRunning(0) ? &OnDecodedFrame : nullptr, m_CallbackContext,
                               &m_CaptureId, 0xFFFFFFFF, 0xFFFFFFFF);
    if (r != 0)
        failed("m_UtilDec->StartDecode", r);
    if (m_HasIndex)
        m_EsSize = 0;
    if ((r = m_UtilDec->SetEs(nullptr, 3, 0, 0, 0, nullptr, nullptr)) != 0)
        return failed("m_UtilDec->SetEs", r);
    return 0;
}

int CDecProc::SendPicture(int& end, int& areaEmpty, int& aumShort)
{
    end = areaEmpty = aumShort = 0;
    const bool repeat = m_DecBufferingMode == 3;
    const uint8_t* piece = nullptr;
    bool claimed = false;
    if (!m_EsCopied) {
        const uint32_t stored = m_EsIn->GetStoredSize();
        if (m_HasIndex && m_EsSize == 0) {
            int gop = -1, pic = -1;
            if (m_Index.CheckPosition(&gop, &pic) == 0) {
                const IndexPicture& p = m_Index.Gops()[size_t(gop)].pictures[size_t(pic)];
                m_EsSize = p.size;
                if (p.structure != 3 && m_Index.NextPicture() == 0 && m_Index.CheckPosition(&gop, &pic) == 0)
                    m_EsSize += m_Index.Gops()[size_t(gop)].pictures[size_t(pic)].size;
            }
        }
        // Short of a whole piece the reader is waited for; only the file's
        // last bytes go as a shorter piece, so no picture is ever split.
        if (!repeat && stored < m_EsSize) {
            if (!m_EsIn->IsEnd()) {
                areaEmpty = 1;
                return 0;
            }
            if (stored > 0) {
                m_EsSize = stored;
            } else {
                m_EsSize = 0;
                end = 1;
            }
        }
        // Pieces of a stream without an index are at most one slot. A
        // picture the index sizes goes whole, through a copy buffer grown to
        // it: cut into pieces, each would count as a picture and the index
        // would run ahead of the stream.
        bool whole = false;
        if (m_EsSize > kEsSlotBytes) {
            whole = m_HasIndex && m_EsSize <= kLargestPicture && GrowCopyBuffer(m_EsSize);
            if (!whole)
                m_EsSize = kEsSlotBytes;
        }
        if (m_EsSize > 0) {
            uint32_t available = 0;
            const int g = whole ? 2 : m_EsIn->getDataStart(m_EsSize, &piece, &available);
            if (g == 1) {
                LogPrintf(m_Log, 1, "Error: CDataInBuffering::getDataStart(). [err]=%08x", g);
                return 1;
            }
            if (g == 2) {
                if (m_EsIn->getData(m_EsCopyBuffer, m_EsSize, 1) != 0) {
                    LogPrintf(m_Log, 1, "Error: CDataInBuffering::getDataStart(). [err]=%08x", 1);
                    return 1;
                }
                m_EsCopied = 1;
            } else {
                claimed = true;
            }
        }
    }
    if (m_EsCopied)
        piece = m_EsCopyBuffer;
    auto release = [&]() {
        if (claimed)
            m_EsIn->getDataCancel();
    };
    uint8_t* metadata = nullptr;
    uint8_t* audio = nullptr;
    if (m_AumIn) {
        // Records run out before the pictures (an empty ".aum" among them):
        // the rest go without audio and metadata, as with no file at all.
        const bool drained = !repeat && m_AumIn->GetStoredSize() == 0 && m_AumIn->IsEnd();
        if (!m_AumPending && !end && !drained) {
            if (!repeat && m_AumIn->GetStoredSize() < m_AumSlot && !m_AumIn->IsEnd()) {
                aumShort = 1;
                release();
                return 0;
            }
            uint32_t length = 0;
            const int a = ReadAumRecord(m_AumIn, m_AumBuffer, m_AumBuffer + 0x20000, &length, m_MetaMode);
            if (a != 0) {
                release();
                LogPrintf(m_Log, 1, "Error: CDataInBuffering::getDataStart(). [err]=%08x", a);
                return 1;
            }
            m_AumPending = 1;
        }
        if (m_AumPending) {
            metadata = m_AumBuffer + 0x20000;
            audio = m_AumBuffer + 0x22000;
        }
    }
    if (m_AudioCycle && metadata) {
        const uint32_t mask = kCycleMasks[(m_PicturesSent.load() >> 4) & 7];
        std::memcpy(metadata + 4, &mask, 4);
    }
    const uint32_t code = m_UtilDec->SetEs(piece, m_EsSize, 0, 0, static_cast<uint32_t>(end), audio, metadata);
    const uint64_t sent = m_PicturesSent.load();
    const bool show = m_LogLevel > 5 || (m_LogLevel > 2 && sent % 128 == 0) || end ||
                      (code != 0 && code != 0x83000004);
    LogPrintf(m_Log, show, "TxEs%d %8d Size=%08x End=%d Err=%08x %02x", ChipPort(), static_cast<int>(sent), m_EsSize,
              end, code, 0);
    if (code == 0x83000004) {
        if (claimed && m_EsIn->getDataCancel() != 0) {
            LogPrintf(m_Log, 1, "Error, CDataInBuffering::getDataCancel(). [err]=%08x", -1);
            return 1;
        }
        end = 0;
        return 0;
    }
    if (code != 0) {
        release();
        LogPrintf(m_Log, 1, "Error, IVmx214Util::SetEs(). [err]=%08x", code);
        return 1;
    }
    m_EsCopied = 0;
    if (claimed && m_EsIn->getDataCommit(m_EsSize) != 0) {
        LogPrintf(m_Log, 1, "Error, CDataInBuffering::getDataCommit(). [err]=%08x", -1);
        m_EsIn->getDataCancel();
        return 1;
    }
    if (m_EsIn->fileReadReq() != 0)
        return 1;
    if (m_AumIn) {
        m_AumPending = 0;
        if (m_AumIn->fileReadReq() != 0)
            return 1;
    }
    m_BytesSent += m_EsSize;
    ++m_PicturesSent;
    if (m_HasIndex) {
        if (m_Index.NextPicture() != 0 && !end) {
            // The index has no further picture: the rest of the file goes as it comes.
            m_HasIndex = false;
            m_EsSize = kPieceBytes;
        } else {
            m_EsSize = 0;
        }
    }
    return 0;
}

unsigned CDecProc::EsProcMain()
{
    LogPrintf(m_Log, m_LogLevel > 4, "%s Start", kEsMain);
    const bool receiving = CThreadBase::IsRunning(0);
    if (receiving)
        CRsIn::Start(-1);
    uint32_t prefill = m_HasIndex ? 4 : 2;
    // An idle decoder asks for nothing until it is fed: the first pieces go at once.
    PostEvent(1, kDecReady);
    int result = 0, limit = -1;
    int end = 0, areaEmpty = 0, aumShort = 0;
    while (result == 0 && !end) {
        if (receiving && m_TargetFrames && m_Captured >= m_TargetFrames)
            break;
        uint32_t w = 0;
        const int got = WaitEvent(1, w, limit);
        if (got && (w & kHardStop)) {
            result = 10;
            break;
        }
        if (got && (w & kSoftStop)) {
            if (m_Loop || m_StopMode == 0)
                break;
            limit = receiving ? 40000 : 6000;
        }
        if (got && (w & kPause))
            m_EsPaused = 1;
        if (got && (w & kResume)) {
            m_EsPaused = 0;
            w |= kDecReady;
        }
        if (got && (w & (kDecReady | 4))) {
            if (areaEmpty) {
                if (m_EsIn->IsEnd())
                    break;
                LogPrintf(m_Log, m_LogLevel > 3, "Information: %s buffering area empty. reading data from file...",
                          "es");
                m_EsIn->fileReadReq();
                if (m_EsIn->WaitForRdComp(-1, nullptr) != 0)
                    break;
                LogPrintf(m_Log, 0, "\rInformation: %s read file completed. ", "es");
            }
            if (aumShort && m_AumIn) {
                m_AumIn->fileReadReq();
                if (m_AumIn->WaitForRdComp(-1, nullptr) != 0)
                    break;
                LogPrintf(m_Log, 0, "\rInformation: %s read file completed.", "aum");
            }
            if (m_HasIndex && m_BbdWriter) {
                const int64_t stored = int64_t(m_PicturesSent.load()) - m_BbdWriter->GetWriteCount();
                if (stored > 20)
                    m_EsPaused = 1;
                LogPrintf(m_Log, m_LogLevel > 6, "StoredNum %3d(%8d - %8d) Skip=%d", static_cast<int>(stored),
                          static_cast<int>(m_PicturesSent.load()), m_BbdWriter->GetWriteCount(), m_EsPaused);
            }
            if (!m_EsPaused) {
                if (SendPicture(end, areaEmpty, aumShort) != 0) {
                    result = 1;
                    break;
                }
                if (areaEmpty || aumShort)
                    PostEvent(1, kDecReady);
                if (prefill > 1 && m_PicturesSent.load() < prefill)
                    PostEvent(1, kDecReady);
                else
                    prefill = 1;
            }
            continue;
        }
        if (got && (w & (kSoftStop | kPause)))
            continue;
        LogPrintf(m_Log, 1, "%s Wait Err. Time=%d Bit=%08x", kEsMain, limit, w);
        result = 8;
    }
    if (receiving) {
        m_UtilDec->StopDecode(0xFFFFFFFF, -1);
        result = CRsIn::Stop(-1, -1, 1, m_StopWait);
    } else {
        m_UtilDec->StopDecode(0xFFFFFFFF, -2);
    }
    LogPrintf(m_Log, m_LogLevel > 0, "Target=%d Tx(%d)=%d Err=%08x", static_cast<int>(m_TargetFrames), ChipPort(),
              static_cast<int>(m_Captured), static_cast<unsigned>(result));
    m_Ended = true;
    return static_cast<unsigned>(result);
}

unsigned CDecProc::BbProcMain()
{
    LogPrintf(m_Log, m_LogLevel > 4, "%s Start", kBbMain);
    const void* self = reinterpret_cast<void*>(static_cast<uintptr_t>(m_CallbackContext));
    if (m_HasIndex && m_BbdWriter)
        m_BbdWriter->SetWriteDoneCallback(&OnSlotWritten, const_cast<void*>(self));
    int result = 0, limit = -1;
    bool stopping = false;
    for (;;) {
        if (m_TargetFrames && m_Captured >= m_TargetFrames)
            break;
        uint32_t w = 0;
        const int got = WaitEvent(0, w, limit);
        if (got && (w & kHardStop))
            break;
        if (got && (w & kSoftStop)) {
            stopping = true;
            limit = 20000;
        }
        if (got && (w & kFrameBack)) {
            if ((result = HandleBufferFull()) != 0)
                break;
            uint32_t pending = 0;
            if ((result = ReceiveFrame(&pending)) != 0)
                break;
            if (pending > 1)
                PostEvent(0, kFrameBack);
            const int free = m_BbdWriter ? m_BbdWriter->GetFreeSlotCount() : 44;
            LogPrintf(m_Log, m_LogLevel > 6, "FREE(%d) DEC_RDY(%d) DEC_DONE(%d) DISP_DONE(%d)", free, 0, 0,
                      static_cast<int>(pending));
            continue;
        }
        if (got && (w & kSlotWritten)) {
            if (m_HasIndex)
                PostEvent(1, kResume);
            continue;
        }
        if (got && (w & 0x10) && stopping && m_StopMode == 0) {
            LogPrintf(m_Log, 1, "%s Err Rcv Direct Stop. Time=%d Bit=%08x", kBbMain, 20000, w);
            result = 7;
            break;
        }
        if (got && (w & (kSoftStop | 0x10)))
            continue;
        LogPrintf(m_Log, 1, "%s Wait Err. Time=%d Bit=%08x", kBbMain, limit, w);
        result = 8;
        break;
    }
    if (m_TargetFrames)
        m_UtilDec->StopDecode(0, -2);
    if (m_BbdWriter) {
        m_BbdWriter->SetWriteDoneCallback(nullptr, nullptr);
        const int r = m_BbdWriter->WaitForWrComp(1, 60000);
        if (r != 0)
            LogPrintf(m_Log, 1, "failed to write rs file %08x", static_cast<unsigned>(r));
    }
    LogPrintf(m_Log, m_LogLevel > 0, "Target=%d Rx%d_%d=%d %08x", static_cast<int>(m_TargetFrames), m_CaptureType,
              ChipNumber(), static_cast<int>(m_Captured), static_cast<unsigned>(result));
    return static_cast<unsigned>(result);
}
