// Standard input streams over the library's byte streams, for the MXF kit
// and the metadata parsers, which read through std::istream.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <streambuf>

#include "IpeByteStream.h"

// Read-only buffer over a shared byte stream. Reads shorter than 512 bytes
// come from a 512-byte window; longer ones go straight to the byte stream.
class RedirectIStreambuf : public std::streambuf
{
public:
    static constexpr int64_t kWindowSize = 512;

    explicit RedirectIStreambuf(std::shared_ptr<CIpeByteStream> stream);

protected:
    int_type underflow() override;
    std::streamsize xsgetn(char* destination, std::streamsize count) override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
    std::streamsize showmanyc() override { return 0; }

private:
    // Brings the logical position up to date from the get area.
    void SyncPosition();
    void ClearGetArea();
    int64_t BlockRead(int64_t offset, char* destination, int64_t count);
    pos_type MoveTo(int64_t target);
    // The stream's size, asked again only when a position lies beyond the
    // size last seen: a growing file is seen to grow, and reads inside it
    // cost no size query.
    int64_t SizeCovering(int64_t position);

    std::shared_ptr<CIpeByteStream> m_stream;
    int64_t m_position = 0;
    int64_t m_windowStart = -1;
    uint32_t m_windowLength = 0;
    int64_t m_size = -1;
    char m_window[kWindowSize];
};

// An input stream that owns its RedirectIStreambuf.
class StreamWrapper : public std::istream
{
public:
    explicit StreamWrapper(std::shared_ptr<CIpeByteStream> stream);

private:
    RedirectIStreambuf m_buffer;
};

// The input stream to read a byte stream through.
std::shared_ptr<std::istream> OpenInputStream(std::shared_ptr<CIpeByteStream> stream);
