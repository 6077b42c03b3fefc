// Shared pieces of the decoder tests: fixtures opened through the model,
// their coded frames, ffmpeg's per-frame MD5 of its own decode, and MD5 of
// our pictures.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CMediaFile.h"

namespace dectest {

struct OpenedFixture
{
    explicit OpenedFixture(const std::string& name);
    ~OpenedFixture();
    bool ok() const { return channel != nullptr; }
    // The coded frame at a stream position.
    std::vector<uint8_t> Frame(uint32_t position);
    uint32_t FrameCount() const;

    std::string path;
    CMediaFile* file = nullptr;
    CXMFMetaChannel* channel = nullptr;
};

std::string Md5(const uint8_t* data, size_t size);
// The MD5 column of `ffmpeg -i PATH -map 0:v:0 -frames:v N ARGS -f framemd5 -`.
std::vector<std::string> FfmpegFrameMd5(const std::string& path, int frames, const std::string& arguments);
// The raw frames of `ffmpeg -i PATH -map 0:v:0 -frames:v N ARGS -f rawvideo -`.
std::string FfmpegRaw(const std::string& path, int frames, const std::string& arguments);
std::string TempPath(const std::string& name);

} // namespace dectest
