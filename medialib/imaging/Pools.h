// The pools readers take their buffers and pictures from. A buffer pool is
// made per opened file; a picture pool keeps pictures under a key (a frame
// index) so a prefetched frame can be found again.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "imaging/ImageBuffers.h"

class IBufferPool
{
public:
    virtual ~IBufferPool() = default;
    // Number given at construction from a process-wide counter.
    virtual uint32_t GetPoolNumber() const = 0;
    // A new buffer of size bytes; 0x8007000E when it cannot be had.
    virtual int32_t GetBuffer(std::shared_ptr<IBuffer>& out, uint32_t size) = 0;
};

class IImagePool
{
public:
    virtual ~IImagePool() = default;
    // A picture of the attributes' size and pixel type; 0x80070057 for no
    // attributes, 0x8007000E when its memory cannot be had.
    virtual int32_t GetImage(std::shared_ptr<IImage>& out, const std::shared_ptr<IImageAttributes>& attributes) = 0;
    virtual void StoreImage(const std::shared_ptr<IImage>& image, const int64_t* key) = 0;
    // Empty when nothing is kept under the key.
    virtual void FindImage(std::shared_ptr<IImage>& out, const int64_t* key) = 0;
};

class BufferPool : public IBufferPool
{
public:
    BufferPool();
    uint32_t GetPoolNumber() const override { return m_number; }
    int32_t GetBuffer(std::shared_ptr<IBuffer>& out, uint32_t size) override;

private:
    uint32_t m_number;
};

class ImagePool : public IImagePool
{
public:
    int32_t GetImage(std::shared_ptr<IImage>& out, const std::shared_ptr<IImageAttributes>& attributes) override;
    void StoreImage(const std::shared_ptr<IImage>& image, const int64_t* key) override;
    void FindImage(std::shared_ptr<IImage>& out, const int64_t* key) override;

private:
    std::mutex m_mutex;
    std::map<int64_t, std::shared_ptr<IImage>> m_kept;
};

std::shared_ptr<IBufferPool> MakeBufferPool();
std::shared_ptr<IImagePool> MakeImagePool();
