// Byte sources of the media file library: one way to read bytes at an
// offset from any path (handle functions), and a random-access byte stream
// with a small read cache in front of them. Paths are UTF-16.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#define KU_STREAMS_API __attribute__((visibility("default")))

class IpeFileHandle;

// The position of a read on a handle opened for unbuffered access: the
// offset argument of IpeRead is then not used.
struct IpeOverlapped
{
    uint64_t offset;
};

extern "C" {
// A handle on the source of the path, or null when it cannot be opened or
// its length cannot be read. unbuffered asks for reads positioned by an
// IpeOverlapped record (local files only).
KU_STREAMS_API IpeFileHandle* IpeOpen(const char16_t* path, bool unbuffered);
// Reads size bytes at offset; delivered receives the count read. True when
// the read succeeded, also at the end of the source with fewer bytes.
KU_STREAMS_API bool IpeRead(IpeFileHandle* handle, void* buffer, uint64_t offset, uint32_t size, uint32_t* delivered,
                            IpeOverlapped* overlapped);
// Length of the source, -1 when unknown. Asked of the source at most once
// per cache period and never shrinking.
KU_STREAMS_API int64_t IpeGetLength(IpeFileHandle* handle);
// Closes the source and destroys the handle; false for a null handle.
KU_STREAMS_API bool IpeClose(IpeFileHandle* handle);
// The registry of "ipe:" server connections, made on first use; closing it
// forgets every connection (those of open handles live on until their
// handles are closed).
KU_STREAMS_API void* IpeHttpGetSession();
KU_STREAMS_API void IpeHttpCloseSession();
// The proxy of new HTTP connections ("host[:port]", port 80 when none);
// while none is set, the machine's default. Valid until the next set.
KU_STREAMS_API const char16_t* IpeHttpGetSessionProxy();
// Kept and handed back; requests do not use it.
KU_STREAMS_API const char16_t* IpeHttpGetSessionProxyBypass();
// An empty proxy brings the machine's default back.
KU_STREAMS_API void IpeHttpSetSession(const char16_t* proxy, const char16_t* bypass);
}

// Random-access reads over a handle, with four cache blocks for the many
// small reads of parsers. One object is used by one thread at a time.
// Copies share the handle and the cache with the original.
class KU_STREAMS_API CIpeByteStream
{
public:
    CIpeByteStream(const char16_t* path, bool unbuffered);
    CIpeByteStream(const CIpeByteStream& other);
    CIpeByteStream& operator=(const CIpeByteStream& other);
    virtual ~CIpeByteStream();

    virtual bool IsIpeMS();
    virtual bool IsFileBased();
    virtual std::u16string getPath();
    // Past the end: fail is set and the position kept.
    virtual void seekg(int64_t position);
    virtual void read(uint8_t* buffer, int64_t count, bool bypassCache);
    // -1 when no source is open.
    virtual int64_t getStreamSize();
    virtual bool fail();
    virtual int64_t tellg();
    virtual void close();
    virtual bool is_open();
    // Rewinds to 0 and clears fail.
    virtual void clear();
    virtual int64_t gcount();

protected:
    CIpeByteStream();

private:
    struct Source;
    struct Cache;

    bool checkCache(uint8_t* buffer, int64_t position, int64_t count);
    IpeFileHandle* handle() const;

    std::shared_ptr<Source> m_source;
    std::u16string m_path;
    int64_t m_position = 0;
    int64_t m_gcount = 0;
    bool m_fail = false;
    std::shared_ptr<Cache> m_cache;
};
