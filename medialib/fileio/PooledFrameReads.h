// Picture reads of a video stream through the caller's image pool: a
// picture stays in the pool under its frame index, so it is decoded once
// while it stays there; pictures may be decoded ahead on a worker of the
// stream, and a read of a picture being decoded ahead waits for it.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>

#include "core/KuAsyncMethod.h"
#include "core/KuCriticalSection.h"
#include "fileio/KuResultCodes.h"

class IImage;
class IImagePool;

class PooledFrameReads : public IKuAsyncCallback
{
public:
    // Decodes one picture into a new image of the pool (which it makes).
    using Decode = std::function<HRESULT(int64_t frame, std::shared_ptr<IImage>* image)>;

    explicit PooledFrameReads(Decode decode) : m_decode(std::move(decode)) {}
    // Stops the worker; a decode in progress ends first.
    ~PooledFrameReads() override;
    PooledFrameReads(const PooledFrameReads&) = delete;
    PooledFrameReads& operator=(const PooledFrameReads&) = delete;

    void SetPool(std::shared_ptr<IImagePool> pool) { m_pool = std::move(pool); }
    const std::shared_ptr<IImagePool>& Pool() const { return m_pool; }
    // Stops the worker before what the decode uses goes away.
    void Stop();

    // From the pool, from a prefetch, or decoded now: E_FAIL without a pool;
    // a positive decode result (no picture) still hands out the image.
    HRESULT GetFrame(int64_t frame, std::shared_ptr<IImage>* image);
    HRESULT PrefetchFrame(int64_t frame);
    // A queued prefetch is withdrawn; one being decoded completes.
    HRESULT CancelPrefetch(int64_t frame);

    int32_t Execute(KuAsyncRequest& request) override;

    // Pictures decoded so far (tests watch the pool work).
    uint64_t DecodeCount() const { return m_decodes; }

private:
    HRESULT DecodeNow(int64_t frame, std::shared_ptr<IImage>* image);
    HRESULT PrefetchBody(int64_t frame);

    Decode m_decode;
    std::shared_ptr<IImagePool> m_pool;
    std::map<int64_t, std::shared_ptr<KuAsyncRequest>> m_prefetchTable;
    std::unique_ptr<KuAsyncMethod> m_worker;
    KuCriticalSection m_decodeLock{"PooledFrameReads:decode"};
    KuCriticalSection m_waitLock{"PooledFrameReads:wait"};
    KuCriticalSection m_requestLock{"PooledFrameReads:request"};
    std::atomic<uint64_t> m_decodes{0};
};
