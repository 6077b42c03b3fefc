// A board object on a simulated card, with what the tests look at: the
// 256-byte command blocks handed to the driver, DMA records, log lines.
#pragma once

#include "CCmdPkt.h"
#include "CVmx214Base.h"
#include "CardRig.h"

#include <atomic>
#include <string>
#include <vector>

namespace libtest {

class RecordingBoard : public qtx60::CVmx214Base
{
public:
    explicit RecordingBoard(std::atomic<bool>* deleted = nullptr) : m_deleted(deleted) {}
    ~RecordingBoard() override
    {
        if (m_deleted)
            *m_deleted = true;
    }

    uint32_t SendCommand2(const void* header, const void* payload, uint32_t payloadLength) override
    {
        std::vector<uint8_t> block(256, 0);
        if (payloadLength <= 240) {
            std::memcpy(block.data(), header, 16);
            std::memcpy(block.data() + 16, payload, payloadLength);
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_blocks.push_back(block);
        }
        return CVmx214Base::SendCommand2(header, payload, payloadLength);
    }
    uint32_t ReadDmaIo(const qtx60::DmaRecord* record) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_dmaFlags.push_back(record->flags);
        }
        return CVmx214Base::ReadDmaIo(record);
    }

    std::vector<std::vector<uint8_t>> blocks()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_blocks;
    }
    std::vector<uint32_t> dmaReadFlags()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_dmaFlags;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_blocks.clear();
        m_dmaFlags.clear();
    }

private:
    std::atomic<bool>* m_deleted;
    std::mutex m_mutex;
    std::vector<std::vector<uint8_t>> m_blocks;
    std::vector<uint32_t> m_dmaFlags;
};

struct LogLines
{
    std::mutex mutex;
    std::vector<std::string> lines;
    static void sink(void* context, int, uint32_t, const char* text)
    {
        auto* self = static_cast<LogLines*>(context);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->lines.emplace_back(text);
    }
    int count(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (const auto& l : lines)
            n += l.find(text) != std::string::npos;
        return n;
    }
};

} // namespace libtest
