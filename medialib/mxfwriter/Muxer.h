// The interface every muxer offers the render files, and the bounded queue
// between the caller's thread and a muxer's worker.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "fileio/KuReadStream.h"

class IParameterList;

// The general failure of a muxer.
constexpr HRESULT KU_E_MUXER = static_cast<HRESULT>(0x8004E1D7);

struct MuxerFrame
{
    const void* data = nullptr;
    int32_t size = 0;
    const void* secondData = nullptr;
    int32_t secondSize = 0;
};

class IMuxer
{
public:
    virtual HRESULT setStreamHeader(const void* data, int32_t size) = 0;
    // The path is UTF-8.
    virtual HRESULT open(const VideoStreamFormat* video, int32_t pictureCount, const KuAudioStreamDesc* audio,
                         int32_t soundCount, const std::string& path) = 0;
    virtual HRESULT addVideo(bool sideData, const MuxerFrame& frame) = 0;
    virtual HRESULT addAudio(uint8_t channel, const void* data, int32_t size) = 0;
    virtual HRESULT close(bool abort) = 0;
    virtual HRESULT setParameters(std::shared_ptr<IParameterList> parameters) = 0;
    virtual HRESULT setProgressCallback(std::function<void(bool)> callback) = 0;

protected:
    ~IMuxer() = default;
};

template <class T>
class BoundedQueue
{
public:
    explicit BoundedQueue(size_t capacity = 4) : m_capacity(capacity) {}
    void setCapacity(size_t capacity) { m_capacity = capacity ? capacity : 1; }

    bool push(T value)
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        m_notFull.wait(hold, [&] { return m_closed || m_items.size() < m_capacity; });
        if (m_closed)
            return false;
        const bool wasEmpty = m_items.empty();
        m_items.push_back(std::move(value));
        if (wasEmpty)
            m_notEmpty.notify_all();
        return true;
    }
    // False once closed, even with elements left.
    bool pop(T& out)
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        m_notEmpty.wait(hold, [&] { return m_closed || !m_items.empty(); });
        if (m_closed)
            return false;
        const bool wasFull = m_items.size() >= m_capacity;
        out = std::move(m_items.front());
        m_items.pop_front();
        if (wasFull)
            m_notFull.notify_all();
        return true;
    }
    void close()
    {
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_closed = true;
        }
        m_notFull.notify_all();
        m_notEmpty.notify_all();
    }
    void clear()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_items.clear();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_notFull, m_notEmpty;
    std::deque<T> m_items;
    size_t m_capacity;
    bool m_closed = false;
};
