// One read-ahead reader per path, shared and counted, for readers that read
// the same file from several places in small nearby pieces; and the file a
// stream dump writes one elementary stream to.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/KuCriticalSection.h"
#include "fileio/KuResultCodes.h"
#include "fileio/_KuString.h"
#include "fs/KuFile.h"

class BufferedFileReaderCache;
class IpeFileHandle;

class BufferedFileReader
{
public:
    static constexpr uint32_t kWindowSize = 0x18000;

    explicit BufferedFileReader(BufferedFileReaderCache* cache) : m_cache(cache) {}
    ~BufferedFileReader();
    BufferedFileReader(const BufferedFileReader&) = delete;
    BufferedFileReader& operator=(const BufferedFileReader&) = delete;

    // The first user opens the file; later ones are counted.
    HRESULT Open(const _KuString& path);
    // The last user closes the file.
    HRESULT Release();
    HRESULT GetFileSize(uint64_t* size);
    // Served from the window when it holds the range, else the window is
    // refilled from `position`. 1 at the end of the file.
    HRESULT ReadAt(uint64_t position, uint8_t* destination, uint32_t size, uint32_t* read);
    HRESULT Seek(uint64_t position);
    HRESULT Read(uint8_t* destination, uint32_t size, uint32_t* read);
    HRESULT Tell(uint64_t* position);

    int32_t Users() const { return m_users; }
    bool IsOpen() const { return m_file.IsOpen() || m_source; }
    const _KuString& Path() const { return m_path; }

private:
    HRESULT SeekLocked(uint64_t position);
    // Bytes at the position from the open file or source; 0 at the end or
    // on a failure.
    size_t ReadHere(uint8_t* destination, size_t size);

    BufferedFileReaderCache* m_cache;
    int32_t m_users = 0;
    KuFile m_file;
    // Paths that are URLs ("http:", "https:", "ipe:", "ftp:") are read
    // through the byte-source handle functions instead.
    IpeFileHandle* m_source = nullptr;
    uint64_t m_sourcePosition = 0;
    KuFileOpenInfo m_info;
    _KuString m_path;
    KuCriticalSection m_lock{"SharedFileReader"};
    std::vector<uint8_t> m_window;
    uint32_t m_fill = 0;
    uint64_t m_windowStart = 0;
};

class BufferedFileReaderCache
{
public:
    BufferedFileReaderCache() = default;
    BufferedFileReaderCache(const BufferedFileReaderCache&) = delete;
    BufferedFileReaderCache& operator=(const BufferedFileReaderCache&) = delete;

    // The reader of the path (exact text), opened for one more user. It
    // stays in the cache after its last user left.
    HRESULT Acquire(BufferedFileReader** reader, const _KuString& path);

private:
    KuCriticalSection m_lock;
    std::map<_KuString, std::unique_ptr<BufferedFileReader>> m_readers;
};

class StreamDumpFile
{
public:
    StreamDumpFile() = default;
    ~StreamDumpFile() { Close(); }
    StreamDumpFile(const StreamDumpFile&) = delete;
    StreamDumpFile& operator=(const StreamDumpFile&) = delete;

    // Created anew for writing.
    HRESULT Open(const char16_t* path);
    HRESULT Write(const uint8_t* data, uint32_t length, uint32_t* written);
    HRESULT Seek(uint64_t position);
    HRESULT Tell(uint64_t* position);
    HRESULT Close();

private:
    KuFile m_file;
    KuFileOpenInfo m_info;
    _KuString m_path;
};
