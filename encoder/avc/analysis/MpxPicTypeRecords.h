// The records of the picture-type decisions: time values, the start
// record, per-picture input with its type request, the decided output and
// the decision window's table.
#pragma once

#include <cstdint>
#include <vector>

#include "MpxTime.h"

namespace tvcore {

// Status codes: warnings below 0x800000, errors from it.
constexpr uint32_t kPicTypeWrongState = 0x801201;
constexpr uint32_t kPicTypeInvalid = 0x801202;
constexpr uint32_t kPicTypeIOnUnstored = 0x1201;
constexpr uint32_t kPicTypePOnUnstored = 0x1202;
constexpr uint32_t kPicTypeBOnStored = 0x1203;
constexpr uint32_t kPicTypeShortFirstWindow = 0x1205;
constexpr uint32_t kPicTypeNoAnchorNearTarget = 0x1207;
constexpr uint32_t kPicTypeRequestedIUnstored = 0x12E1;
constexpr uint32_t kPicTypeRequestedPUnstored = 0x12E2;
constexpr uint32_t kPicTypeRequestedBStored = 0x12E3;
constexpr uint32_t kPicTypeRequestConflict = 0x12E4;

enum MpxPicType : int32_t { kPicI = 0, kPicP = 1, kPicB = 2, kPicUnset = -1 };

// The start record of the decision.
struct MpxPicSeqInfo {
    int32_t rangeMode = 0;
    int32_t rangeCount = 0;
    MpxTime upperGop = MpxTime::Unset(), lowerGop = MpxTime::Unset();
    int32_t gopStartRule = 0;
    int32_t furtherOptions[3] = {};
    int32_t idrAtScene = 0;
    int32_t reserved0 = 0;
    int32_t leadingRule = 0;
    MpxTime furtherTime = MpxTime::Unset();
    int32_t timingCheck = 1;
    MpxTime tmin = MpxTime::Unset(), tmax = MpxTime::Unset();
    int32_t optionBits = 3; // bit 0 reorder interval, bit 1 leading interval, bit 2 third interval
    int32_t reorderInterval = 0, reorderValue = 0;
    int32_t leadingInterval = 0, leadingValue = 1;
    int32_t thirdInterval = 0, thirdValue = 0;
    int32_t reserved1 = 0;
};

struct MpxPicTypeRequest {
    int32_t valid = 0;
    int32_t fieldCount = 1;
    int32_t mustBeStored = 0;
    int32_t reserved0 = 0;
    int32_t gopStart = 0;
    int32_t leadingValue = 0;
    int32_t type = kPicI;
    int32_t reserved1 = 0, reserved2 = 0;
    int32_t secondFieldType = kPicP;

    // The request the first task makes for a forced I picture.
    static MpxPicTypeRequest ForcedI()
    {
        MpxPicTypeRequest r;
        r.valid = 1;
        r.mustBeStored = 1;
        return r;
    }
};

struct MpxPicInfo {
    int32_t durationGiven = 1;
    int32_t lastPicture = 0;
    int32_t analysisFlags = 0; // low byte 1: scene marker
    int32_t score = 0;
    int32_t reserved = 0;
    uint32_t number = 0;
    MpxTime time, duration;
    MpxPicTypeRequest request;
};

struct MpxDecidedField {
    int32_t gopStart = 0;
    int32_t reserved = 0;
    int32_t type = kPicUnset;
    uint32_t number = 0;
    int32_t idr = 0;
    int32_t stored = 0;
};

struct MpxDecidedPic {
    int32_t frame = 1;
    MpxDecidedField first, second;
    int32_t leadingValue = 0;
    int32_t reserved = 0;
};

// The decision table and the waiting pictures of the window.
struct MpxPicTable {
    std::vector<int32_t> stored, iFlag, idr, decided, type, gopStart, leading, reserved;
    std::vector<uint8_t> marker;
    std::vector<int32_t> score;
    std::vector<uint32_t> number;
    std::vector<MpxTime> time, duration;
    std::vector<MpxPicTypeRequest> request;

    // false when memory is short (the table is then empty).
    bool Allocate(int32_t entries);
    void Clear();
};

} // namespace tvcore
