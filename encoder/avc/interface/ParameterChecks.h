// Checking and completing the parameter store before the encoder is sized
// and booted. A failure answers a numbered code in 2048..2559.
#pragma once

#include <cstdint>

#include "AvcCoreSettings.h"

namespace tvcore {

// counter: the gateway's running check counter (2048 after creation),
// raised by a successful first stage. cpuLevel: the detected processor level.
// parallelCore: whether a core of parallel intra unit encoders can be made;
// when it cannot, a store that needs one fails the check of its unit count.
uint32_t CheckAndCompleteParameters(AvcCoreSettings& s, uint32_t& counter, int cpuLevel, bool parallelCore = true);

// The same matrix-selection rule for the stream (56601) and for pictures.
bool IsValidMatrixSelection(const AvcCoreSettings& s, int value, bool perPicture);

} // namespace tvcore
