// The size of the index area reserved near the front of a file, from the
// edit rate, duration, origin and GOP length: whole index segments of about
// ten seconds each, rounded up to 512 KiB for AVC essence.
#pragma once

#include <cstdint>

#include "ZarkitTypes.h"

constexpr uint32_t kEssenceFormatAvc = 518;
constexpr uint32_t kEssenceFormatMpeg = 515;

// Throws util::assertion_failure: "known duration" (duration -1), "valid
// edit rate" (a rate without a segment size).
uint64_t ReservedIndexByteCount(zarkit::MXFRational editRate, int64_t duration, int64_t origin, uint32_t maxGOP,
                                uint32_t essenceFormat);
