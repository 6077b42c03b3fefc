// Decoding a media file's video with the library's decoders, as the
// decoding tools and benchmarks drive them: the decoder of the stream's
// codec, its own layout, every picture handed to a sink in display order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMediaFile;
class CXMFMetaChannel;
class CLumriFrameMap;
class IImage;

class DecodeDriver
{
public:
    // False from the sink stops the decode.
    using Sink = std::function<bool(const std::shared_ptr<IImage>& picture)>;

    DecodeDriver() = default;
    ~DecodeDriver();
    DecodeDriver(const DecodeDriver&) = delete;
    DecodeDriver& operator=(const DecodeDriver&) = delete;

    // False with a message when the file or its video cannot be opened.
    bool Open(const std::string& path, std::string& message);
    // Decodes up to `wanted` pictures; 0, or 1 with a message.
    int Decode(uint32_t wanted, const Sink& sink, std::string& message);
    // The layout and size of the decoded pictures, once decoding began.
    const std::string& Layout() const { return m_layout; }
    uint32_t FrameCount() const;

private:
    CMediaFile* m_file = nullptr;
    CXMFMetaChannel* m_channel = nullptr;
    CLumriFrameMap* m_map = nullptr;
    std::string m_layout;
};
