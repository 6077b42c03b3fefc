// The codec settings of AVI video FourCCs and the DV audio rules: the AAUX
// source pack words of a DVINFO or a DV frame. The stream header and format
// elements fill their records with them.
#pragma once

#include <cstdint>

class CLumriAudioFormat;
class CLumriVideoFormat;

// Codec, scan, colour and subsampling of a video FourCC (first character
// in the most significant byte) and bit count.
void VideoFormatFromFourCC(uint32_t fourcc, uint32_t bitCount, CLumriVideoFormat& format);
uint32_t DVAudioBitsPerSample(uint32_t word);
uint32_t DVAudioSampleRate(uint32_t word);
uint32_t DVAudioSamplesPerFrame(uint32_t word);
bool IsDVAudioStereo(uint32_t first, uint32_t second);
