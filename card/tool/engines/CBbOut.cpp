#include "CBbOut.h"

#include "CallbackRegistry.h"
#include "TimecodeRecords.h"
#include "shell/ValueParsers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

uint8_t* AlignedBuffer(uint32_t bytes)
{
    void* p = nullptr;
    if (bytes == 0 || ::posix_memalign(&p, 1024, (bytes + 1023) & ~1023u) != 0)
        return nullptr;
    std::memset(p, 0, (bytes + 1023) & ~1023u);
    return static_cast<uint8_t*>(p);
}

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void Put16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

constexpr uint32_t kMaxAumRecord = 0x40000;

} // namespace

int UnpackAumRecord(const uint8_t* record, uint8_t* ancillaryArea, uint8_t* audioArea)
{
    if (!record)
        return 1;
    uint32_t ancillaryBytes = 0, audioBytes = 0, total = 0;
    std::memcpy(&total, record + 4, 4);
    std::memcpy(&ancillaryBytes, record + 8, 4);
    std::memcpy(&audioBytes, record + 12, 4);
    // Nothing is read past the record, whatever its words say.
    const uint32_t end = total < kMaxAumRecord ? total : kMaxAumRecord;
    auto inside = [&](uint32_t at, uint32_t n) { return uint64_t(at) + n <= end; };
    if (ancillaryArea) {
        const uint32_t n = record[0] > 24 ? 24 : record[0];
        const uint32_t recordMode = Get16(record + 2);
        uint32_t mode;
        std::memcpy(&mode, ancillaryArea + 4, 4);
        if (mode != 2)
            mode = 1;
        std::memcpy(ancillaryArea + 4, &mode, 4);
        ancillaryArea[0] = static_cast<uint8_t>(n);
        const uint8_t* headers = record + 16;
        uint32_t payload = 16 + 8 * ((n + 1) & ~1u);
        if (mode == 1) {
            std::memset(ancillaryArea + 16, 0, 24 * 8);
            if (inside(16, 8 * n))
                std::memcpy(ancillaryArea + 16, headers, 8 * n);
        } else {
            std::memset(ancillaryArea + 16, 0, 24 * 8);
        }
        for (uint32_t k = 0; k < n && inside(16 + 8 * k, 8); ++k) {
            const uint8_t* h = headers + 8 * k;
            uint32_t length = Get16(h + 6);
            if (length > 256)
                length = 256;
            const uint32_t padded = (length + 31) & ~31u;
            if (!inside(payload, padded))
                break;
            const uint8_t* data = record + payload;
            uint8_t id1 = h[1], id2 = h[2];
            uint32_t copy = length;
            const uint8_t* from = data;
            if (recordMode != 1 && length >= 2) {
                id1 = data[0];
                id2 = data[1];
                from = data + 2;
                copy = length - 2;
            }
            uint32_t slot = k;
            if (mode == 2) {
                const uint32_t line = Get16(h + 4);
                for (uint32_t j = 0; j < k && j < 24; ++j) {
                    const uint8_t* earlier = ancillaryArea + 16 + 8 * j;
                    if (earlier[1] == id1 && earlier[2] == id2 && line > Get16(earlier + 4) + 200u) {
                        slot = j + 12;
                        break;
                    }
                }
                if (slot < 24) {
                    uint8_t* target = ancillaryArea + 16 + 8 * slot;
                    target[1] = id1;
                    target[2] = id2;
                    Put16(target + 4, line);
                    Put16(target + 6, recordMode == 1 ? length : copy);
                }
            } else if (recordMode != 1) {
                uint8_t* target = ancillaryArea + 16 + 8 * k;
                target[1] = id1;
                target[2] = id2;
            }
            if (slot < 24)
                std::memcpy(ancillaryArea + 256 + 256 * slot, from, copy);
            payload += padded;
        }
    }
    if (audioArea) {
        uint32_t at = 16 + ancillaryBytes;
        const uint32_t m = record[1] > 30 ? 30 : record[1];
        audioArea[0] = static_cast<uint8_t>(m);
        const uint32_t headers = 8 * ((m + 1) & ~1u);
        if (!inside(at, headers))
            return 0;
        std::memcpy(audioArea + 16, record + at, headers);
        at += headers;
        const uint32_t stride = audioArea[16] == 0x11 ? 6144 : 32768;
        for (uint32_t k = 0; k < m; ++k) {
            const uint32_t length = Get16(audioArea + 16 + 8 * k + 6);
            const uint32_t padded = (length + 511) & ~511u;
            // The audio area holds the blocks up to its own size.
            if (!inside(at, padded) || 256 + uint64_t(k) * stride + length > 0x20000 - 0x2000)
                break;
            std::memcpy(audioArea + 256 + k * stride, record + at, length);
            at += padded;
        }
    }
    return 0;
}

int ReadAumRecord(CDataInBuffering* reader, uint8_t* record, uint8_t* ancillaryArea, uint32_t* length, int metaMode)
{
    if (!reader || reader->getData(record, 16, 1) != 0)
        return 1;
    uint32_t size = 0;
    std::memcpy(&size, record + 4, 4);
    if (length)
        *length = size;
    if (size < 16 || size > kMaxAumRecord) {
        std::fprintf(stderr, "Invalid Meta/Audio Size %x\n", size);
        return 2;
    }
    if (size > 16 && reader->getData(record + 16, size - 16, 1) != 0)
        return 3;
    if (metaMode == 2) {
        const uint32_t parsed = 2;
        std::memcpy(ancillaryArea + 4, &parsed, 4);
    }
    UnpackAumRecord(record, ancillaryArea, ancillaryArea + 8192);
    return 0;
}

CBbOut::CBbOut(boost::shared_ptr<cardlib::IQtx60RscSdi> sdi, boost::shared_ptr<cardlib::IQtx60RscData> data,
               CLogMng* log)
    : m_RscSdi(std::move(sdi)), m_RscData(std::move(data)), m_Flow(CreateQtx60Flow()), m_Log(log),
      m_Self(CallbackRegistry::Add(this))
{
}

CBbOut::~CBbOut()
{
    StopAllThreads();
    CallbackRegistry::Remove(m_Self);
    ReleaseFiles();
    m_Flow.reset();
}

int CBbOut::SetBbParam(int width, int height, int depthCode, int param4, int sampleKind, int metaMode)
{
    m_Width = width;
    m_Height = height;
    m_DepthCode = depthCode;
    m_Param4 = param4;
    m_SampleKind = sampleKind;
    m_MetaMode = metaMode;
    return 0;
}

void CBbOut::ResetCounters()
{
    m_SentCount = m_SecondCount = 0;
    m_VideoHeld = m_WaitVideo = m_AumHeld = m_WaitAum = 0;
}

void CBbOut::ReleaseFiles()
{
    if (m_DirectPicture && m_VideoReader)
        m_VideoReader->getDataCancel();
    m_DirectPicture = nullptr;
    std::free(m_FrameBuffer);
    m_FrameBuffer = nullptr;
    delete m_VideoReader;
    m_VideoReader = nullptr;
    std::free(m_AumBuffer);
    m_AumBuffer = nullptr;
    delete m_AumReader;
    m_AumReader = nullptr;
}

int CBbOut::Init(const char* bbdFile, int videoFormat, uint64_t frameCount, int bufferingMode, uint32_t bufferBytes,
                 void (*done)(void*), void* doneContext, int waitReady)
{
    if (IsRunning(1))
        return 8;
    ReleaseFiles();
    ResetCounters();
    m_FrameSize = FrameBytes(m_Width, m_Height, m_DepthCode, m_SampleKind);
    m_TargetFrames = frameCount;
    m_DoneCallback = done;
    m_DoneContext = doneContext;
    m_VideoFormat = videoFormat;
    m_AumAreaSize = m_AumNeed = m_Width < 3840 ? 0x20000u : 0x40000u;
    m_StartTcOffset = -1;
    m_Loop = 0;
    m_BufferingMode = bufferingMode;
    m_StopMode = 0;
    if (bufferingMode == 4 || bufferingMode == 5) {
        m_Loop = 1;
        m_BufferingMode = bufferingMode - 3;
    }
    if (bufferBytes == 0 || m_FrameSize == 0)
        return 9;
    cardlib::ResourceRecord record{};
    if (m_RscSdi) {
        const uint32_t r = m_RscSdi->GetResourceInfo(&record);
        if (r != 0)
            return static_cast<int>(r);
        m_SdiPortMask = record.portNumber;
    }
    if (m_RscData) {
        const uint32_t r = m_RscData->GetResourceInfo(&record);
        if (r != 0)
            return static_cast<int>(r);
        m_DataPortMask = record.portNumber;
    }
    int r = CreateInBuffering(&m_VideoReader, bufferBytes, m_FrameSize, bbdFile, m_Loop, m_BufferingMode == 3,
                              &m_VideoFileSize, m_LogLevel);
    if (r != 0) {
        ReleaseFiles();
        return r;
    }
    m_FrameBuffer = AlignedBuffer(m_FrameSize);
    if (!m_FrameBuffer) {
        ReleaseFiles();
        return 4;
    }
    const std::string aum = std::string(bbdFile) + ".aum";
    if (CreateInBuffering(&m_AumReader, bufferBytes / 32, m_AumAreaSize, aum.c_str(), m_Loop, m_BufferingMode == 3,
                          &m_AumFileSize, 0) == 0) {
        m_AumReader->m_LogLevel = m_LogLevel;
        m_AumBuffer = AlignedBuffer(2 * m_AumAreaSize);
        if (!m_AumBuffer) {
            ReleaseFiles();
            return 0x10004;
        }
    }
    return StartThread(1, waitReady);
}

int CBbOut::Start(int startTcOffset, int, int, int)
{
    if (!IsRunning(1))
        return 8;
    if (startTcOffset >= 0)
        m_StartTcOffset = startTcOffset;
    return GoThread(1, 0);
}

int CBbOut::Stop(int, int, int, int waitMs)
{
    if (!IsRunning(1))
        return 8;
    return StopThread(1, waitMs, 0);
}

int CBbOut::ThreadInit(int index)
{
    if (index != 1)
        return 0;
    if (!m_RscData)
        return -1;
    uint32_t r = m_RscData->ConfigBasebandFormat(m_Width, m_Height, m_DepthCode, m_Param4, m_SampleKind);
    if (r != 0)
        return static_cast<int>(r);
    if (m_RscSdi) {
        if ((r = m_RscSdi->ConfigVideoFormat(m_VideoFormat & 0xFF, (m_VideoFormat >> 8) & 0xFF, 2, nullptr)) != 0 ||
            (r = m_Flow->PushSrcBack(m_RscSdi)) != 0 || (r = m_Flow->PushSrcBack(m_RscData)) != 0 ||
            (r = m_Flow->Apply(-1, -1)) != 0)
            return static_cast<int>(r);
    }
    cardlib::StartTransfer(*m_RscData, &OnFrameRequest, m_Self, 3, 0xFFFFFFFF, 0xFFFFFFFF);
    return static_cast<int>(cardlib::ConfigTransfer(*m_RscData, nullptr, 3, nullptr, nullptr, 0, nullptr));
}

int64_t CBbOut::ReaderReady() const
{
    if (!m_VideoReader)
        return 0;
    if (m_VideoReader->IsEnd())
        return -1;
    return m_VideoReader->GetStoredSize();
}

unsigned CBbOut::ThreadCore(int index)
{
    return index == 1 ? BbOutMain() : 0;
}

int CBbOut::Refill()
{
    if (!m_WaitVideo)
        return 0;
    if (m_VideoReader->IsEnd())
        return 34;
    if (m_BufferingMode == 1) {
        LogPrintf(m_Log, 0, "Information: buffering area empty.");
        return 35;
    }
    if (m_BufferingMode == 2) {
        LogPrintf(m_Log, 0, "Information: buffering area empty. reading data from file...");
        m_VideoReader->fileReadReq();
        if (m_VideoReader->WaitForRdComp(-1, nullptr) != 0)
            return 36;
    }
    m_WaitVideo = 0;
    return 0;
}

int CBbOut::SendFrame(int64_t& wanted, int& waitVideo, int& waitAum)
{
    wanted = 0;
    waitVideo = 0;
    waitAum = 0;
    const uint8_t* picture = m_FrameBuffer;
    if (!m_VideoHeld && !m_DirectPicture) {
        if (m_BufferingMode != 3 && m_VideoReader->GetStoredSize() < m_FrameSize) {
            waitVideo = 1;
            return 0;
        }
        const uint8_t* direct = nullptr;
        uint32_t available = 0;
        const int r = m_VideoReader->getDataStart(m_FrameSize, &direct, &available);
        if (r == 1) {
            LogPrintf(m_Log, 1, "Error: CDataInBuffering::getDataStart(). [err]=0x%08x", r);
            return 33;
        }
        if (r == 2) {
            if (m_VideoReader->getData(m_FrameBuffer, m_FrameSize, 1) != 0) {
                LogPrintf(m_Log, 1, "Error: CDataInBuffering::getDataStart(). [err]=0x%08x", 1);
                return 33;
            }
            m_VideoHeld = 1;
        } else {
            m_DirectPicture = direct;
        }
    }
    if (m_DirectPicture)
        picture = m_DirectPicture;
    auto cancelDirect = [&]() {
        if (m_DirectPicture) {
            m_VideoReader->getDataCancel();
            m_DirectPicture = nullptr;
        }
    };
    if (m_AumReader && !m_AumHeld) {
        if (m_BufferingMode != 3 && m_AumReader->GetStoredSize() < m_AumNeed && !m_AumReader->IsEnd()) {
            waitAum = 1;
            cancelDirect();
            return 0;
        }
        const int r = ReadAumRecord(m_AumReader, m_AumBuffer, m_AumBuffer + m_AumAreaSize, &m_AumNeed, m_MetaMode);
        if (r != 0) {
            cancelDirect();
            LogPrintf(m_Log, 1, "Error: CDataInBuffering::getDataStart(). [err]=%08x", r);
            return 33;
        }
        m_AumHeld = 1;
    }
    uint32_t tc = m_StartTcOffset >= 0 ? static_cast<uint32_t>(m_SentCount + static_cast<uint64_t>(m_StartTcOffset))
                                       : 0;
    uint32_t sizeWord = (m_FrameSize + 1023) & ~1023u;
    if (m_StartTcOffset >= 0)
        sizeWord |= 0xC0000000u;
    uint8_t* ancillary = m_AumReader ? m_AumBuffer + m_AumAreaSize : nullptr;
    uint8_t* audio = m_AumReader ? m_AumBuffer + m_AumAreaSize + 8192 : nullptr;
    const uint32_t r = cardlib::ConfigTransfer(*m_RscData, picture, sizeWord, ancillary, audio, 0, &tc);
    const int port = LowestSetBit(static_cast<uint32_t>(m_SdiPortMask));
    const bool show = m_LogLevel > 5 || (m_LogLevel > 2 && m_SentCount % 128 == 0) || (r != 0 && r != 0x83000004);
    LogPrintf(m_Log, show, "TxBb%d   %8d/ %8d (%d) Err=%08x", port, static_cast<int>(m_SentCount),
              static_cast<int>(m_TargetFrames), static_cast<int>(tc), r);
    if (r == 0 || r == 0x88000011) {
        m_VideoHeld = 0;
        m_AumHeld = 0;
        if (m_DirectPicture) {
            m_DirectPicture = nullptr;
            const int c = m_VideoReader->getDataCommit(m_FrameSize);
            if (c != 0) {
                LogPrintf(m_Log, 1, "Error, CDataInBuffering::getDataCancel(). [err]=0x%08x", c);
                m_VideoReader->getDataCancel();
                return 33;
            }
        }
        m_VideoReader->fileReadReq();
        if (m_AumReader && m_AumReader->fileReadReq() != 0)
            return 33;
        ++m_SentCount;
        wanted = static_cast<int32_t>(tc);
        return 0;
    }
    if (r == 0x83000004) {
        if (m_DirectPicture) {
            m_DirectPicture = nullptr;
            if (m_VideoReader->getDataCancel() != 0) {
                LogPrintf(m_Log, 1, "Error, CDataInBuffering::getDataCancel(). [err]=0x%08x", -1);
                return 33;
            }
        }
        wanted = static_cast<int32_t>(tc);
        return 0;
    }
    cancelDirect();
    LogPrintf(m_Log, 1, "Error, IVmx214Util::SetFrame(). [err]=0x%08x", r);
    return 33;
}

unsigned CBbOut::BbOutMain()
{
    LogPrintf(m_Log, m_LogLevel > 4, "%s Start", "int __thiscall CBbOut::BbOutMain(void)");
    int result = 0;
    if (!m_RscSdi) {
        result = -1;
    } else {
        for (int i = 0; i < 8; ++i) {
            int64_t wanted = 0;
            SendFrame(wanted, m_WaitVideo, m_WaitAum);
            if (wanted <= 0)
                break;
        }
        int limit = -1;
        for (;;) {
            if (m_TargetFrames && m_SentCount >= m_TargetFrames)
                break;
            uint32_t w = 0;
            const int got = WaitEvent(1, w, limit);
            if (got && (w & kHardStop))
                break;
            if (got && (w & kSoftStop)) {
                if (m_StopMode == 0 || m_Loop)
                    break;
                limit = 6000;
            }
            if (got && (w & kWork)) {
                if ((result = Refill()) != 0)
                    break;
                int64_t wanted = 0;
                if ((result = SendFrame(wanted, m_WaitVideo, m_WaitAum)) != 0)
                    break;
                if (m_TargetFrames && m_SentCount >= m_TargetFrames)
                    break;
                if (wanted > 1)
                    PostEvent(1, kWork);
                continue;
            }
            if (got && (w & kSoftStop))
                continue;
            LogPrintf(m_Log, 1, "%s Wait Err. %08x", "int __thiscall CBbOut::BbOutMain(void)", w);
            result = 8;
            break;
        }
    }
    if (m_RscData)
        cardlib::StopTransfer(*m_RscData, 1, 0xFFFFFFFF, 0xFFFFFFFF);
    ReleaseFiles();
    if (m_DoneCallback)
        m_DoneCallback(m_DoneContext);
    LogPrintf(m_Log, m_LogLevel > 0, "Target=%d Tx%d=%d IsFileEnd=%d Err=%08x", static_cast<int>(m_TargetFrames),
              LowestSetBit(static_cast<uint32_t>(m_SdiPortMask)), static_cast<int>(m_SentCount), result == 34 ? 1 : 0,
              static_cast<unsigned>(result));
    return static_cast<unsigned>(result);
}
