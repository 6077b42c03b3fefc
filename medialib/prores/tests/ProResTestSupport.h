// Fixtures of the ProRes tests: clips that ffmpeg makes once into the build
// tree, their coded frames, ffmpeg's own decode of them and the measures
// that compare pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace prorestest {

// Runs a shell command; its standard output, empty on failure.
std::string RunCommand(const std::string& command, bool* ok = nullptr);

// A clip made by `ffmpeg -y <input and codec arguments> <dir>/<name>`, once.
// Answers its path, empty when ffmpeg failed.
std::string Fixture(const std::string& name, const std::string& arguments);

// The coded frames of a clip (each starts with its own size).
std::vector<std::vector<uint8_t>> CodedFrames(const std::string& path);

// `ffmpeg -i path -frames:v 1 <arguments> -f rawvideo -` of the first frame
// (or of frame `index` with a select filter when index > 0).
std::string FfmpegRaw(const std::string& path, const std::string& arguments);

// PSNR of two planes of samples with the given peak; 999 when equal.
double Psnr(const std::vector<int32_t>& a, const std::vector<int32_t>& b, double peak);
int32_t LargestError(const std::vector<int32_t>& a, const std::vector<int32_t>& b);

// v210 rows into Y, Cb and Cr planes of 10-bit values.
void UnpackV210(const uint8_t* data, int32_t rowBytes, int32_t width, int32_t height, std::vector<int32_t>& y,
                std::vector<int32_t>& cb, std::vector<int32_t>& cr);

} // namespace prorestest
