// Reading ahead of a reader's consumers, and the byte-range requests of
// one frame. A request gathers the pieces of a frame (its video bytes with
// the 512 bytes around them, the audio packets of the same stretch), joins
// them into contiguous reads and holds the buffers they were read into.
// The pool, started for clips on the maker's disc media, reads whole
// frames ahead on a thread of its own into 128 buffers that the providers
// take frames from; not started it still works out and caches ranges and
// serves frame reads straight from the file.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/KuCriticalSection.h"
#include "fileio/_KuString.h"
#include "pipeline/StreamEntries.h"

class IBuffer;
class IBufferPool;
class IpeFileHandle;
class CMediaFile;
class PipelineThread;
class RequestTimer;

// The reader's creation time, microseconds of local time; only log lines
// read it.
using ReaderTimeOrigin = int64_t;

// Inclusive file offsets.
struct ByteRange
{
    uint64_t first = 0;
    uint64_t last = 0;
    uint64_t Length() const { return last - first + 1; }
};

struct MergedRange
{
    uint64_t first = 0;
    uint64_t last = 0;
    // From the buffer pool; empty for heap blocks.
    std::shared_ptr<IBuffer> buffer;
    std::shared_ptr<uint8_t> heap;
    uint8_t* address = nullptr;
    uint64_t Length() const { return last - first + 1; }
};

struct ReadRequestOptions
{
    // Low byte: log disk reads; high byte: log report detailed.
    uint16_t value = 0;
    // Buffers come from the buffer pool (else from the heap).
    bool useBufferPool = true;
};

class ReadRequest
{
public:
    ReadRequest(_KuString path, IpeFileHandle* handle, std::shared_ptr<IBufferPool> bufferPool,
                ReadRequestOptions options, const ReaderTimeOrigin* origin);
    // Unmaps what it still holds; heap blocks go with their last holder.
    ~ReadRequest();
    ReadRequest(const ReadRequest&) = delete;
    ReadRequest& operator=(const ReadRequest&) = delete;
    // Takes everything but the buffers of another request.
    void CopyFrom(const ReadRequest& other);

    void AddRawRange(uint64_t offset, uint64_t length);
    // One pass: a raw range joins the first merged range it overlaps or
    // lies within the gap of; otherwise it starts a new one.
    void MergeRanges(uint64_t gap);
    uint32_t ListMergedRanges(std::vector<ByteRange>& out) const;
    // Buffers of each merged range's length rounded up to 128, plus 8.
    bool AllocateBuffers();
    bool ReadRanges();
    // Buffers from the pool are mapped again for reading.
    bool FinishBuffers();
    void EraseRange(size_t index);
    // The address of [offset, offset + length - 1] inside the first range
    // holding it, or null.
    uint8_t* AddressOf(uint64_t offset, uint64_t length) const;
    // Hands the range's buffer (or heap block) and address over and drops
    // the range; the caller unmaps a pool buffer.
    bool TakeRange(size_t index, std::shared_ptr<IBuffer>& buffer, std::shared_ptr<uint8_t>& heap,
                   uint8_t*& address);
    bool SetRangesIfEmpty(std::vector<MergedRange> ranges);

    const std::vector<ByteRange>& RawRanges() const { return m_raw; }
    std::vector<MergedRange>& MergedRanges() { return m_merged; }
    const std::vector<MergedRange>& MergedRanges() const { return m_merged; }
    IpeFileHandle* Handle() const { return m_handle; }
    const std::shared_ptr<IBufferPool>& BufferPool() const { return m_bufferPool; }
    bool UsesBufferPool() const { return m_options.useBufferPool; }

private:
    void Release(MergedRange& range);

    _KuString m_path;
    IpeFileHandle* m_handle;
    std::shared_ptr<IBufferPool> m_bufferPool;
    ReadRequestOptions m_options;
    const ReaderTimeOrigin* m_origin;
    std::vector<ByteRange> m_raw;
    std::vector<MergedRange> m_merged;
};

// Gap under which the pieces of one frame are read together.
constexpr uint64_t kPreReadMergeGap = 16192;

class IPEPreReadBufferPool
{
public:
    // Opens the path itself when handle is null (the handle may stay null).
    IPEPreReadBufferPool(_KuString path, IpeFileHandle* handle, std::shared_ptr<IBufferPool> bufferPool,
                         ReadRequestOptions options, const ReaderTimeOrigin* origin);
    ~IPEPreReadBufferPool();
    IPEPreReadBufferPool(const IPEPreReadBufferPool&) = delete;
    IPEPreReadBufferPool& operator=(const IPEPreReadBufferPool&) = delete;

    IpeFileHandle* Handle() const { return m_handle; }
    // 0, E_FAIL (no file, frame 0 not in one piece, no thread) or
    // E_UNEXPECTED (no video).
    HRESULT Start(CMediaFile* file);
    HRESULT Stop();
    bool IsRunning() const { return m_running.load(); }
    bool IsStarted() const { return m_started.load(); }
    uint64_t BufferSize() const { return m_bufferSize; }
    uint16_t BufferCount() const { return m_bufferCount; }

    // True (request filled) when the frame's pieces make one read of at
    // most four times their bytes.
    bool BuildRequest(const std::vector<VideoStreamEntry>& video, const std::vector<AudioStreamEntry>& audio,
                      int64_t frame, int64_t packet, ReadRequest& request);
    // One frame's video and audio bytes into the request: from the buffer
    // pool's cache, from the running reader thread, or from the file.
    bool ReadFrame(const std::vector<VideoStreamEntry>& video, const std::vector<AudioStreamEntry>& audio,
                   int64_t frame, int64_t packet, RequestTimer* timer, ReadRequest& request);

    // Consumers.
    uint8_t* FindFrame(int64_t frame);
    // Steers the reader thread to the frame until it is stored, then
    // copies it; false when the reader thread ended without it.
    bool TakeFrameBytes(int64_t frame, uint8_t* destination, uint64_t size);
    void ReleaseFrame(int64_t frame);
    void EvictOldest();
    bool FindCachedRanges(int64_t frame, std::vector<ByteRange>& ranges);
    void StoreCachedRanges(int64_t frame, const std::vector<ByteRange>& ranges);
    // The range cache's lock, which planners hold around several reads.
    KuCriticalSection& RangeCacheLock() { return m_rangeLock; }

    // For the pieces a request reads: the file and its options.
    const _KuString& Path() const { return m_path; }
    const std::shared_ptr<IBufferPool>& BufferPool() const { return m_bufferPool; }
    ReadRequestOptions Options() const { return m_options; }
    const ReaderTimeOrigin* Origin() const { return m_origin; }
    int64_t Cursor() const { return m_cursor.load(); }

private:
    struct IndexEntry
    {
        uint8_t* buffer = nullptr;
        int64_t usersLeft = 2;
        uint64_t sequence = 0;
    };

    void ReaderLoop();
    // -3 when stopped, else 1 with a buffer.
    int TakeFreeBuffer(uint8_t*& buffer);
    void StoreBuffer(int64_t frame, uint8_t* buffer);
    void PutFree(uint8_t* buffer);
    uint64_t FileLength() const;

    _KuString m_path;
    IpeFileHandle* m_handle = nullptr;
    bool m_ownsHandle = false;
    std::shared_ptr<IBufferPool> m_bufferPool;
    ReadRequestOptions m_options;
    const ReaderTimeOrigin* m_origin;
    std::map<int64_t, std::vector<ByteRange>> m_rangeCache;
    KuCriticalSection m_rangeLock{"IPEPreReadBufferPool:ranges"};
    std::vector<VideoStreamEntry> m_video;
    std::vector<AudioStreamEntry> m_audio;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_started{false};
    bool m_stop = false;
    uint64_t m_bufferSize = 0;
    std::atomic<int64_t> m_cursor{0};
    uint16_t m_bufferCount = 128;
    std::unique_ptr<PipelineThread> m_thread;
    std::mutex m_poolMutex;
    std::deque<uint8_t*> m_free;
    std::condition_variable m_freeCondition;
    std::atomic<uint64_t> m_sequence{0};
    // The frame index in both orders: by frame, and by sequence.
    std::map<int64_t, IndexEntry> m_index;
    std::map<uint64_t, int64_t> m_bySequence;
    std::condition_variable m_dataCondition;
    KuCriticalSection m_consumerLock{"IPEPreReadBufferPool:consumers"};
    std::vector<std::unique_ptr<uint8_t[]>> m_buffers;
};
