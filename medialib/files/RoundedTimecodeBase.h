// The rounded timecode rates that timecode records of audio and image
// files may carry.
#pragma once

#include <cstdint>

// 30 gives 0, 25 gives 1, 24 gives 2; any other rate throws
// util::assertion_failure ("valid rounded timecode base").
unsigned AssertRoundedTimecodeBase(uint8_t roundedRate);
