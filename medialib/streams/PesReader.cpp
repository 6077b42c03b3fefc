#include "PesReader.h"

#include <algorithm>
#include <new>

#include "fileio/KuResultCodes.h"
#include "model/ReadBitStream.h"
#include "streams/DumpStreamEventHandler.h"
#include "streams/MuxStreamHandlers.h"
#include "streams/TsDescriptions.h"

HRESULT PesReader::AttachHandler(IStreamEventHandler* handler)
{
    m_handler = handler;
    return handler ? handler->Attach(m_path ? *m_path : _KuString(), this, m_kind, m_pid) : KU_S_OK;
}

HRESULT PesReader::ProcessPacket(TsPacketInfo& info, uint32_t packetIndex, bool unitStart, ReadBitStream& reader)
{
    info.kind = m_kind;
    info.packetIndex = packetIndex;
    info.unitStart = unitStart ? 1 : 0;
    if (unitStart)
        m_state = 1;
    if (m_state > 5)
        return KU_E_FAIL;
    if (m_state == 0)
        return KU_S_OK; // nothing to attach the bytes to before a unit start
    if (m_state == 1)
    {
        m_state = 2;
        m_collected = 0;
        m_needed = 9;
        m_streamId = m_ptsFlag = m_dtsFlag = 0;
        m_pts = m_dts = 0;
        m_pesLength = 0;
    }
    bool headerDone = false;
    if (m_state == 2 || m_state == 3)
    {
        const HRESULT hr = CollectHeader(reader);
        if (hr < 0)
            return hr;
        if (m_state != 4)
            return KU_S_OK; // the header goes on in the stream's next packet
        const HRESULT parsed = ParseHeader(info);
        if (parsed < 0)
            return parsed;
        headerDone = true;
    }
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    const HRESULT hr = reader.GetRemainingBuffer(&data, &size);
    // A header that fills its packet exactly leaves an empty payload.
    if (hr < 0 && !(headerDone && hr == kBitsNoData))
        return hr;
    IStreamEventHandler* handler = m_handler;
    if (!handler)
        return KU_S_OK;
    if (unitStart)
    {
        const HRESULT start = handler->OnPesStart(info, size);
        if (start < 0)
            return start;
    }
    if (size == 0)
        return KU_S_OK;
    return handler->OnPayload(packetIndex, unitStart, data, size);
}

HRESULT PesReader::CollectHeader(ReadBitStream& reader)
{
    while (m_state == 2 || m_state == 3)
    {
        uint32_t left = 0;
        if (reader.GetRemainingBytes(&left) < 0 || left == 0)
            return KU_S_OK;
        const uint32_t want = std::min(m_needed - m_collected, left);
        uint32_t copied = 0;
        if (want > 0)
        {
            const HRESULT hr =
                reader.ReadBytes(m_header + m_collected, sizeof m_header - m_collected, want, &copied);
            if (hr < 0 || copied != want)
                return KU_E_FAIL;
            m_collected += copied;
        }
        if (m_state == 2 && m_collected > 8)
        {
            m_state = 3;
            m_needed = 9 + m_header[8];
        }
        if (m_state == 3 && m_collected == m_needed)
            m_state = 4;
    }
    return KU_S_OK;
}

HRESULT PesReader::ParseHeader(TsPacketInfo& info)
{
    static const uint8_t kPrefix[3] = {0, 0, 1};
    MemoryReadBitStream header;
    if (header.Attach(m_header, m_collected) < 0 || header.ExpectBytes(kPrefix, 3) < 0)
        return KU_E_FAIL;
    uint8_t flags = 0;
    if (header.ReadByte(&m_streamId) < 0 || header.ReadUInt16BE(&m_pesLength) < 0 || header.SkipBytes(1) < 0 ||
        header.ReadByte(&flags) < 0 || header.SkipBytes(1) < 0)
        return KU_E_FAIL;
    info.pesPacketLength = m_pesLength;
    const uint32_t afterLength = 3u + m_header[8];
    info.pesPayloadLength = m_pesLength > afterLength ? m_pesLength - afterLength : 0;
    // PTS_DTS_flags 01 is forbidden and read as no time stamp.
    if (flags >= 0x80)
    {
        if (header.ReadPesTimestamp(&m_pts) < 0)
            return KU_E_FAIL;
        m_ptsFlag = 1;
    }
    if (flags >= 0xC0)
    {
        if (header.ReadPesTimestamp(&m_dts) < 0)
            return KU_E_FAIL;
        m_dtsFlag = 1;
    }
    info.ptsFlag = m_ptsFlag;
    info.pts = m_pts;
    info.dtsFlag = m_dtsFlag;
    info.dts = m_dts;
    info.headerFlag = 1;
    m_state = 5;
    return KU_S_OK;
}

PesReader* ElementaryStreamTable::Find(uint16_t pid) const
{
    const auto it = m_streams.find(pid);
    return it == m_streams.end() ? nullptr : it->second.get();
}

PesReader* ElementaryStreamTable::Add(std::unique_ptr<PesReader> reader)
{
    const uint16_t pid = reader->Pid();
    return m_streams.emplace(pid, std::move(reader)).first->second.get();
}

HRESULT StreamHandlerMap::Set(int32_t kind, IStreamEventHandler* handler)
{
    if (!handler)
        return KU_E_OUTOFMEMORY;
    return m_handlers.emplace(kind, handler).second ? KU_S_OK : KU_E_INVALIDARG;
}

HRESULT StreamHandlerMap::SetDumpHandlers()
{
    for (int32_t kind : {kTsKindAvc, kTsKindMvc, kTsKindAc3, kTsKindLpcm})
    {
        std::unique_ptr<IStreamEventHandler> handler(new (std::nothrow) DumpStreamEventHandler());
        const HRESULT hr = Set(kind, handler.get());
        if (hr < 0)
            return hr;
        m_owned.push_back(std::move(handler));
    }
    return KU_S_OK;
}

HRESULT StreamHandlerMap::SetMuxHandlers()
{
    std::unique_ptr<MuxBaseStreamEventHandler> base(new (std::nothrow) MuxBaseStreamEventHandler());
    std::unique_ptr<MuxDependentStreamEventHandler> dependent(new (std::nothrow) MuxDependentStreamEventHandler());
    if (!base || !dependent)
        return KU_E_OUTOFMEMORY;
    HRESULT hr = dependent->Link(base.get());
    if (hr >= 0 && (hr = Set(kTsKindAvc, base.get())) >= 0)
        m_owned.push_back(std::move(base));
    if (hr >= 0 && (hr = Set(kTsKindMvc, dependent.get())) >= 0)
        m_owned.push_back(std::move(dependent));
    // A dependent handler that could not be set may still be linked to a
    // base the map keeps: the base outlives it either way.
    return hr;
}

IStreamEventHandler* StreamHandlerMap::Find(int32_t kind)
{
    const auto it = m_handlers.find(kind);
    return it == m_handlers.end() ? &m_null : it->second;
}

HRESULT MuxStreamEventHandler::Attach(const _KuString& path, PesReader* reader, int32_t kind, uint16_t pid)
{
    m_path = path;
    m_reader = reader;
    m_kind = kind;
    m_pid = pid;
    return KU_S_OK;
}

HRESULT MuxStreamEventHandler::OnPayload(uint32_t, bool, const uint8_t* data, uint32_t size)
{
    if (m_state == 0)
        return KU_S_OK;
    if (m_state == 1)
    {
        m_buffer.clear();
        m_state = 2;
    }
    if (size > kMaxUnitSize - m_buffer.size())
        return KU_E_FAIL;
    m_buffer.insert(m_buffer.end(), data, data + size);
    return KU_S_OK;
}

void MuxStreamEventHandler::ResetUnit()
{
    m_state = 0;
    m_ptsFlag = m_dtsFlag = 0;
    m_pts = m_dts = 0;
    m_buffer.clear();
}

void MuxStreamEventHandler::AnnounceUnit(const TsPacketInfo& info)
{
    m_ptsFlag = info.ptsFlag;
    m_pts = info.pts;
    m_dtsFlag = info.dtsFlag;
    m_dts = info.dts;
    m_state = 1;
}
