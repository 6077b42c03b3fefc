// The table through which the non-streaming frame provider hands a frame
// from its requester to its reader thread and on to its decoder thread:
// one entry per requested frame with its stage, result, read bytes,
// decoded image and timers, a queue per worker and a condition for the
// waiting requester. It knows nothing of files or codecs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "metadata/RequestTimers.h"

class IBuffer;
class IImage;

// Stages of a frame.
enum FrameRequestState : int32_t {
    kFrameUnset = 0,
    kFrameRequested = 1,
    kFrameReading = 2,
    kFrameRead = 4,
    kFrameDecoding = 8,
    kFrameFinished = 16,
};

class FrameRequestTable
{
public:
    FrameRequestTable() = default;
    FrameRequestTable(const FrameRequestTable&) = delete;
    FrameRequestTable& operator=(const FrameRequestTable&) = delete;

    // A new entry in state 1, queued for the reader; false (nothing
    // changes) when the frame has an entry.
    bool Request(uint64_t frame);
    bool QueueForDecode(uint64_t frame);
    // Block until a frame of the queue has its entry in state 1 (4), move
    // it to 2 (8); false once the table stops.
    bool NextToRead(uint64_t& frame);
    bool NextToDecode(uint64_t& frame);
    // Each wakes every waiter; false without an entry (the references
    // given are dropped either way).
    bool SetState(uint64_t frame, int32_t state, int32_t result);
    bool SetReadResult(uint64_t frame, int32_t state, int32_t result, std::shared_ptr<IBuffer> data,
                       uint32_t offset, uint32_t size);
    bool SetDecodedResult(uint64_t frame, int32_t state, int32_t result, std::shared_ptr<IImage> image);
    bool GetState(uint64_t frame, int32_t& state, int32_t& result);
    bool GetReadResult(uint64_t frame, int32_t& state, int32_t& result, std::shared_ptr<IBuffer>& data,
                       uint32_t& offset, uint32_t& size);
    bool GetDecodedResult(uint64_t frame, int32_t& state, int32_t& result, std::shared_ptr<IImage>& image);
    bool Contains(uint64_t frame);
    // False at once without an entry; otherwise waits until the entry has
    // the state (true) or the table stops (false). An entry removed
    // meanwhile comes back as an unset one with result E_FAIL.
    bool WaitForState(uint64_t frame, int32_t state);
    bool StartTimer(uint64_t frame, int index);
    bool StopTimer(uint64_t frame, int index);
    // Only for frames that have an entry; the timer stays valid while the
    // entry does.
    RequestTimer& Timer(uint64_t frame, int index);
    bool GetTimings(uint64_t frame, FrameTimes& times);
    // Out of both queues and out of the table.
    bool Remove(uint64_t frame);
    // Decreases every entry's life; erases those that run out. The count
    // erased.
    uint32_t AgeEntries();
    void Stop();
    bool IsStopped() const { return m_stopped.load(); }

private:
    struct Entry
    {
        int32_t state = kFrameUnset;
        int32_t result = 0;
        std::shared_ptr<IBuffer> data;
        uint32_t offset = 0;
        uint32_t size = 0;
        std::shared_ptr<IImage> image;
        int32_t life = 65535;
        RequestTimers timers;
    };

    bool NextFrom(std::deque<uint64_t>& queue, std::condition_variable& condition, int32_t from, int32_t to,
                  uint64_t& frame);
    Entry* Find(uint64_t frame);

    std::mutex m_mutex;
    std::deque<uint64_t> m_readQueue;
    std::condition_variable m_readCondition;
    std::deque<uint64_t> m_decodeQueue;
    std::condition_variable m_decodeCondition;
    std::map<uint64_t, Entry> m_entries;
    std::condition_variable m_resultCondition;
    std::atomic<bool> m_stopped{false};
};
