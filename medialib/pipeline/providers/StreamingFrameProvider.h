// The frame provider of streams decoded from a continuous bit stream
// (MPEG-2, MPEG-4, AVC, XAVC, HEVC): callers request and fetch frames
// through a request table; a decoder thread takes the requests, decodes
// with one of three strategies and files the pictures in the caller's
// image pool under their frame numbers. The direction of the recent
// requests lets the decoder thread decode ahead.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "metadata/RequestTimers.h"
#include "pipeline/providers/FrameProvider.h"

class IImage;
class IPEStreamingDecoderThreadData;
class PipelineThread;

// Results of the table's waits and takes.
constexpr int kTableReached = 1;
constexpr int kTableNoEntry = -1;
constexpr int kTableTimedOut = -2;
constexpr int kTableStopped = -3;

class StreamingFrameRequestTable
{
public:
    // 1 requested, 2 taken by a decoder thread, 4 done; 8 a placeholder
    // for an entry that went while somebody waited for it.
    enum State : int32_t { kRequested = 1, kTaken = 2, kDone = 4, kPlaceholder = 8 };

    bool AddRequest(int64_t frame);
    bool RemoveRequest(int64_t frame);
    bool DropQueuedBefore(int64_t frame);
    uint32_t Age();
    bool HasRequest(int64_t frame);
    bool GetResult(int64_t frame, int32_t& state, int32_t& status, std::shared_ptr<IImage>& image);
    // Nearest entry in the state below 100000 frames away: above the frame
    // in mode 1, below it in modes 0 and 2.
    bool FindNearestDone(int64_t frame, int32_t mode, int32_t state, int64_t& found);
    bool StartTimer(int64_t frame, int index);
    bool StopTimer(int64_t frame, int index);
    bool GetTimes(int64_t frame, FrameTimes& times);
    // With an entry: sets and wakes the waiters; without one inserts a
    // short-lived entry when asked to (without waking anybody).
    bool SetResult(int64_t frame, int32_t state, int32_t status, std::shared_ptr<IImage> image, bool insertIfMissing);
    bool SetStatus(int64_t frame, int32_t state, int32_t status);
    void Stop();
    bool IsStopped() const { return m_stopped.load(); }
    // 1 reached, -1 no entry (also when the entry went meanwhile), -3
    // stopped.
    int WaitForState(int64_t frame, int32_t state);
    // The same with a time-out per wait: -2 when it runs out.
    int WaitForState(int64_t frame, uint32_t timeoutMs, int32_t state);
    // The oldest queued request still in state 1, moved to 2; -3 once
    // stopped.
    int TakeNextRequest(int64_t& frame);

private:
    struct Entry
    {
        int32_t state = 0;
        int32_t status = 0;
        std::shared_ptr<IImage> image;
        int32_t life = 65535;
        RequestTimers timers;
    };

    Entry* Find(int64_t frame);

    std::mutex m_mutex;
    std::deque<int64_t> m_queue;
    std::condition_variable m_work;
    std::map<int64_t, Entry> m_entries;
    std::condition_variable m_stateChanged;
    std::atomic<bool> m_stopped{false};
};

// Direction modes of the requests.
enum RequestDirection : int32_t { kDirectionForward = 0, kDirectionBackward = 1, kDirectionRandom = 2 };

class IPEStreamingFrameProvider : public IPEFrameProvider
{
public:
    IPEStreamingFrameProvider(_KuString path, CMediaFile* file, const ReaderTimeOrigin* origin);
    ~IPEStreamingFrameProvider() override;

    HRESULT Initialize(std::shared_ptr<IBufferPool> bufferPool, std::shared_ptr<IPEPreReadBufferPool> preRead,
                       std::shared_ptr<IImagePool> imagePool, std::shared_ptr<IPEVideoDecoderPool> decoders,
                       const FrameDecodeParams* options, const FrameProviderSettings* settings,
                       int32_t threads) override;
    HRESULT Open(std::shared_ptr<IBufferPool> bufferPool, std::shared_ptr<IPEPreReadBufferPool> preRead,
                 std::shared_ptr<IImagePool> imagePool, std::shared_ptr<IPEVideoDecoderPool> decoders,
                 const FrameDecodeParams* options, int32_t threads) override;
    HRESULT Close() override;
    HRESULT PrefetchFrame(int64_t frame) override;
    HRESULT ReleaseFrame(int64_t frame) override;
    HRESULT FetchFrameWithStats(int64_t frame, std::shared_ptr<IImage>* image, FrameTimes* times) override;
    HRESULT FetchFrame(int64_t frame, std::shared_ptr<IImage>* image) override;
    uint32_t GetHeight() override;

    virtual HRESULT RequestFrameEx(int64_t frame, bool forwardHint);
    virtual HRESULT GetNearestDecodedFrame(int64_t frame, int64_t* found, std::shared_ptr<IImage>* image);

    StreamingFrameRequestTable& Table() { return m_table; }
    int32_t DirectionMode() const { return m_direction.load(); }
    uint64_t RequestStep() const { return m_step; }
    bool IsFieldBased() const { return m_fieldBased; }
    // The decoder thread data (tests look at its strategy).
    const IPEStreamingDecoderThreadData* ThreadData(size_t i) const;

private:
    void DecoderThreadMain(IPEStreamingDecoderThreadData* data);
    bool FastPreviews() const;
    void FinishRequest(int64_t frame, FrameTimes* times);
    void ReleaseHandedOut(int64_t frame);

    StreamingFrameRequestTable m_table;
    std::vector<std::unique_ptr<IPEStreamingDecoderThreadData>> m_threadData;
    std::vector<std::unique_ptr<PipelineThread>> m_threads;
    int64_t m_lastRequested = 0;
    std::atomic<int32_t> m_direction{kDirectionRandom};
    uint64_t m_step = 1;
    uint32_t m_decodedWidth = 0;
    uint32_t m_decodedHeight = 0;
    bool m_fieldBased = false;
    int64_t m_heldFrame = -1;
};
