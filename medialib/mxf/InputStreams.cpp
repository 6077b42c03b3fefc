#include "mxf/InputStreams.h"

#include <algorithm>

RedirectIStreambuf::RedirectIStreambuf(std::shared_ptr<CIpeByteStream> stream) : m_stream(std::move(stream)) {}

void RedirectIStreambuf::SyncPosition()
{
    if (gptr())
        m_position = m_windowStart + (gptr() - m_window);
}

void RedirectIStreambuf::ClearGetArea() { setg(nullptr, nullptr, nullptr); }

int64_t RedirectIStreambuf::SizeCovering(int64_t position)
{
    if (m_stream && (m_size < 0 || position >= m_size))
        m_size = m_stream->getStreamSize();
    return m_size;
}

int64_t RedirectIStreambuf::BlockRead(int64_t offset, char* destination, int64_t count)
{
    if (!m_stream || count <= 0)
        return 0;
    m_stream->seekg(offset);
    if (m_stream->fail())
        return 0;
    m_stream->read(reinterpret_cast<uint8_t*>(destination), count, false);
    if (m_stream->fail())
        return 0;
    return m_stream->gcount();
}

RedirectIStreambuf::int_type RedirectIStreambuf::underflow()
{
    SyncPosition();
    if (!m_stream || m_position >= SizeCovering(m_position))
        return traits_type::eof();
    auto inWindow = [this] {
        return m_windowStart >= 0 && m_position >= m_windowStart && m_position < m_windowStart + m_windowLength;
    };
    if (!inWindow())
    {
        m_windowStart = m_position & ~int64_t(kWindowSize - 1);
        m_windowLength = static_cast<uint32_t>(BlockRead(m_windowStart, m_window, kWindowSize));
        if (!inWindow())
        {
            ClearGetArea();
            return traits_type::eof();
        }
    }
    setg(m_window, m_window + (m_position - m_windowStart), m_window + m_windowLength);
    return traits_type::to_int_type(*gptr());
}

std::streamsize RedirectIStreambuf::xsgetn(char* destination, std::streamsize count)
{
    // Reads shorter than the window are served from it, refilled as needed.
    if (count < kWindowSize)
        return std::streambuf::xsgetn(destination, count);
    SyncPosition();
    ClearGetArea();
    const int64_t got = BlockRead(m_position, destination, count);
    m_position += got;
    return got;
}

RedirectIStreambuf::pos_type RedirectIStreambuf::MoveTo(int64_t target)
{
    if (!m_stream || target < 0 || target > SizeCovering(target))
        return pos_type(off_type(-1));
    m_position = target;
    ClearGetArea();
    return pos_type(target);
}

RedirectIStreambuf::pos_type RedirectIStreambuf::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                         std::ios_base::openmode)
{
    SyncPosition();
    int64_t base = 0;
    if (direction == std::ios_base::cur)
        base = m_position;
    else if (direction == std::ios_base::end)
        base = m_stream ? (m_size = m_stream->getStreamSize()) : 0;
    return MoveTo(base + offset);
}

RedirectIStreambuf::pos_type RedirectIStreambuf::seekpos(pos_type position, std::ios_base::openmode)
{
    SyncPosition();
    return MoveTo(static_cast<int64_t>(off_type(position)));
}

StreamWrapper::StreamWrapper(std::shared_ptr<CIpeByteStream> stream)
    : std::istream(nullptr), m_buffer(std::move(stream))
{
    rdbuf(&m_buffer);
}

std::shared_ptr<std::istream> OpenInputStream(std::shared_ptr<CIpeByteStream> stream)
{
    return std::make_shared<StreamWrapper>(std::move(stream));
}
