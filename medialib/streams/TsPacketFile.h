// Packet access to one transport-stream file: the packet size (188, or 192
// with a 4-byte arrival-time prefix) found from the first bytes, and the
// packet count ending at the last packet that has its sync byte.
#pragma once

#include <cstdint>

#include "core/KuCriticalSection.h"
#include "fileio/_KuString.h"
#include "params/ParamTypes.h"

class BufferedFileReader;
class BufferedFileReaderCache;

class TsPacketFile
{
public:
    static constexpr uint32_t kMaxPacketSize = 192;

    explicit TsPacketFile(BufferedFileReaderCache* cache) : m_cache(cache) {}
    ~TsPacketFile() { Close(); }
    TsPacketFile(const TsPacketFile&) = delete;
    TsPacketFile& operator=(const TsPacketFile&) = delete;

    // Opens through the cache and detects the layout; the reader is
    // released again when detection fails.
    HRESULT Open(const _KuString& path);
    // Opens with a layout known from an earlier look at the file.
    HRESULT Reopen(const _KuString& path, uint32_t packetSize, uint32_t packetCount, uint8_t prefix);
    HRESULT Detect();
    HRESULT FindLastPacket(uint32_t* index);
    // Reads packet-size bytes of the packet into buffer (kMaxPacketSize).
    HRESULT ReadPacket(uint32_t index, uint8_t* buffer);
    HRESULT GetPacketSize(uint32_t* size) const;
    HRESULT GetPacketCount(uint32_t* count) const;
    uint8_t Prefix() const { return m_prefix; }
    HRESULT Close();

private:
    HRESULT ReadAt(uint64_t position, uint8_t* buffer, uint32_t size);

    KuCriticalSection m_lock{"TsPacketFile"};
    BufferedFileReaderCache* m_cache;
    BufferedFileReader* m_reader = nullptr;
    uint32_t m_packetSize = 0;
    uint32_t m_packetCount = 0;
    uint8_t m_prefix = 0;
};
