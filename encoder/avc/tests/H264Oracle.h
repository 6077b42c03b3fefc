// FFmpeg as the independent reader of what the writers produce: an
// in-process libavcodec decode (samples, motion vectors, errors) and the
// ffmpeg program for framemd5 and header traces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tvcore::test {

struct ExportedMv {
    int source; // -1 list 0, +1 list 1
    int w, h, dstX, dstY;
    int mvx, mvy; // quarter samples
};

struct DecodedFrame {
    int width = 0, height = 0, chromaWidth = 0, chromaHeight = 0;
    std::vector<uint16_t> planes[3];
    std::vector<ExportedMv> mvs;
};

struct DecodeResult {
    bool ok = false;
    std::string errors; // decoder messages at error level and return codes
    std::vector<DecodedFrame> frames;
};

DecodeResult DecodeH264(const std::vector<uint8_t>& stream, bool exportMvs = false);

// Runs a shell command; returns its exit status and captures stdout and stderr.
int RunCommand(const std::string& command, std::string* out);

// A file in a fresh temporary folder of the test.
std::string TempPath(const std::string& name);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace tvcore::test
