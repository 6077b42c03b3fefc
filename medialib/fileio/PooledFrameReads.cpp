#include "fileio/PooledFrameReads.h"

#include <new>

#include "imaging/ImageBuffers.h"
#include "imaging/Pools.h"

PooledFrameReads::~PooledFrameReads()
{
    Stop();
}

void PooledFrameReads::Stop()
{
    std::unique_ptr<KuAsyncMethod> worker;
    {
        KuCriticalSectionLock hold(m_requestLock);
        worker = std::move(m_worker);
        m_prefetchTable.clear();
    }
    worker.reset(); // joins outside the lock: a running decode may need none
}

HRESULT PooledFrameReads::DecodeNow(int64_t frame, std::shared_ptr<IImage>* image)
{
    KuCriticalSectionLock lock(m_decodeLock);
    const HRESULT hr = m_decode(frame, image);
    if (hr == 0)
        ++m_decodes;
    return hr;
}

HRESULT PooledFrameReads::GetFrame(int64_t frame, std::shared_ptr<IImage>* image)
{
    if (!m_pool)
        return KU_E_FAIL;
    if (!image)
        return KU_E_POINTER;
    if ((*image = m_pool->Get(&frame)))
        return KU_S_OK;
    HRESULT result = KU_S_OK;
    std::shared_ptr<KuAsyncRequest> queued;
    {
        KuCriticalSectionLock hold(m_requestLock);
        if (m_worker)
        {
            KuAsyncRequest probe;
            probe.key = frame;
            queued = m_worker->Take(probe);
        }
    }
    if (queued)
    {
        KuCriticalSectionLock wait(m_waitLock);
        while (queued->state == kKuAsyncQueued || queued->state == kKuAsyncRunning)
        {
            KuAsyncMethod* worker = nullptr;
            {
                KuCriticalSectionLock hold(m_requestLock);
                worker = m_worker.get();
            }
            if (!worker || (worker->Wait(kKuAsyncFinished) & kKuAsyncEnded))
                break;
        }
        std::shared_ptr<KuAsyncRequest> collected;
        {
            KuCriticalSectionLock hold(m_requestLock);
            auto it = m_prefetchTable.find(frame);
            if (it != m_prefetchTable.end())
            {
                collected = it->second;
                m_prefetchTable.erase(it);
            }
        }
        if (collected)
        {
            result = collected->result;
            if (result < 0)
                return result;
        }
        if ((*image = m_pool->Get(&frame)))
            return result;
    }
    result = DecodeNow(frame, image);
    if (result >= 0 && *image)
        m_pool->Put(*image, &frame);
    return result;
}

HRESULT PooledFrameReads::PrefetchBody(int64_t frame)
{
    if (!m_pool)
        return KU_E_FAIL;
    if (m_pool->Get(&frame))
        return KU_S_OK;
    std::shared_ptr<IImage> image;
    const HRESULT hr = DecodeNow(frame, &image);
    if (hr >= 0 && image)
        m_pool->Put(image, &frame);
    return hr;
}

HRESULT PooledFrameReads::PrefetchFrame(int64_t frame)
{
    KuCriticalSectionLock hold(m_requestLock);
    if (!m_worker)
    {
        m_worker.reset(new (std::nothrow) KuAsyncMethod(this));
        if (!m_worker)
            return KU_E_OUTOFMEMORY;
        m_worker->Start();
    }
    auto request = std::make_shared<KuAsyncRequest>();
    request->key = frame;
    request->work = [this, frame] { return int32_t(PrefetchBody(frame)); };
    if (!m_worker->IsQueued(*request) && m_worker->Post(request))
        m_prefetchTable[frame] = request;
    return KU_S_OK;
}

HRESULT PooledFrameReads::CancelPrefetch(int64_t frame)
{
    KuCriticalSectionLock hold(m_requestLock);
    if (m_worker)
    {
        KuAsyncRequest probe;
        probe.key = frame;
        m_worker->Remove(probe);
        m_prefetchTable.erase(frame);
    }
    return KU_S_OK;
}

int32_t PooledFrameReads::Execute(KuAsyncRequest& request)
{
    return request.work ? request.work() : int32_t(KU_E_FAIL);
}
