#include "imaging/Pools.h"

#include <atomic>
#include <new>
#include <stdexcept>

namespace {

constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x8007000E);
constexpr int32_t kInvalidArg = static_cast<int32_t>(0x80070057);

std::atomic<uint32_t> g_poolCounter{0};

} // namespace

BufferPool::BufferPool() : m_number(++g_poolCounter) {}

int32_t BufferPool::GetBuffer(std::shared_ptr<IBuffer>& out, uint32_t size)
{
    try {
        out = std::make_shared<Buffer>(size);
    } catch (const std::bad_alloc&) {
        out.reset();
        return kOutOfMemory;
    }
    return 0;
}

int32_t ImagePool::GetImage(std::shared_ptr<IImage>& out, const std::shared_ptr<IImageAttributes>& attributes)
{
    out.reset();
    if (!attributes)
        return kInvalidArg;
    try {
        out = std::make_shared<Image>(attributes);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (const std::length_error&) {
        return kOutOfMemory;
    }
    return 0;
}

void ImagePool::StoreImage(const std::shared_ptr<IImage>& image, const int64_t* key)
{
    if (!key)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_kept[*key] = image;
}

void ImagePool::FindImage(std::shared_ptr<IImage>& out, const int64_t* key)
{
    out.reset();
    if (!key)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_kept.find(*key);
    if (it != m_kept.end())
        out = it->second;
}

std::shared_ptr<IBufferPool> MakeBufferPool()
{
    return std::make_shared<BufferPool>();
}

std::shared_ptr<IImagePool> MakeImagePool()
{
    return std::make_shared<ImagePool>();
}
