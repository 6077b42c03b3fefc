// One elementary stream of a transport stream: its PES headers gathered
// across packets and its payload handed to the attached handler; the table
// of streams by PID and the map of handlers by stream kind.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "streams/TsStreamEvents.h"

class ReadBitStream;

class PesReader
{
public:
    PesReader(const _KuString* path, int32_t kind, uint16_t pid) : m_path(path), m_kind(kind), m_pid(pid) {}

    // The reader stands at the packet's first payload byte.
    HRESULT ProcessPacket(TsPacketInfo& info, uint32_t packetIndex, bool unitStart, ReadBitStream& reader);
    HRESULT AttachHandler(IStreamEventHandler* handler);

    int32_t Kind() const { return m_kind; }
    uint16_t Pid() const { return m_pid; }
    uint8_t StreamId() const { return m_streamId; }
    int State() const { return m_state; }
    IStreamEventHandler* Handler() const { return m_handler; }

private:
    HRESULT CollectHeader(ReadBitStream& reader);
    HRESULT ParseHeader(TsPacketInfo& info);

    uint8_t m_header[1025] = {};
    uint32_t m_collected = 0;
    uint32_t m_needed = 0;
    uint8_t m_streamId = 0;
    uint8_t m_ptsFlag = 0;
    uint8_t m_dtsFlag = 0;
    uint64_t m_pts = 0;
    uint64_t m_dts = 0;
    uint16_t m_pesLength = 0;
    const _KuString* m_path;
    int32_t m_kind;
    uint16_t m_pid;
    int m_state = 0;
    IStreamEventHandler* m_handler = nullptr;
};

class ElementaryStreamTable
{
public:
    PesReader* Find(uint16_t pid) const;
    // Keeps an existing entry; answers the reader of the PID.
    PesReader* Add(std::unique_ptr<PesReader> reader);
    void Clear() { m_streams.clear(); }
    const std::map<uint16_t, std::unique_ptr<PesReader>>& Streams() const { return m_streams; }

private:
    std::map<uint16_t, std::unique_ptr<PesReader>> m_streams;
};

class StreamHandlerMap
{
public:
    // KU_E_OUTOFMEMORY for a null handler, E_INVALIDARG for a kind already set.
    HRESULT Set(int32_t kind, IStreamEventHandler* handler);
    // The null handler for a kind without an entry.
    IStreamEventHandler* Find(int32_t kind);
    // Diagnostic sets the map owns: a new dump handler for each of AVC,
    // MVC, AC-3 and LPCM; a new mux-base handler for AVC with its linked
    // mux-dependent handler for MVC. Kinds already set keep their handler.
    HRESULT SetDumpHandlers();
    HRESULT SetMuxHandlers();
    void Clear() { m_handlers.clear(); }

private:
    std::map<int32_t, IStreamEventHandler*> m_handlers;
    std::vector<std::unique_ptr<IStreamEventHandler>> m_owned;
    NullStreamEventHandler m_null;
};
