#include "StreamTransfer.h"
#include "VideoFormats.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace qtx60 {

namespace {

constexpr size_t kMaxQueued = 64;

uint32_t roundKiB(uint32_t size) { return static_cast<uint32_t>((uint64_t(size) + 1023) & ~uint64_t(1023)); }

uint32_t infoWord(const uint8_t* info, uint32_t offset)
{
    uint32_t v;
    std::memcpy(&v, info + offset, 4);
    return v;
}

} // namespace

void CEncTrans::Reset(int32_t chip, uint32_t capacity, CVmx214Base* board, TransferCallback callback, void* context)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_chip = chip;
    m_capacity = capacity;
    m_board = board;
    m_callback = callback;
    m_context = context;
    m_taken = m_lost = m_queuedBytes = 0;
    m_queue.clear();
}

void CEncTrans::Release()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_chip = -1;
    m_taken = m_lost = m_queuedBytes = m_capacity = 0;
    m_queue.clear();
}

int CEncTrans::OnEncoded(const uint8_t*, uint32_t boardAddress, uint32_t size, const uint8_t* info,
                         uint32_t infoSize, uint32_t pictureType, uint32_t resultWord40, uint32_t pictureNumber,
                         uint32_t resultWord8, uint32_t flags)
{
    EncodedPictureRecord r{};
    r.words[1] = boardAddress;
    r.words[2] = size;
    if (infoSize != 0 && info) {
        r.words[7] = infoWord(info, 0);
        r.words[8] = infoWord(info, 4);
        r.words[13] = infoWord(info, 8);
        r.words[14] = infoWord(info, 12);
        if ((flags >> 8) & 0xF && infoSize >= 72) {
            for (int i = 0; i < 3; ++i)
                r.words[3 + i] = (infoWord(info, 60 + 4 * i) + 7) / 8;
            r.words[6] = size - r.words[3] - r.words[4] - r.words[5];
            if (m_board)
                m_board->Log(4, 0x10000, "Enc%d ICC %07x=%06x+%06x+%06x+%06x", m_chip, size, r.words[3], r.words[4],
                             r.words[5], r.words[6]);
        }
    }
    r.words[9] = pictureType;
    r.words[10] = resultWord40;
    r.words[11] = pictureNumber;
    r.words[12] = resultWord8;
    r.words[15] = flags & 0xFF;
    TransferCallback callback;
    void* context;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_queuedBytes += roundKiB(size);
        if (m_queue.size() > kMaxQueued || m_queuedBytes > m_capacity) {
            do {
                if (m_queue.empty())
                    break;
                m_queuedBytes -= std::min(m_queuedBytes, roundKiB(m_queue.front().words[2]));
                m_queue.pop_front();
                ++m_lost;
                if (m_board)
                    m_board->Log(2, 0x10000, "Enc%d Lost=%d Size=%08x/%08x", m_chip, m_lost, m_queuedBytes,
                                 m_capacity);
            } while (m_queuedBytes > m_capacity);
        }
        m_queue.push_back(r);
        callback = m_callback;
        context = m_context;
    }
    m_queued.notify_all();
    if (callback)
        callback(context);
    return 0;
}

uint32_t CEncTrans::Peek(uint32_t* outSize)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_queue.empty() && outSize)
        *outSize = m_queue.front().words[2];
    return static_cast<uint32_t>(m_queue.size());
}

uint32_t CEncTrans::Take(EncodedPictureRecord* outRecord)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const uint32_t length = static_cast<uint32_t>(m_queue.size());
    if (length == 0 || !outRecord)
        return length;
    *outRecord = m_queue.front();
    if (m_board)
        m_board->Log(3, 0x10000, "Enc%d GET %6d(%d) Buff=%08x (%d)", m_chip, m_lost + m_taken, m_lost,
                     m_queuedBytes, length);
    m_queue.pop_front();
    m_queuedBytes -= std::min(m_queuedBytes, roundKiB(outRecord->words[2]));
    ++m_taken;
    return length;
}

bool CEncTrans::WaitForRecord(uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    return m_queued.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !m_queue.empty(); });
}

uint32_t CEncTrans::Lost() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_lost;
}

uint32_t CEncTrans::Taken() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_taken;
}

uint32_t CEncTrans::QueuedBytes() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_queuedBytes;
}

void CDecTrans::Reset(TransferCallback callback, uint32_t* record)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_pending = 1;
    m_callback = callback;
    m_record = record;
}

uint32_t CDecTrans::Read(void*, uint8_t*, uint32_t* outSize, uint32_t*)
{
    TransferCallback callback;
    uint32_t* record;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        callback = m_callback;
        record = m_record;
    }
    const int32_t pending = --m_pending;
    if (record)
        record[6] = static_cast<uint32_t>(pending);
    if (outSize)
        *outSize = 0;
    if (pending > 0 && (!record || record[7] != 1))
        return 0;
    if (callback)
        callback(record);
    return 0;
}

uint32_t ToBcdTimecode(uint32_t word)
{
    if (word == 0xFFFFFFFFu)
        return word;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t v = (word >> shift) & 0x3F;
        out |= ((v / 10) << 4 | (v % 10)) << shift;
    }
    return out;
}

int32_t GetRateClass(uint32_t formatId)
{
    int row = FormatRowOfCode(formatId);
    if (row < 0)
        return -1;
    switch (FormatRow(row).rate) {
    case 30: case 60: return 0;
    case 25: case 50: return 1;
    default: return -1;
    }
}

int32_t GetRateCode(uint32_t formatId)
{
    int row = FormatRowOfCode(formatId);
    if (row < 0)
        return -1;
    switch (FormatRow(row).rate) {
    case 25: case 50: return 3;
    case 30: case 60: return 2;
    case 24: return 9;
    default: return -1;
    }
}

void SleepShort() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

} // namespace qtx60
