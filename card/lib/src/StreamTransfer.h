// Between the codec chips and the stream utility: the queue of encoded
// pictures an encoder chip reports (CEncTrans), the pushed-picture count a
// decoder chip pulls against (CDecTrans), and the small timecode and rate
// helpers they and the video manager share.
#pragma once

#include "CTeskDecCtrl.h"
#include "CTeskEncMng.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace qtx60 {

struct EncodedPictureRecord
{
    uint32_t words[16];
};

using TransferCallback = void (*)(void* argument);

class CEncTrans : public CEncData
{
public:
    void Reset(int32_t chip, uint32_t capacity, CVmx214Base* board, TransferCallback callback, void* context);
    void Release();

    int OnEncoded(const uint8_t* hostBuffer, uint32_t boardAddress, uint32_t size, const uint8_t* info,
                  uint32_t infoSize, uint32_t pictureType, uint32_t resultWord40, uint32_t pictureNumber,
                  uint32_t resultWord8, uint32_t flags) override;
    // Queue length; the oldest record's size when there is one.
    uint32_t Peek(uint32_t* outSize);
    // Queue length before the call; the oldest record moves to outRecord.
    uint32_t Take(EncodedPictureRecord* outRecord);
    // Waits until a record is queued or the time passes; false on time-out.
    bool WaitForRecord(uint32_t timeoutMs);

    int32_t Chip() const { return m_chip; }
    uint32_t Lost() const;
    uint32_t Taken() const;
    uint32_t QueuedBytes() const;

private:
    int32_t m_chip = -1;
    uint32_t m_taken = 0, m_lost = 0, m_queuedBytes = 0, m_capacity = 0;
    CVmx214Base* m_board = nullptr;
    TransferCallback m_callback = nullptr;
    void* m_context = nullptr;
    mutable std::mutex m_lock;
    std::condition_variable m_queued;
    std::deque<EncodedPictureRecord> m_queue;
};

class CDecTrans : public CDecData
{
public:
    // record: word 6 receives the pending count, word 7 = 1 asks for a
    // notification on every request.
    void Reset(TransferCallback callback, uint32_t* record);
    void Pushed() { ++m_pending; }
    int32_t Pending() const { return m_pending.load(); }

    uint32_t Read(void* readContext, uint8_t* destination, uint32_t* outSize, uint32_t* request) override;
    int32_t Seek(int32_t, int32_t*) override { return 0; }
    void SetDirectionSpeed(int32_t) override {}
    uint32_t GetPictureKind() override { return 0; }
    uint32_t GetNextSize(uint32_t*, uint8_t*, uint32_t*, uint32_t*) override { return 0; }
    uint32_t GetMode() override { return 0; }
    uint32_t GetTimecode(void*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*) override { return 0; }

private:
    // Requests are pushed by the command thread and read by the result
    // parser: the count is atomic, the callback and its record change under
    // the lock.
    std::atomic<int32_t> m_pending{1};
    std::mutex m_lock;
    TransferCallback m_callback = nullptr;
    uint32_t* m_record = nullptr;
};

// Each byte's low 6 bits as two BCD digits; all ones stays all ones.
uint32_t ToBcdTimecode(uint32_t word);
// 0 for 30/60 frame rates, 1 for 25/50, -1 otherwise or unknown id.
int32_t GetRateClass(uint32_t formatId);
// 3 for 25/50, 2 for 30/60, 9 for 24, -1 otherwise or unknown id.
int32_t GetRateCode(uint32_t formatId);
void SleepShort();

} // namespace qtx60
