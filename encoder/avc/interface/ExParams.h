// Moving one extended-parameter entry between the caller and the store.
#pragma once

#include "AvcCoreSettings.h"

namespace tvcore {

// Stores one entry by id; unknown ids are skipped (0). 261 for a non-zero
// value of a get-only id, a null record address, or a record beyond its limits.
uint32_t SetExParamEntry(AvcCoreSettings& s, const tagTVENC_EX_PARAM& e);
// Writes one entry by id; unknown and set-only ids get 0 in the low half.
void GetExParamEntry(const AvcCoreSettings& s, tagTVENC_EX_PARAM& e);

} // namespace tvcore
