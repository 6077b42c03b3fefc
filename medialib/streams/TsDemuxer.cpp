#include "TsDemuxer.h"

#include <new>

#include "fileio/KuResultCodes.h"
#include "model/BufferedFileReader.h"
#include "model/ReadBitStream.h"

TsDemuxer::TsDemuxer(BufferedFileReaderCache* cache) : m_cache(cache)
{
    if (!m_cache)
    {
        m_ownedCache = std::make_unique<BufferedFileReaderCache>();
        m_cache = m_ownedCache.get();
    }
}

TsDemuxer::~TsDemuxer()
{
    CloseFile();
    // Readers hold borrowed handler pointers: they go before the handlers.
    m_streams.Clear();
    m_packetFile.reset();
}

int32_t TsDemuxer::StreamTypeToKind(uint8_t streamType, uint32_t packetSize)
{
    switch (streamType)
    {
    case 0x01:
    case 0x02:
        return kTsKindMpeg2Video;
    case 0x03:
    case 0x04:
        return kTsKindMpegAudio;
    case 0x06:
    case 0x81:
    case 0x83:
        return kTsKindAc3;
    case 0x1B:
        return kTsKindAvc;
    case 0x20:
        return kTsKindMvc;
    case 0x80:
        // LPCM in 192-byte files; elsewhere the type is MPEG video.
        return packetSize == 192 ? kTsKindLpcm : kTsKindMpeg2Video;
    case 0xEA:
        return kTsKindVc1;
    default:
        return kTsKindData;
    }
}

bool TsDemuxer::IsRoutable(int32_t kind)
{
    switch (kind)
    {
    case kTsKindMpeg2Video:
    case kTsKindAvc:
    case kTsKindMvc:
    case kTsKindAc3:
    case kTsKindMpegAudio:
    case kTsKindLpcm:
        return true;
    default:
        return false;
    }
}

HRESULT TsDemuxer::CreateHandlers()
{
    m_packetFile.reset(new (std::nothrow) TsPacketFile(m_cache));
    m_avcInfo.reset(new (std::nothrow) AVCInfoEventHandler());
    m_mpeg2Info.reset(new (std::nothrow) MPEG2InfoEventHandler());
    m_dependentInfo.reset(new (std::nothrow) DependentInfoEventHandler());
    m_gopInfo.reset(new (std::nothrow) GOPInfoEventHandler());
    m_decodeAudio.reset(new (std::nothrow) DecodeAudioEventHandler(&m_audio));
    m_decodeVideo.reset(new (std::nothrow) DecodeVideoEventHandler());
    m_decodeBase.reset(new (std::nothrow) DecodeBaseEventHandler());
    m_decodeDependent.reset(new (std::nothrow) DecodeDependentEventHandler());
    m_muxBase.reset(new (std::nothrow) MuxBaseStreamEventHandler());
    m_muxDependent.reset(new (std::nothrow) MuxDependentStreamEventHandler());
    bool made = m_packetFile && m_avcInfo && m_mpeg2Info && m_dependentInfo && m_gopInfo && m_decodeAudio &&
                m_decodeVideo && m_decodeBase && m_decodeDependent &&
                m_decodeDependent->Link(m_decodeBase.get()) >= 0 && m_muxBase && m_muxDependent && m_muxDependent->Link(m_muxBase.get()) >= 0;
    for (auto& audio : m_audioInfo)
    {
        audio.reset(new (std::nothrow) AudioInfoEventHandler());
        made = made && audio;
    }
    return made ? KU_S_OK : KU_E_OUTOFMEMORY;
}

HRESULT TsDemuxer::OpenDetect(const _KuString& path)
{
    KuCriticalSectionLock reading(m_readingLock);
    KuCriticalSectionLock audio(m_audioLock);
    if (!m_packetFile)
        return KU_E_UNEXPECTED;
    m_path = path;
    HRESULT hr = m_packetFile->Open(path);
    if (hr < 0)
        return hr;
    ++m_openCount;
    if ((hr = m_packetFile->GetPacketSize(&m_packetSize)) < 0 ||
        (hr = m_packetFile->GetPacketCount(&m_packetCount)) < 0)
    {
        CloseFile();
        return hr;
    }
    m_prefix = m_packetSize == 192 ? 1 : 0;
    return KU_S_OK;
}

HRESULT TsDemuxer::Open(const _KuString& path, uint32_t packetSize, uint32_t packetCount, uint8_t prefix,
                        const Mpeg2SequenceHeader& video, const TsAudioInfo& audio)
{
    KuCriticalSectionLock readingLock(m_readingLock);
    KuCriticalSectionLock audioLock(m_audioLock);
    if (!m_packetFile)
        return KU_E_UNEXPECTED;
    m_path = path;
    m_packetSize = packetSize;
    m_packetCount = packetCount;
    m_prefix = prefix;
    m_video = video;
    m_audio = audio;
    const HRESULT hr = m_packetFile->Reopen(path, packetSize, packetCount, prefix);
    if (hr >= 0)
        ++m_openCount;
    return hr;
}

HRESULT TsDemuxer::CloseFile()
{
    KuCriticalSectionLock reading(m_readingLock);
    KuCriticalSectionLock audio(m_audioLock);
    // One reader is held whatever the number of opens.
    if (m_packetFile && m_openCount > 0)
        m_packetFile->Close();
    m_openCount = 0;
    return KU_S_OK;
}

HRESULT TsDemuxer::ResetTables()
{
    m_pat.Clear();
    m_pat.Reset();
    m_pmts.clear();
    m_streams.Clear();
    for (auto& audio : m_audioInfo)
        if (audio)
            audio->Reset();
    if (m_avcInfo)
        m_avcInfo->Reset();
    if (m_mpeg2Info)
        m_mpeg2Info->Reset();
    if (m_dependentInfo)
        m_dependentInfo->Reset();
    m_packetSize = 0;
    m_packetCount = 0;
    m_video = MakeTsVideoDescription();
    m_audio = TsAudioInfo();
    m_audioPacketIndex = 0;
    m_audioPosition = 0;
    return KU_S_OK;
}

HRESULT TsDemuxer::ConnectHandlerSet(const HandlerSet& set, IVideoEventHandler* sink)
{
    m_sink = nullptr;
    m_handlers.Clear();
    for (const auto& entry : set)
    {
        const HRESULT hr = m_handlers.Set(entry.first, entry.second);
        if (hr < 0)
            return hr;
    }
    for (const auto& stream : m_streams.Streams())
    {
        const HRESULT hr = stream.second->AttachHandler(m_handlers.Find(stream.second->Kind()));
        if (hr < 0)
            return hr;
    }
    m_sink = sink;
    return KU_S_OK;
}

HRESULT TsDemuxer::ConnectInfoHandlers()
{
    if (!m_avcInfo)
        return KU_E_UNEXPECTED;
    return ConnectHandlerSet({{kTsKindAvc, m_avcInfo.get()},
                              {kTsKindMpeg2Video, m_mpeg2Info.get()},
                              {kTsKindMvc, m_dependentInfo.get()},
                              {kTsKindAc3, m_audioInfo[0].get()},
                              {kTsKindLpcm, m_audioInfo[1].get()},
                              {kTsKindMpegAudio, m_audioInfo[2].get()}});
}

HRESULT TsDemuxer::ConnectDumpHandlers()
{
    HandlerSet set;
    std::vector<std::unique_ptr<DumpStreamEventHandler>> made;
    for (int32_t kind : {kTsKindAvc, kTsKindMvc, kTsKindMpeg2Video, kTsKindAc3, kTsKindMpegAudio, kTsKindLpcm})
    {
        made.push_back(std::make_unique<DumpStreamEventHandler>());
        set.emplace_back(kind, made.back().get());
    }
    // Kept for the demultiplexer's life: a stream may still hold an earlier
    // set when attaching this one fails half-way.
    for (auto& handler : made)
        m_dumpHandlers.push_back(std::move(handler));
    return ConnectHandlerSet(set, m_sink);
}

HRESULT TsDemuxer::ConnectMuxHandlers()
{
    if (!m_muxBase)
        return KU_E_UNEXPECTED;
    return ConnectHandlerSet({{kTsKindAvc, m_muxBase.get()}, {kTsKindMvc, m_muxDependent.get()}});
}

HRESULT TsDemuxer::ConnectGopHandlers()
{
    if (!m_gopInfo)
        return KU_E_UNEXPECTED;
    return ConnectHandlerSet({{kTsKindAvc, m_gopInfo.get()}, {kTsKindMpeg2Video, m_gopInfo.get()}});
}

HRESULT TsDemuxer::ConnectAudioDecodeHandlers()
{
    if (!m_decodeAudio)
        return KU_E_UNEXPECTED;
    return ConnectHandlerSet({{kTsKindAc3, m_decodeAudio.get()},
                              {kTsKindLpcm, m_decodeAudio.get()},
                              {kTsKindMpegAudio, m_decodeAudio.get()}});
}

void TsDemuxer::CopyStreamInfo()
{
    if (!m_avcInfo)
        return;
    if (m_avcInfo->GetInfo(&m_video) != 0)
        m_mpeg2Info->GetInfo(&m_video);
    m_dependentInfo->GetInfo(&m_video);
    for (auto& audio : m_audioInfo)
        if (audio->GetInfo(&m_audio) == 0)
            break;
}

HRESULT TsDemuxer::GetStreamKind(uint16_t pid, int32_t* kind) const
{
    for (const auto& pmt : m_pmts)
    {
        uint8_t type = 0;
        if (pmt.second->GetStreamType(pid, &type) >= 0)
        {
            if (kind)
                *kind = StreamTypeToKind(type, m_packetSize);
            return KU_S_OK;
        }
    }
    return KU_E_FAIL;
}

HRESULT TsDemuxer::GetPacketLayout(uint32_t* packetSize, uint32_t* packetCount, uint8_t* prefix) const
{
    if (packetSize)
        *packetSize = m_packetSize;
    if (packetCount)
        *packetCount = m_packetCount;
    if (prefix)
        *prefix = m_prefix;
    return KU_S_OK;
}

HRESULT TsDemuxer::GetPath(_KuString* path) const
{
    if (m_path.empty())
        return KU_E_FAIL;
    if (path)
        *path = m_path;
    return KU_S_OK;
}

HRESULT TsDemuxer::ProcessPacket(TsPacketInfo& info, uint32_t packetIndex, ReadBitStream& reader)
{
    info = TsPacketInfo();
    HRESULT hr = KU_S_OK;
    if (m_prefix && (hr = reader.SkipBytes(4)) < 0) // arrival time stamp, unused
        return hr;
    if (reader.ExpectSyncByte() < 0)
        return kBitsUnexpectedByte;
    uint16_t word = 0;
    uint8_t control = 0;
    if ((hr = reader.ReadUInt16BE(&word)) < 0 || (hr = reader.ReadByte(&control)) < 0)
        return hr;
    if (word & 0x8000)
        return kTsTransportError;
    const bool unitStart = (word & 0x4000) != 0;
    const uint16_t pid = word & 0x1FFF;
    if (control & 0x20)
    {
        uint8_t length = 0;
        uint32_t left = 0;
        if ((hr = reader.ReadByte(&length)) < 0)
            return hr;
        // An adaptation field longer than its packet is refused.
        if (reader.GetRemainingBytes(&left) < 0 || length > left)
            return KU_E_FAIL;
        if ((hr = reader.SkipBytes(length)) < 0)
            return hr;
    }
    if (pid == 0)
        return m_pat.ProcessPacket(unitStart, reader);
    if (!m_pat.IsNotPmtPid(pid))
    {
        std::unique_ptr<ProgramMapTable>& pmt = m_pmts[pid];
        if (!pmt)
            pmt = std::make_unique<ProgramMapTable>();
        return pmt->ProcessPacket(unitStart, reader);
    }
    int32_t kind = kTsKindData;
    if (GetStreamKind(pid, &kind) >= 0 && IsRoutable(kind))
        return RouteToStream(info, packetIndex, unitStart, pid, kind, reader);
    if (pid == kTimecodePid && m_video.timecodeTimestamp == 0)
        ParseTimecodePacket(reader);
    return KU_S_OK;
}

HRESULT TsDemuxer::RouteToStream(TsPacketInfo& info, uint32_t packetIndex, bool unitStart, uint16_t pid,
                                 int32_t kind, ReadBitStream& reader)
{
    PesReader* stream = m_streams.Find(pid);
    if (!stream)
    {
        std::unique_ptr<PesReader> created(new (std::nothrow) PesReader(&m_path, kind, pid));
        if (!created)
            return KU_E_OUTOFMEMORY;
        stream = m_streams.Add(std::move(created));
        const HRESULT hr = stream->AttachHandler(m_handlers.Find(kind));
        if (hr < 0)
            return hr;
    }
    info.pid = pid;
    return stream->ProcessPacket(info, packetIndex, unitStart, reader);
}

HRESULT TsDemuxer::ReadAndProcessPacket(TsPacketInfo& info, uint32_t packetIndex)
{
    if (!m_packetFile)
        return KU_E_UNEXPECTED;
    uint8_t packet[TsPacketFile::kMaxPacketSize];
    HRESULT hr = m_packetFile->ReadPacket(packetIndex, packet);
    if (hr < 0)
        return hr;
    MemoryReadBitStream reader;
    if ((hr = reader.Attach(packet, m_packetSize)) < 0)
        return hr;
    return ProcessPacket(info, packetIndex, reader);
}
