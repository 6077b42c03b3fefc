// Reading AVC and HEVC decoder configuration boxes ("avcC", "hvcC") found in
// codec data: the size of the NAL unit length fields and the parameter sets.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

using ParameterSetBytes = std::pair<const uint8_t*, uint16_t>;

// The length-field size (1 to 4) of the first "avcC" or "hvcC" box found
// from byte 4 on; 0 when there is none or it is cut short.
uint8_t FindNalLengthSize(const uint8_t* codecData, uint32_t length);

// Appends the SPS and PPS entries of an "avcC" box (pointers into the box).
// Stops at the first entry that runs past the box; false when the box is not
// an "avcC" box or was cut short.
bool FindAvcCParameterSets(const uint8_t* boxStart, uint32_t boxSize,
                           std::vector<ParameterSetBytes>& sps,
                           std::vector<ParameterSetBytes>& pps);
