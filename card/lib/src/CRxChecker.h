// Receive checker: per open receive stream (a ticket) a queue of the frame
// numbers that carry new data for it, filled once per frame on the checker
// thread and taken one frame at a time by the caller.
#pragma once

#include "CFrmLogChecker.h"

#include <deque>
#include <list>
#include <memory>

namespace qtx60 {

using StreamCallback = void (*)(uint32_t userValue);

constexpr uint32_t kRxNoFrame = 0x10000001;
constexpr uint32_t kRxFrameGone = 0x10000004;
constexpr uint32_t kRxUnknownTicket = 0x90000005;

// What TakeFrame fills; a field no rule sets keeps the caller's value.
struct RxFrameInfo
{
    uint32_t sequence = 0;
    uint32_t headerWord = 0;
    uint32_t thirdWord = 0;
    uint32_t address = 0;
    uint32_t addressKind = 0;
    uint32_t fourthWord = 0;
    uint32_t statusByte = 0;
    uint32_t blockWord0 = 0;
    uint32_t blockWord1 = 0;
    uint32_t timecode = 0;
};

class CRxChecker : public CFrmLogChecker
{
public:
    static constexpr uint32_t kSlot = 1;
    static constexpr size_t kQueueLimit = 15;
    static constexpr size_t kBlockBytes = 40;

    CRxChecker(IVmx214Ctrl* ctrl, CFSyncMng* sync);
    // The thread is stopped while the tickets it checks still exist.
    ~CRxChecker() override;

    // A negative handle opens a ticket and receives its id; otherwise the
    // ticket with that id is closed.
    void SetStream(int32_t* handle, int32_t flags, int32_t port, int32_t addressSelector, int32_t fourthSelector,
                   int32_t blockSelector, StreamCallback callback, uint32_t userValue);
    uint32_t HasStream(int32_t ticket);
    uint32_t FramesWaiting(int32_t ticket);
    uint32_t StreamCount();
    // latestWaiting: in, 1 to skip to the newest frame; out, frames waiting.
    // block, when given, receives kBlockBytes bytes.
    virtual uint32_t TakeFrame(int32_t ticket, RxFrameInfo* out, uint8_t* block, int32_t* latestWaiting,
                               uint32_t* gap);

protected:
    struct Ticket
    {
        int32_t id = 0;
        int32_t flags = 0;
        int32_t port = 0;
        int32_t addressSelector = -1;
        int32_t fourthSelector = -1;
        int32_t blockSelector = -1;
        int32_t lost = 0;
        StreamCallback callback = nullptr;
        uint32_t userValue = 0;
        std::deque<int32_t> queue;
    };
    static constexpr int kRecords = 16;

    void CheckFrame(const uint8_t* stateRecord, const uint8_t* frameLogRecord, uint32_t remaining) override;
    // Fills the outputs from the records of one frame.
    virtual void Fill(const Ticket& t, const uint8_t* state, const uint8_t* frameLog, RxFrameInfo* out,
                      uint8_t* block);

    void KeepRecords(const uint8_t* state, const uint8_t* frameLog);
    void Append(Ticket& t, int index, int32_t value, bool newestOnly);
    void CallBack(Ticket& t);
    bool InsideCallback(int32_t ticket);
    Ticket* Find(int32_t ticket);
    uint32_t Take(Ticket& t, bool stopBeforeGap, uint32_t goneResult, RxFrameInfo* out, uint8_t* block,
                  int32_t* latestWaiting, uint32_t* gap);
    void Log(int level, uint32_t category, const char* format, ...) __attribute__((format(printf, 4, 5)));

    std::mutex m_main;
    std::list<Ticket> m_tickets;
    uint32_t m_previousInputState = 0;
    uint8_t m_records[kRecords][2][CFSyncMng::kRecordBytes] = {};
    int m_recordNewest = -1;
    int m_recordCount = 0;
    // Re-entry guard: the ticket whose callback runs, and on which thread.
    std::mutex m_currentLock;
    int32_t m_current = -1;
    std::thread::id m_currentThread;
    uint32_t m_lostCategory = 1024;
};

class CRxCheckerJrt : public CRxChecker
{
public:
    using CRxChecker::CRxChecker;
    uint32_t TakeFrame(int32_t ticket, RxFrameInfo* out, uint8_t* block, int32_t* latestWaiting,
                       uint32_t* gap) override;

protected:
    void CheckFrame(const uint8_t* stateRecord, const uint8_t* frameLogRecord, uint32_t remaining) override;
    void Fill(const Ticket& t, const uint8_t* state, const uint8_t* frameLog, RxFrameInfo* out,
              uint8_t* block) override;
};

class CRxCheckerQtx60 : public CRxChecker
{
public:
    using CRxChecker::CRxChecker;
    uint32_t TakeFrame(int32_t ticket, RxFrameInfo* out, uint8_t* block, int32_t* latestWaiting,
                       uint32_t* gap) override;
    // Code of one 4-bit block status value as handed to the caller.
    static uint8_t NibbleCode(uint8_t value);

protected:
    void CheckFrame(const uint8_t* stateRecord, const uint8_t* frameLogRecord, uint32_t remaining) override;
    void Fill(const Ticket& t, const uint8_t* state, const uint8_t* frameLog, RxFrameInfo* out,
              uint8_t* block) override;
};

// The variant that reads the records of the board with this id.
std::unique_ptr<CRxChecker> CreateRxChecker(uint32_t boardId, IVmx214Ctrl* ctrl, CFSyncMng* sync);

} // namespace qtx60
