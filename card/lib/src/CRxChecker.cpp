#include "CRxChecker.h"

#include "IVmx214Base.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace qtx60 {
namespace {

uint32_t Host32(const uint8_t* record, size_t offset)
{
    uint32_t v = 0;
    std::memcpy(&v, record + offset, 4);
    return v;
}

uint32_t Be32(const uint8_t* record, size_t offset)
{
    const uint8_t* p = record + offset;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

uint32_t ByteOf(uint32_t word, int k)
{
    return (word >> (8 * k)) & 0xFF;
}

// The base layout's input test on a state value S of one input.
void InputTest(int32_t flags, uint32_t s, uint32_t previous, int32_t sequence, int32_t& value, bool& gap)
{
    if (flags & 2) {
        if (s & 3)
            value = sequence;
        gap = (s & 2) != 0;
    } else if (flags & 1) {
        if (s == 6)
            value = sequence;
        gap = previous > 4 && s == 4;
    } else if ((flags & 0xF) == 0) {
        value = sequence;
    }
}

} // namespace

CRxChecker::CRxChecker(IVmx214Ctrl* ctrl, CFSyncMng* sync) : CFrmLogChecker(ctrl, sync, kSlot) {}

CRxChecker::~CRxChecker()
{
    Stop();
}

void CRxChecker::Log(int level, uint32_t category, const char* format, ...)
{
    IVmx214Base* base = m_ctrl ? m_ctrl->GetBoardBase() : nullptr;
    if (!base)
        return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    base->Log(level, category, "%s", text);
}

void CRxChecker::SetStream(int32_t* handle, int32_t flags, int32_t port, int32_t addressSelector,
                           int32_t fourthSelector, int32_t blockSelector, StreamCallback callback, uint32_t userValue)
{
    if (!handle)
        return;
    std::lock_guard<std::mutex> lock(m_main);
    if (*handle >= 0) {
        m_tickets.remove_if([&](const Ticket& t) { return t.id == *handle; });
        return;
    }
    // The smallest id no open ticket uses.
    int32_t id = 0;
    for (; id < static_cast<int32_t>(m_tickets.size()); ++id) {
        bool used = false;
        for (const Ticket& t : m_tickets)
            used = used || t.id == id;
        if (!used)
            break;
    }
    Ticket t;
    t.id = id;
    t.flags = flags;
    t.port = port;
    t.addressSelector = addressSelector;
    t.fourthSelector = fourthSelector;
    t.blockSelector = blockSelector;
    t.callback = callback;
    t.userValue = userValue;
    m_tickets.push_back(std::move(t));
    *handle = id;
}

bool CRxChecker::InsideCallback(int32_t ticket)
{
    std::lock_guard<std::mutex> lock(m_currentLock);
    return m_current == ticket && m_currentThread == std::this_thread::get_id();
}

CRxChecker::Ticket* CRxChecker::Find(int32_t ticket)
{
    for (Ticket& t : m_tickets)
        if (t.id == ticket)
            return &t;
    return nullptr;
}

uint32_t CRxChecker::HasStream(int32_t ticket)
{
    if (InsideCallback(ticket))
        return kCheckerEventInvalid;
    std::lock_guard<std::mutex> lock(m_main);
    return Find(ticket) ? 1 : 0;
}

uint32_t CRxChecker::FramesWaiting(int32_t ticket)
{
    if (InsideCallback(ticket))
        return kCheckerEventInvalid;
    std::lock_guard<std::mutex> lock(m_main);
    const Ticket* t = Find(ticket);
    return t ? static_cast<uint32_t>(t->queue.size()) : 0;
}

uint32_t CRxChecker::StreamCount()
{
    std::lock_guard<std::mutex> lock(m_main);
    return static_cast<uint32_t>(m_tickets.size());
}

void CRxChecker::KeepRecords(const uint8_t* state, const uint8_t* frameLog)
{
    m_recordNewest = (m_recordNewest + 1) % kRecords;
    std::memcpy(m_records[m_recordNewest][0], state, CFSyncMng::kRecordBytes);
    std::memcpy(m_records[m_recordNewest][1], frameLog, CFSyncMng::kRecordBytes);
    if (m_recordCount < kRecords)
        ++m_recordCount;
}

void CRxChecker::Append(Ticket& t, int index, int32_t value, bool newestOnly)
{
    if (newestOnly && !t.queue.empty()) {
        t.queue.pop_front();
    } else if (t.queue.size() >= kQueueLimit) {
        t.queue.pop_front();
        ++t.lost;
        if (m_lostCategory == 1024)
            Log(3, 1024, "Rx%d %d Lost=%d", t.port, index, t.lost);
        else
            Log(3, m_lostCategory, "Rx%d Lost=%d", index, t.lost);
    }
    // This runs on the checker thread, where nobody could catch: a frame that
    // cannot be queued counts as lost instead of ending the process.
    try {
        t.queue.push_back(value);
    } catch (const std::bad_alloc&) {
        ++t.lost;
    }
}

void CRxChecker::CallBack(Ticket& t)
{
    if (t.queue.empty() || !t.callback)
        return;
    {
        std::lock_guard<std::mutex> lock(m_currentLock);
        m_current = t.id;
        m_currentThread = std::this_thread::get_id();
    }
    t.callback(t.userValue);
    std::lock_guard<std::mutex> lock(m_currentLock);
    m_current = -1;
}

void CRxChecker::CheckFrame(const uint8_t* state, const uint8_t* frameLog, uint32_t)
{
    std::lock_guard<std::mutex> lock(m_main);
    KeepRecords(state, frameLog);
    const int32_t sequence = static_cast<int32_t>(Host32(state, 4));
    const uint32_t inputState = Host32(state, 144);
    int index = 0;
    for (Ticket& t : m_tickets) {
        int32_t value = -1;
        bool gap = false;
        if (t.port == 0) {
            if (Host32(state, 128) != 0)
                value = sequence;
        } else if (t.port == 4 || t.port == 5) {
            const int n = t.port - 4;
            if (Host32(state, 160 + 4 * n) != 0)
                InputTest(t.flags, inputState >> (8 * n), m_previousInputState >> (8 * n), sequence, value, gap);
        }
        if (value != -1)
            Append(t, index, value, false);
        if (gap)
            Append(t, index, -1, false);
        CallBack(t);
        ++index;
    }
    m_previousInputState = inputState;
}

uint32_t CRxChecker::Take(Ticket& t, bool stopBeforeGap, uint32_t goneResult, RxFrameInfo* out, uint8_t* block,
                          int32_t* latestWaiting, uint32_t* gap)
{
    auto& q = t.queue;
    if (q.empty()) {
        if (latestWaiting)
            *latestWaiting = 0;
        return kRxNoFrame;
    }
    if (latestWaiting && *latestWaiting == 1)
        while (q.front() != -1 && q.size() > 1 && !(stopBeforeGap && q[1] == -1))
            q.pop_front();
    if (q.front() == -1) {
        if (gap)
            *gap = stopBeforeGap ? (1u | (t.flags & 0x10)) : 1u;
        if (stopBeforeGap && out)
            out->addressKind = static_cast<uint32_t>(t.port);
    } else {
        for (;;) {
            const uint8_t* found = nullptr;
            const uint8_t* foundLog = nullptr;
            for (int age = 0; age < m_recordCount && !found; ++age) {
                const int slot = (m_recordNewest - age + kRecords) % kRecords;
                if (static_cast<int32_t>(Host32(m_records[slot][0], 4)) == q.front()) {
                    found = m_records[slot][0];
                    foundLog = m_records[slot][1];
                }
            }
            if (found) {
                if (out)
                    Fill(t, found, foundLog, out, block);
                break;
            }
            q.pop_front();
            if (q.empty()) {
                if (latestWaiting)
                    *latestWaiting = 0;
                return goneResult;
            }
        }
    }
    if (latestWaiting)
        *latestWaiting = static_cast<int32_t>(q.size());
    q.pop_front();
    return 0;
}

uint32_t CRxChecker::TakeFrame(int32_t ticket, RxFrameInfo* out, uint8_t* block, int32_t* latestWaiting,
                               uint32_t* gap)
{
    if (InsideCallback(ticket))
        return kCheckerEventInvalid;
    std::lock_guard<std::mutex> lock(m_main);
    Ticket* t = Find(ticket);
    if (!t)
        return kRxUnknownTicket;
    return Take(*t, false, kRxNoFrame, out, block, latestWaiting, gap);
}

void CRxChecker::Fill(const Ticket& t, const uint8_t* state, const uint8_t*, RxFrameInfo* out, uint8_t* block)
{
    out->sequence = Host32(state, 4);
    out->headerWord = Host32(state, 8);
    switch (t.addressSelector) {
    case 1: out->address = Be32(state, 128); out->addressKind = 0; break;
    case 16: out->address = Be32(state, 160); out->addressKind = 4; break;
    case 32: out->address = Be32(state, 164); out->addressKind = 5; break;
    default: break;
    }
    bool fourth = true;
    if (t.flags & 0x100)
        out->fourthWord = Host32(state, 24);
    else if (t.fourthSelector == 0)
        out->fourthWord = Be32(state, 168);
    else if (t.fourthSelector == 1)
        out->fourthWord = Be32(state, 172);
    else
        fourth = false;
    if (fourth)
        out->statusByte = state[23];
    if (t.blockSelector == 0) {
        out->blockWord0 = Host32(state, 104);
        out->blockWord1 = Host32(state, 108);
        if (block) {
            std::memcpy(block, state + 80, 8);
            std::memcpy(block + 24, state + 84, 16);
        }
    }
    out->timecode = Host32(state, 144) & 0xFFFF;
}

void CRxCheckerJrt::CheckFrame(const uint8_t* state, const uint8_t* frameLog, uint32_t)
{
    std::lock_guard<std::mutex> lock(m_main);
    m_lostCategory = 2048;
    KeepRecords(state, frameLog);
    const int32_t sequence = static_cast<int32_t>(Host32(state, 4));
    int index = 0;
    for (Ticket& t : m_tickets) {
        if (sequence != -1)
            Append(t, index, sequence, false);
        CallBack(t);
        ++index;
    }
}

uint32_t CRxCheckerJrt::TakeFrame(int32_t ticket, RxFrameInfo* out, uint8_t* block, int32_t* latestWaiting,
                                  uint32_t* gap)
{
    if (InsideCallback(ticket))
        return kCheckerEventInvalid;
    std::lock_guard<std::mutex> lock(m_main);
    Ticket* t = Find(ticket);
    if (!t) {
        Log(2, 256, "Invalid TicketId=%d", ticket);
        return kRxUnknownTicket;
    }
    if (t->fourthSelector != 0 && t->fourthSelector != 1) {
        Log(2, 256, "Invalid TicketId=%d port=%d", ticket, t->fourthSelector);
        return kRxUnknownTicket;
    }
    return Take(*t, false, kRxNoFrame, out, block, latestWaiting, gap);
}

void CRxCheckerJrt::Fill(const Ticket& t, const uint8_t* state, const uint8_t*, RxFrameInfo* out, uint8_t*)
{
    const int p = t.fourthSelector;
    out->sequence = Be32(state, 4);
    out->headerWord = Be32(state, 8);
    out->fourthWord = Be32(state, 152 + 4 * p);
    out->statusByte = state[148 + p];
    out->timecode = 0;
}

uint8_t CRxCheckerQtx60::NibbleCode(uint8_t value)
{
    const uint8_t e = (value & 8) ? 4 : 0;
    switch (value & 7) {
    case 0: return e ? 2 : 1;
    case 1: return 0x10 + e;
    case 2: return 0x12 + e;
    case 4: return 0x13 + e;
    case 5: return 0x14 + e;
    case 6: return 0x11 + e;
    default: return 0;
    }
}

void CRxCheckerQtx60::CheckFrame(const uint8_t* state, const uint8_t* frameLog, uint32_t)
{
    std::lock_guard<std::mutex> lock(m_main);
    m_lostCategory = 2048;
    KeepRecords(state, frameLog);
    const int32_t sequence = static_cast<int32_t>(Host32(state, 4));
    const uint32_t low = Be32(state, 16), high = Be32(state, 20);
    int index = 0;
    for (Ticket& t : m_tickets) {
        int32_t value = -1;
        bool gap = false;
        if (t.port >= 0 && t.port <= 3) {
            const bool present = Be32(state, 32 + 4 * t.port) != 0;
            const uint32_t b = ByteOf(low, t.port), h = b >> 4, l = b & 0xF;
            if (t.flags & 2) {
                if (present && l == 2) {
                    if (h & 3)
                        value = sequence;
                    gap = (h & 2) != 0;
                }
            } else if (t.flags & 1) {
                if (present && l == 1) {
                    if (h & 1)
                        value = sequence;
                    gap = (h & 2) != 0;
                }
            } else if ((t.flags & 0xF) == 0 && present) {
                value = sequence;
            }
        } else if (t.port >= 4 && t.port <= 7) {
            const int n = t.port - 4;
            if (Be32(state, 32 + 4 * t.port) != 0)
                InputTest(t.flags, high >> (8 * n), m_previousInputState >> (8 * n), sequence, value, gap);
        }
        const bool newestOnly = (t.flags & 0x200) != 0;
        if (value != -1)
            Append(t, index, value, newestOnly);
        if (gap)
            Append(t, index, -1, newestOnly);
        CallBack(t);
        ++index;
    }
    m_previousInputState = high;
}

uint32_t CRxCheckerQtx60::TakeFrame(int32_t ticket, RxFrameInfo* out, uint8_t* block, int32_t* latestWaiting,
                                    uint32_t* gap)
{
    if (InsideCallback(ticket))
        return kCheckerEventInvalid;
    std::lock_guard<std::mutex> lock(m_main);
    Ticket* t = Find(ticket);
    if (!t)
        return kRxUnknownTicket;
    return Take(*t, true, kRxFrameGone, out, block, latestWaiting, gap);
}

void CRxCheckerQtx60::Fill(const Ticket& t, const uint8_t* state, const uint8_t* frameLog, RxFrameInfo* out,
                           uint8_t* block)
{
    out->sequence = Host32(state, 4);
    out->headerWord = Host32(state, 8);
    const uint32_t low = Be32(state, 16);
    const int k = t.blockSelector;
    if (k >= 0 && k <= 3) {
        out->addressKind = k;
        out->blockWord0 = Be32(state, 80 + 4 * k) & 0x7FFFFFFF;
        out->blockWord1 = Be32(state, 96 + 4 * k);
        out->headerWord = Be32(state, 192 + 4 * k);
        out->thirdWord = Be32(state, 208 + 4 * k);
        out->timecode = ByteOf(low, k);
        if (block) {
            for (int m = 0; m < 8; ++m) {
                const uint8_t b = frameLog[16 + 8 * k + m];
                block[8 + 2 * m] = NibbleCode(b >> 4);
                block[9 + 2 * m] = NibbleCode(b & 0xF);
            }
            std::memcpy(block + 24, frameLog + 192 + 16 * k, 16);
        }
    }
    const int f = t.fourthSelector;
    if (f >= 0 && f <= 3) {
        out->addressKind = f;
        out->fourthWord = Be32(state, 64 + 4 * f) & 0x7FFFFFFF;
        out->headerWord = Be32(state, 192 + 4 * f);
        out->thirdWord = Be32(state, 208 + 4 * f);
        out->timecode = ByteOf(low, f);
        out->statusByte = ByteOf(Be32(state, 24), f);
    }
    const int s = t.addressSelector;
    if (s >= 0 && s <= 7) {
        const int n = s & 3;
        out->addressKind = s;
        out->address = Be32(state, 32 + 4 * s) & 0x7FFFFFFF;
        out->headerWord = Be32(state, 192 + 4 * n);
        out->thirdWord = Be32(state, 208 + 4 * n);
        out->timecode = s < 4 ? ByteOf(low, s)
                              : (ByteOf(Be32(state, 120), n) << 16) | (ByteOf(Be32(state, 124), n) << 8) |
                                    ByteOf(Be32(state, 20), n);
    }
    out->timecode |= uint32_t(state[13]) << 24;
}

std::unique_ptr<CRxChecker> CreateRxChecker(uint32_t boardId, IVmx214Ctrl* ctrl, CFSyncMng* sync)
{
    if (boardId == 0x90C0)
        return std::make_unique<CRxCheckerQtx60>(ctrl, sync);
    if (boardId >= 0x7501 && boardId <= 0x7503)
        return std::make_unique<CRxCheckerJrt>(ctrl, sync);
    return std::make_unique<CRxChecker>(ctrl, sync);
}

} // namespace qtx60
