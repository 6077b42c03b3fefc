// A board for codec chip tests: command packets and memory writes are kept
// instead of reaching a card.
#pragma once

#include "CVmx214Base.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace chiptest {

// A board that keeps every command packet instead of sending it.
class CommandLog : public qtx60::CVmx214Base
{
public:
    uint32_t SetCommand(const void* header, const void* payload, uint32_t payloadLength) override
    {
        std::vector<uint32_t> words(4 + payloadLength / 4);
        std::memcpy(words.data(), header, 16);
        std::memcpy(words.data() + 4, payload, payloadLength);
        std::lock_guard<std::mutex> lock(m_mutex);
        packets.push_back(words);
        return 0;
    }
    // Packets of one firmware command code.
    std::vector<std::vector<uint32_t>> of(uint32_t code)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::vector<uint32_t>> out;
        for (const auto& p : packets)
            if ((p[1] & 0xFFFF) == code)
                out.push_back(p);
        return out;
    }
    uint32_t DmaWrite(const void* buffer, int32_t boardAddress, int32_t size, uint32_t) override
    {
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        std::lock_guard<std::mutex> lock(m_mutex);
        writes.push_back({static_cast<uint32_t>(boardAddress), std::vector<uint8_t>(bytes, bytes + size), buffer});
        return 0;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        packets.clear();
        writes.clear();
    }
    struct Write
    {
        uint32_t address;
        std::vector<uint8_t> bytes;
        const void* source;
    };
    std::vector<std::vector<uint32_t>> packets;
    std::vector<Write> writes;

private:
    std::mutex m_mutex;
};

} // namespace chiptest
