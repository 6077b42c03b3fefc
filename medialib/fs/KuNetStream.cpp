#include "fs/KuNetStream.h"

#include <algorithm>

#include "fs/KuVolumeProvider.h"

KuNetStreamBuf::KuNetStreamBuf(std::shared_ptr<IKuVolumeProvider> provider, const _KuString& path, uint8_t mode)
    : m_provider(std::move(provider)), m_path(path), m_mode(mode)
{
    if (!m_provider)
        return;
    int64_t size = 0;
    if (m_provider->GetFileSize(m_path, size) < 0)
        return;
    m_fileSize = size;
    if (size > 0)
        m_buffer.resize(static_cast<std::size_t>(std::min(size, kMaxBufferSize)));
    if (m_provider->OpenRead(m_path, m_handle, m_mode) >= 0)
        m_opened = true;
    if (m_buffer.empty())
        m_buffer.resize(1);
    // An empty get area at the end of the buffer: the first read underflows.
    char* end = m_buffer.data() + m_buffer.size();
    setg(end, end, end);
}

KuNetStreamBuf::~KuNetStreamBuf()
{
    if (m_provider)
        m_provider->Close(m_handle, 0);
}

KuNetStreamBuf::int_type KuNetStreamBuf::overflow(int_type c)
{
    return m_opened ? c : traits_type::eof();
}

int KuNetStreamBuf::sync()
{
    return 0;
}

bool KuNetStreamBuf::Fetch()
{
    uint32_t read = 0;
    if (m_provider->Read(m_handle, m_buffer.data(), static_cast<uint32_t>(m_buffer.size()), read) < 0 || read < 1)
        return false;
    // A provider that reports more than it was given room for is held to it.
    read = std::min<uint32_t>(read, static_cast<uint32_t>(m_buffer.size()));
    m_bufferStart = m_readEnd;
    m_readEnd += read;
    if (m_readEnd >= m_fileSize)
        m_provider->Close(m_handle, 0);
    return true;
}

KuNetStreamBuf::int_type KuNetStreamBuf::underflow()
{
    if (!m_opened)
        return traits_type::eof();
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (m_readEnd < m_fileSize) {
        if (!Fetch())
            return traits_type::eof();
        setg(m_buffer.data(), m_buffer.data(), m_buffer.data() + (m_readEnd - m_bufferStart));
    }
    if (gptr() == egptr())
        return traits_type::eof();
    return traits_type::to_int_type(*gptr());
}

int64_t KuNetStreamBuf::CurrentReadPosition() const
{
    const int64_t unread = egptr() - gptr();
    return unread <= m_readEnd ? m_readEnd - unread : m_bufferStart;
}

void KuNetStreamBuf::SetWindow(int64_t position)
{
    setg(m_buffer.data(), m_buffer.data() + (position - m_bufferStart), m_buffer.data() + (m_readEnd - m_bufferStart));
}

bool KuNetStreamBuf::Reopen(int64_t position)
{
    m_provider->Close(m_handle, 0);
    m_readEnd = m_bufferStart = 0;
    const int64_t blockSize = static_cast<int64_t>(m_buffer.size());
    const int64_t k = position / blockSize;
    if (k > 0) {
        int64_t actual = 0;
        if (m_provider->OpenReadAt(k * blockSize, actual, m_path, m_handle, m_mode) < 0)
            return false;
        m_readEnd = m_bufferStart = actual;
        m_contiguous = actual == k * blockSize;
        return true;
    }
    return m_provider->OpenRead(m_path, m_handle, m_mode) >= 0;
}

KuNetStreamBuf::pos_type KuNetStreamBuf::Reposition(int64_t position)
{
    if (m_bufferStart <= position && position < m_readEnd) {
        SetWindow(position);
        return pos_type(position);
    }
    if (position < m_bufferStart) {
        if (!Reopen(position))
            return pos_type(off_type(-1));
    }
    if (m_contiguous && m_readEnd < position && position - m_readEnd > kReopenDistance) {
        if (!Reopen(position))
            return pos_type(off_type(-1));
    }
    while (m_readEnd < m_fileSize) {
        if (!Fetch())
            break;
        if (m_bufferStart <= position && position < m_readEnd) {
            SetWindow(position);
            return pos_type(position);
        }
    }
    return pos_type(off_type(-1));
}

KuNetStreamBuf::pos_type KuNetStreamBuf::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                 std::ios_base::openmode)
{
    if (!m_opened)
        return pos_type(off_type(-1));
    if (direction == std::ios_base::end) {
        if (offset > 0)
            return pos_type(off_type(-1));
        m_position = std::max<int64_t>(0, m_fileSize + offset);
        return pos_type(m_position);
    }
    if (direction == std::ios_base::cur) {
        if (offset == 0) {
            if (m_readEnd != 0)
                m_position = CurrentReadPosition();
            return pos_type(m_position);
        }
        const int64_t current = CurrentReadPosition();
        // Limited to [0, file size] before adding, so no offset overflows.
        int64_t target;
        if (offset < -current)
            target = 0;
        else if (offset > m_fileSize - current)
            target = m_fileSize;
        else
            target = current + offset;
        m_position = target;
        return Reposition(target);
    }
    // An absolute seek before the start is refused.
    if (offset < 0)
        return pos_type(off_type(-1));
    m_position = std::min<int64_t>(offset, m_fileSize);
    return Reposition(m_position);
}

KuNetStreamBuf::pos_type KuNetStreamBuf::seekpos(pos_type position, std::ios_base::openmode which)
{
    return seekoff(off_type(position), std::ios_base::beg, which);
}

KuNetOStreamBuf::KuNetOStreamBuf(std::shared_ptr<IKuVolumeProvider> provider, const _KuString& path, uint8_t mode)
    : m_provider(std::move(provider)), m_path(path), m_block(kBlockSize), m_mode(mode)
{
    if (m_provider && m_provider->OpenWrite(m_path, m_handle, m_mode) >= 0)
        m_opened = true;
    // The last byte takes the character that overflows, so every flush by
    // overflow writes one whole block.
    setp(m_block.data(), m_block.data() + kBlockSize - 1);
}

KuNetOStreamBuf::~KuNetOStreamBuf()
{
    if (m_provider) {
        sync();
        m_provider->Close(m_handle, 0);
    }
}

KuNetOStreamBuf::int_type KuNetOStreamBuf::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::eof();
    if (pptr() == epptr()) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return sync() < 0 ? traits_type::eof() : c;
    }
    if (sync() < 0)
        return traits_type::eof();
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int KuNetOStreamBuf::sync()
{
    std::size_t remaining = static_cast<std::size_t>(pptr() - pbase());
    if (!m_opened || remaining == 0)
        return -1;
    const char* at = pbase();
    while (remaining > 0) {
        uint32_t written = 0;
        const uint32_t chunk = static_cast<uint32_t>(remaining);
        // A provider that takes nothing would never let the loop end.
        if (m_provider->Write(m_handle, at, chunk, written) < 0 || written == 0) {
            // Keep what was not written at the front of the block.
            std::copy(at, at + remaining, m_block.data());
            setp(m_block.data(), m_block.data() + kBlockSize - 1);
            pbump(static_cast<int>(remaining));
            return -1;
        }
        const std::size_t step = std::min<std::size_t>(remaining, written);
        at += step;
        remaining -= step;
    }
    setp(m_block.data(), m_block.data() + kBlockSize - 1);
    return 0;
}

KuNetStream::KuNetStream(std::shared_ptr<IKuVolumeProvider> provider, const _KuString& path, uint8_t mode)
    : std::istream(nullptr), m_buffer(new KuNetStreamBuf(std::move(provider), path, mode))
{
    rdbuf(m_buffer);
    if (!m_buffer->IsOpened())
        setstate(std::ios_base::badbit | std::ios_base::failbit | std::ios_base::eofbit);
}

KuNetStream::~KuNetStream()
{
    delete m_buffer;
}

KuNetOStream::KuNetOStream(std::shared_ptr<IKuVolumeProvider> provider, const _KuString& path, uint8_t mode)
    : std::ostream(nullptr), m_buffer(new KuNetOStreamBuf(std::move(provider), path, mode))
{
    rdbuf(m_buffer);
    if (!m_buffer->IsOpened())
        setstate(std::ios_base::failbit);
}

KuNetOStream::~KuNetOStream()
{
    delete m_buffer;
}
