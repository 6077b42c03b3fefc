// Small leaf routines of the macroblock-level objects: filling a partition
// of a macroblock's motion field with one 16-byte record, adding a
// whole-sample vector to a candidate list, and the frame and field
// energies of a macroblock pair.
#pragma once

#include <cstdint>

namespace tvcore {

struct MpxMvRecord {
    int32_t x, y, refIdx, tag;
};

// Rows of 4 records (64 bytes); (height + 3) / 4 rows, 4, 2 or 1 slots wide.
void MpxFillMvRecords16(MpxMvRecord* dst, const MpxMvRecord* src, int height);
void MpxFillMvRecords8(MpxMvRecord* dst, const MpxMvRecord* src, int height);
void MpxFillMvRecords4(MpxMvRecord* dst, const MpxMvRecord* src, int height);

// 1 when added, 0 when an equal (x, y, reference index) is present.
int MpxAddMvCandidate(MpxMvRecord* list, int32_t* count, const MpxMvRecord* vector, int32_t refIdx, int32_t tag);

void MpxPairFieldEnergy(int64_t* frameEnergy, int64_t* fieldEnergy, const uint16_t* samples, int stride);

} // namespace tvcore
