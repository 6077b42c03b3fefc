#include "CRs422Mng.h"
#include "ManagerWaits.h"

#include <chrono>
#include <cstring>

namespace qtx60 {

namespace {

uint32_t get32(const uint8_t* p, uint32_t offset)
{
    uint32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}

uint32_t swap32(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24); }

// Command bytes as the transmit packets read them: 24 bytes, zero beyond
// what the caller gave.
struct CommandBytes
{
    uint8_t bytes[24] = {};
    CommandBytes(const void* record, uint32_t size)
    {
        if (record)
            std::memcpy(bytes, record, size < sizeof bytes ? size : sizeof bytes);
    }
};

} // namespace

CRs422Lib::CRs422Lib(CCmdPkt* packets, CVmx214Base* board, int32_t portNo) : CBaseMng(packets, board), m_portNo(portNo)
{
}

uint32_t CRs422Lib::NextId()
{
    std::lock_guard<std::mutex> lock(m_idLock);
    ++m_idCounter;
    if ((m_idCounter & 0xFFFF) == 0)
        m_idCounter = 0;
    m_ids.push_back(m_idCounter);
    return m_idCounter;
}

uint32_t CRs422Lib::TakeId()
{
    std::lock_guard<std::mutex> lock(m_idLock);
    if (m_ids.empty())
        return 0;
    uint32_t id = m_ids.front();
    m_ids.pop_front();
    return id;
}

uint32_t CRs422Lib::BoardIdForReplies()
{
    uint32_t status[2] = {};
    uint32_t id = m_board->ReadBoardId(nullptr, nullptr, status);
    if (id == kBoardIdReadFailed) {
        m_board->Log(2, 0x100, "use default device ID");
        return 0x90C0;
    }
    return id;
}

uint32_t CRs422Lib::ReadReply(void* dest, uint32_t mode)
{
    try {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Waits().rs422Ms);
        std::unique_lock<std::mutex> lock(m_replyLock);
        m_replyArrived = false;
        uint32_t id = TakeId();
        uint32_t sent = m_packets->Rs422Rx(static_cast<uint32_t>(m_portNo), mode);
        if (sent != 0)
            return sent;
        for (;;) {
            if (!m_replyCondition.wait_until(lock, deadline, [this] { return m_replyArrived; })) {
                m_board->Log(1, 2, "ERR RD RS422 TIMEOUT");
                return kMngTimeout;
            }
            m_replyArrived = false;
            if (mode == 1 && get32(m_reply, 52) != id)
                continue;
            break;
        }
        uint8_t reply[56];
        std::memcpy(reply, m_reply, sizeof reply);
        lock.unlock();
        if (dest && BoardIdForReplies() == 0x90C0)
            std::memcpy(dest, reply, sizeof reply);
        return 0;
    } catch (...) {
        return kMngTimeout;
    }
}

void CRs422Lib::OnReceive(const uint8_t* record)
{
    uint32_t id = BoardIdForReplies();
    std::lock_guard<std::mutex> lock(m_replyLock);
    if (id == 0x90C0 || (id >= 0x7500 && id <= 0x7503))
        std::memcpy(m_reply, record, 56);
    m_replyArrived = true;
    m_replyCondition.notify_all();
}

uint32_t CRs422Lib::SetCyclicRing(CyclicCallback callback, void* context, void* ring, uint32_t size)
{
    std::lock_guard<std::mutex> lock(m_cyclicLock);
    if (!callback || !ring) {
        m_cyclicCallback = nullptr;
        m_cyclicContext = nullptr;
        m_cyclicRing = nullptr;
        m_cyclicEntries = 0;
        m_unfetched.clear();
        return 0;
    }
    uint32_t entries = size / 16;
    if (size == 0 || size % 16 != 0 || (entries & (entries - 1)) != 0)
        return kMngInvalidParameter;
    m_cyclicCallback = callback;
    m_cyclicContext = context;
    m_cyclicRing = static_cast<uint8_t*>(ring);
    m_cyclicEntries = entries;
    m_cyclicCounter = 0;
    // Entries of an earlier ring are no longer there to fetch.
    m_unfetched.clear();
    return 0;
}

void CRs422Lib::OnCyclic(const uint8_t* record)
{
    std::lock_guard<std::mutex> lock(m_cyclicLock);
    if (!m_cyclicCallback)
        return;
    uint8_t* entry = m_cyclicRing + 16 * (m_cyclicCounter & (m_cyclicEntries - 1));
    entry[0] = static_cast<uint8_t>(m_cyclicCounter);
    entry[1] = record[40];
    entry[2] = record[44];
    entry[3] = 0;
    uint32_t words[3] = {swap32(get32(record, 16)), swap32(get32(record, 20)), get32(record, 48)};
    std::memcpy(entry + 4, words, sizeof words);
    if (m_unfetched.size() >= m_cyclicEntries)
        m_unfetched.pop_front();
    m_unfetched.push_back(entry);
    m_cyclicCounter = (m_cyclicCounter + 1) & 0x7FFFFFFF;
    m_cyclicCallback(m_cyclicContext);
}

uint32_t CRs422Lib::FetchCyclic(void* dest, uint32_t* outCount)
{
    std::lock_guard<std::mutex> lock(m_cyclicLock);
    if (outCount)
        *outCount = static_cast<uint32_t>(m_unfetched.size());
    if (dest && !m_unfetched.empty()) {
        std::memcpy(dest, m_unfetched.front(), 16);
        m_unfetched.pop_front();
    }
    return 0;
}

void CRs422Mng::CreatePorts()
{
    for (int32_t p = 0; p < 4; ++p)
        if (!m_ports[p])
            m_ports[p] = std::make_unique<CRs422Lib>(m_packets, m_board, p);
}

uint32_t CRs422Mng::Send(const void* record, uint32_t size, uint32_t port, uint32_t wantId)
{
    CRs422Lib* p = Port(port);
    if (!p)
        return kNotReady;
    uint32_t id = wantId ? p->NextId() : 0;
    CommandBytes bytes(record, size);
    uint32_t sent = m_packets->Rs422Tx(port, bytes.bytes, size, id);
    if (sent != 0)
        p->TakeId();
    return sent;
}

uint32_t CRs422Mng::SendLong(const void* record, uint32_t size, uint32_t port, uint32_t v1, uint32_t v2, uint32_t v3,
                             uint32_t v4)
{
    CommandBytes bytes(record, size);
    return m_packets->Rs422TxLong(port, bytes.bytes, size, v1, v2, v3, v4);
}

uint32_t CRs422Mng::Config(uint32_t select, uint32_t port) { return m_packets->Rs422Cfg(port, select); }

} // namespace qtx60
