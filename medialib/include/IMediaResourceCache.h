// A cache of opened media files and of the resources made from them
// (thumbnails, peak data, decoded headers), by path and resource key. The
// library offers the interface to its callers and implements none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ModelApi.h"

class CMediaFile;

class KU_MODEL_API IMediaResourceCache
{
public:
    IMediaResourceCache();
    IMediaResourceCache(const IMediaResourceCache& other);
    IMediaResourceCache& operator=(const IMediaResourceCache& other);
    virtual ~IMediaResourceCache();

    // Opened files: the cache borrows the file until it is removed.
    virtual bool AddMedia(const std::u16string& path, CMediaFile* file) = 0;
    virtual bool RemoveMedia(const std::u16string& path) = 0;
    virtual CMediaFile* FindMedia(const std::u16string& path) const = 0;
    virtual bool ContainsMedia(const std::u16string& path) const = 0;
    virtual size_t GetMediaCount() const = 0;
    virtual void ClearMedia() = 0;

    // Resources of a file by key.
    virtual bool AddResource(const std::u16string& path, const std::string& key, const std::vector<uint8_t>& data) = 0;
    virtual bool FindResource(const std::u16string& path, const std::string& key, std::vector<uint8_t>& data) const = 0;
    virtual bool RemoveResource(const std::u16string& path, const std::string& key) = 0;
    virtual uint64_t GetResourceSize(const std::u16string& path, const std::string& key) const = 0;

    // Size accounting: the bytes held, the bound and trimming down to it.
    virtual uint64_t GetTotalSize() const = 0;
    virtual void SetCapacity(uint64_t bytes) = 0;
    virtual uint64_t GetCapacity() const = 0;
    virtual void Trim() = 0;

    // Holds the cache unchanged across several calls of one caller.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
};
