// The card's four RS-422 ports. Each port matches replies to the commands
// that asked for them by 16-bit transmit ids, lets a caller wait for a
// reply, and keeps a ring of cyclic data for a caller.
#pragma once

#include "CBaseMng.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace qtx60 {

using CyclicCallback = void (*)(void* context);

class CRs422Lib : public CBaseMng
{
public:
    CRs422Lib(CCmdPkt* packets, CVmx214Base* board, int32_t portNo);

    uint32_t NextId();
    uint32_t TakeId();
    // mode 1: wait for the reply to the oldest transmit; 2: any reply.
    uint32_t ReadReply(void* dest, uint32_t mode);
    void OnReceive(const uint8_t* record);
    void OnCyclic(const uint8_t* record);
    uint32_t SetCyclicRing(CyclicCallback callback, void* context, void* ring, uint32_t size);
    uint32_t FetchCyclic(void* dest, uint32_t* outCount);

private:
    uint32_t BoardIdForReplies();

    int32_t m_portNo;
    uint32_t m_idCounter = 0;
    std::mutex m_idLock;
    std::deque<uint32_t> m_ids;
    uint8_t m_reply[80] = {};
    bool m_replyArrived = false;
    std::mutex m_replyLock;
    std::condition_variable m_replyCondition;
    std::mutex m_cyclicLock;
    CyclicCallback m_cyclicCallback = nullptr;
    void* m_cyclicContext = nullptr;
    uint8_t* m_cyclicRing = nullptr;
    uint32_t m_cyclicEntries = 0;
    uint32_t m_cyclicCounter = 0;
    std::deque<uint8_t*> m_unfetched;
};

class CRs422Mng : public CBaseMng
{
public:
    using CBaseMng::CBaseMng;
    // Makes the ports that do not exist yet; std::bad_alloc when memory is
    // short.
    void CreatePorts();
    CRs422Lib* Port(uint32_t port) const { return port < 4 ? m_ports[port].get() : nullptr; }
    uint32_t SendLong(const void* record, uint32_t size, uint32_t port, uint32_t v1, uint32_t v2, uint32_t v3,
                      uint32_t v4);
    uint32_t Config(uint32_t select, uint32_t port);
    uint32_t Send(const void* record, uint32_t size, uint32_t port, uint32_t wantId);

private:
    std::unique_ptr<CRs422Lib> m_ports[4];
};

} // namespace qtx60
