#include "IpeByteStream.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "streams/IpeFileHandle.h"

namespace {

constexpr int kBlockCount = 4;

int32_t BlockSizeForKind(int32_t kind)
{
    switch (kind) {
    case kIpeHttp:
        return 1024;
    case kIpeRemote:
        return 0x10000;
    default:
        return 0x4000;
    }
}

} // namespace

// The open handle, shared by copies and closed once: by close() or by the
// last holder.
struct CIpeByteStream::Source
{
    IpeFileHandle* handle = nullptr;
    explicit Source(IpeFileHandle* h) : handle(h) {}
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    ~Source()
    {
        if (handle)
            IpeClose(handle);
    }
};

struct CIpeByteStream::Cache
{
    struct Block
    {
        // Start of the source range held; -1 while empty.
        int64_t offset = -1;
        // Bytes of the range actually read; a short fill serves only those.
        int64_t valid = 0;
        std::vector<uint8_t> data;
    };

    int32_t blockSize = 0;
    int32_t nextBlock = 0;
    Block blocks[kBlockCount];

    explicit Cache(int32_t size) : blockSize(size)
    {
        for (Block& block : blocks)
            block.data.resize(static_cast<size_t>(size));
    }
};

CIpeByteStream::CIpeByteStream() = default;

CIpeByteStream::CIpeByteStream(const char16_t* path, bool unbuffered)
    : m_path(path ? path : u"")
{
    IpeFileHandle* opened = IpeOpen(m_path.c_str(), unbuffered);
    if (!opened) {
        m_fail = true;
        return;
    }
    m_source = std::make_shared<Source>(opened);
    m_cache = std::make_shared<Cache>(BlockSizeForKind(opened->kind));
}

CIpeByteStream::CIpeByteStream(const CIpeByteStream& other) = default;
CIpeByteStream& CIpeByteStream::operator=(const CIpeByteStream& other) = default;
CIpeByteStream::~CIpeByteStream() = default;

IpeFileHandle* CIpeByteStream::handle() const
{
    return m_source ? m_source->handle : nullptr;
}

bool CIpeByteStream::IsIpeMS()
{
    IpeFileHandle* h = handle();
    return h && h->kind == kIpeRemote;
}

bool CIpeByteStream::IsFileBased()
{
    IpeFileHandle* h = handle();
    return h && h->kind == kIpeLocalFile;
}

std::u16string CIpeByteStream::getPath()
{
    return m_path;
}

void CIpeByteStream::seekg(int64_t position)
{
    if (position < 0 || position > getStreamSize()) {
        m_fail = true;
        return;
    }
    m_position = position;
    m_fail = false;
}

void CIpeByteStream::read(uint8_t* buffer, int64_t count, bool bypassCache)
{
    const int64_t size = getStreamSize();
    if (m_position >= size || !buffer || count < 0) {
        m_fail = true;
        return;
    }
    if (!bypassCache && checkCache(buffer, m_position, count)) {
        m_position += m_gcount;
        return;
    }
    m_gcount = 0;
    // One source read carries at most 2^32 - 1 bytes; a larger request
    // comes back short rather than wrapping to a small count.
    const uint32_t request = static_cast<uint32_t>(std::min<int64_t>(count, UINT32_MAX));
    uint32_t delivered = 0;
    const bool ok = IpeRead(handle(), buffer, static_cast<uint64_t>(m_position), request, &delivered, nullptr);
    m_gcount = delivered;
    if (!ok && m_gcount == 0)
        m_fail = true;
    m_position += m_gcount;
}

bool CIpeByteStream::checkCache(uint8_t* buffer, int64_t position, int64_t count)
{
    if (!m_cache || count > m_cache->blockSize)
        return false;
    const int64_t size = getStreamSize();
    if (position > size)
        return false;
    const int64_t blockSize = m_cache->blockSize;
    const int64_t end = std::min(position + count, size);

    for (int pass = 0; pass < 2; ++pass) {
        for (Cache::Block& block : m_cache->blocks) {
            if (block.offset == -1 || block.offset > position || block.offset + block.valid < end)
                continue;
            const int64_t n = std::min({count, block.offset + block.valid - position, size - position});
            std::memcpy(buffer, block.data.data() + (position - block.offset), static_cast<size_t>(n));
            m_gcount = n;
            return true;
        }
        if (pass == 1)
            break;

        // A miss: load the block that covers the request, ending at the
        // end of the source when the request lies near it.
        int64_t start = 0;
        if (size > blockSize && position + count > blockSize)
            start = std::min(position, size - blockSize);
        Cache::Block& block = m_cache->blocks[m_cache->nextBlock];
        uint32_t delivered = 0;
        const bool ok = IpeRead(handle(), block.data.data(), static_cast<uint64_t>(start),
                                static_cast<uint32_t>(blockSize), &delivered, nullptr);
        if (!ok && delivered == 0) {
            m_fail = true;
            return false;
        }
        block.offset = start;
        block.valid = delivered;
        m_cache->nextBlock = (m_cache->nextBlock + 1) % kBlockCount;
    }
    // The source delivered less than its length promised: read directly.
    return false;
}

int64_t CIpeByteStream::getStreamSize()
{
    return IpeGetLength(handle());
}

bool CIpeByteStream::fail()
{
    return m_fail;
}

int64_t CIpeByteStream::tellg()
{
    return m_position;
}

void CIpeByteStream::close()
{
    if (m_source && m_source->handle) {
        IpeClose(m_source->handle);
        m_source->handle = nullptr;
    }
}

bool CIpeByteStream::is_open()
{
    return handle() != nullptr;
}

void CIpeByteStream::clear()
{
    m_position = 0;
    m_fail = false;
}

int64_t CIpeByteStream::gcount()
{
    return m_gcount;
}
