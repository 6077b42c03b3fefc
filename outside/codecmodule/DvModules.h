// DV picture decoding and DV audio demultiplexing for the DV modules.
#pragma once

#include <cstdint>
#include <vector>

#include "decoders/CodecModuleRecords.h"

namespace codecmodule {

void* NewDvDecoder();
void DeleteDvDecoder(void* handle);
// 1 when the frame was decoded into destination in the given layout.
int32_t DecompressDv(void* handle, const uint8_t* frame, uint32_t length, uint8_t* destination, int32_t pitch,
                     int32_t width, int32_t height, uint32_t fourCC);
// The first audio block of one DV frame: its 16-bit samples, interleaved.
bool DemuxDvAudio(const uint8_t* frame, uint32_t size, std::vector<int16_t>* samples, DvAudioInformation* info);

} // namespace codecmodule
