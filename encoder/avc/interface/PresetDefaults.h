// The defaults that tvencInitialize loads for a format pair.
#pragma once

#include <cstdint>

#include "AvcCoreSettings.h"

namespace tvcore {

bool IsKnownFormatType(uint32_t formatType);
bool IsKnownFormatKind(uint32_t formatKind);

// Common defaults, then the coding-format preset, the picture-format preset
// and the rules that combine them. Only called for accepted identifiers.
void deriveEncoderSettings(AvcCoreSettings& s, uint32_t formatType, uint32_t formatKind, int processors);

struct AvcSpsRecord;
struct AvcPpsRecord;
// The parameter-set records from the completed settings and the output
// format's preset.
void deriveEncoderSettings(const AvcCoreSettings& s, AvcSpsRecord& sps, AvcPpsRecord& pps);

// Number of processors the presets and the runtime group start from.
int ProcessorCount();

} // namespace tvcore
