// Shared pieces of the pipeline tests: an MXF fixture opened by the IPE
// reader class on a pool of its own, frames of a stream as bytes, and the
// digests and raw frames ffmpeg gives for the same file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fileio/KuFileClasses.h"
#include "pipeline/StreamEntries.h"

class IImage;
class IImagePool;
class IPEReadFile;
class IPEReadFileClass;
class IPEVideoDecoderPool;

namespace pipetest {

struct OpenedReader
{
    explicit OpenedReader(const std::string& fixtureName);
    explicit OpenedReader(const std::string& path, bool isPath);
    HRESULT result = 0;
    std::string path;
    std::shared_ptr<IPEVideoDecoderPool> decoders;
    std::shared_ptr<IPEReadFileClass> readClass;
    std::shared_ptr<IKuReadFile> file;
    IPEReadFile* reader() const;

    // A video stream delivering the decoder's own layout (native) or the
    // pixel type given.
    std::shared_ptr<IKuReadVideoStream> Video(std::shared_ptr<IImagePool> pool, bool native, int32_t pixelType,
                                              HRESULT* result = nullptr);
};

// The picture's bytes as ffmpeg lays them out for the layout's format
// (YV16 planes reordered to Y, U, V).
std::string PictureBytes(const std::shared_ptr<IImage>& image);
std::string Md5(const std::string& bytes);
// The ffmpeg arguments that write the same layout as a pixel type.
std::string FfmpegLayoutFor(uint32_t pixelType);
std::string ToUtf8(const _KuString& text);
_KuString Wide(const std::string& text);

} // namespace pipetest
