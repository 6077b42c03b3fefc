// Pictures and plain buffers of the library. Mapping for reading takes a
// shared lock and mapping for writing an exclusive one, held until Unmap,
// so a picture handed out for reading is never written under the reader.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/KuSharedMutex.h"
#include "imaging/ImageAttributes.h"

enum KuMapMode : int32_t {
    kMapRead = 1,
    kMapWrite = 2,
};

class IImage
{
public:
    virtual ~IImage() = default;
    // The first pixel, or null when the picture has no memory.
    virtual uint8_t* Map(int32_t mode) = 0;
    virtual void Unmap() = 0;
    virtual uint32_t GetWidth() const = 0;
    virtual uint32_t GetHeight() const = 0;
    virtual uint32_t GetPixelType() const = 0;
    virtual std::shared_ptr<IImageAttributes> GetAttributes() const = 0;
    // Row bytes recorded at the last Map.
    virtual uint32_t GetRowBytes() const = 0;
    virtual uint64_t GetSize() const = 0;
};

class IBuffer
{
public:
    virtual ~IBuffer() = default;
    // Mode 1 reads under a shared lock; any other mode writes under an
    // exclusive one.
    virtual uint8_t* Map(int32_t mode) = 0;
    virtual void Unmap() = 0;
    virtual uint32_t GetSize() const = 0;
};

// The lock under a mapping: remembers whether the holder writes.
class MappingLock
{
public:
    void Lock(bool write);
    void Unlock();

private:
    KuSharedMutex m_mutex{"mapping"};
    // Set only while the exclusive lock is held, so readers never see it set.
    std::atomic<bool> m_writer{false};
};

class Image : public IImage
{
public:
    explicit Image(std::shared_ptr<IImageAttributes> attributes);

    uint8_t* Map(int32_t mode) override;
    void Unmap() override;
    uint32_t GetWidth() const override { return m_attributes->GetWidth(); }
    uint32_t GetHeight() const override { return m_attributes->GetHeight(); }
    uint32_t GetPixelType() const override { return m_attributes->GetPixelType(); }
    std::shared_ptr<IImageAttributes> GetAttributes() const override { return m_attributes; }
    uint32_t GetRowBytes() const override { return m_rowBytes.load(); }
    uint64_t GetSize() const override { return m_memory.size(); }

private:
    std::shared_ptr<IImageAttributes> m_attributes;
    std::vector<uint8_t> m_memory;
    std::atomic<uint32_t> m_rowBytes{0};
    MappingLock m_lock;
};

class Buffer : public IBuffer
{
public:
    explicit Buffer(uint32_t size) : m_memory(size) {}

    uint8_t* Map(int32_t mode) override;
    void Unmap() override;
    uint32_t GetSize() const override { return static_cast<uint32_t>(m_memory.size()); }

private:
    std::vector<uint8_t> m_memory;
    MappingLock m_lock;
};
