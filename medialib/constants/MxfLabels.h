// SMPTE universal labels and label patterns that the MXF reader and writer
// compare, and the acquisition metadata identifiers they write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "constants/KlvKeys.h"

// The labels of this header are MXF keys: equal when they differ only in
// the version byte.
using Ul = KLVKey;
using UlPattern = KeyPattern;

// How the MXF reader compares labels: the version byte is ignored.
inline bool SameUlIgnoringVersion(const Ul& a, const Ul& b) { return a == b; }

// A key of a header, body or footer partition pack (open or closed,
// complete or incomplete).
bool IsPartitionPackKey(const Ul& key);

struct MxfLabel
{
    Ul ul;
    const char* meaning; // as the SMPTE registry names it
};

// The label tables, in the order of the MXF header.
extern const MxfLabel kAvcPictureCodingLabels[30];
extern const MxfLabel kMpegPictureCodingLabels[37];
extern const MxfLabel kColourLabels[10];
extern const MxfLabel kPartitionLabels[7];

// The picture coding label of the tables that a descriptor's label names
// (version byte ignored); null when none does.
const MxfLabel* FindPictureCodingLabel(const Ul& label);

// Labels compared one by one.
extern const Ul UlTransferBt709;
extern const Ul UlTransferSmpte240M;
extern const Ul UlTransferLinear;
extern const Ul UlTransferBt2020;
extern const Ul UlHeaderPartitionClosedComplete;
extern const Ul UlIndexTableSegment;

// Picture coding families.
extern const UlPattern UlPatternAvcAll;       // byte 13 from 0x30 to 0x3F
extern const UlPattern UlPatternAvcLongGop;
extern const UlPattern UlPatternAvcIntra;
extern const UlPattern UlPatternAvcClass50;
extern const UlPattern UlPatternAvcClass100;
extern const UlPattern UlPatternAvcClass200;
extern const UlPattern UlPatternMpeg2Family[5]; // byte 13 = 01 to 05
extern const UlPattern UlPatternMpeg2High1440Group20;
extern const UlPattern UlPatternPrivatePictureCoding; // byte 8 = 0x0e
// Private transfer characteristics; the RDD 18 writer builds its labels
// from this pattern's label by setting bytes 14 and 15.
extern const UlPattern UlPatternPrivateTransfer;

// Acquisition metadata set identifiers (not universal labels):
// family A 96.69.08.00.46.78.03.1c.20.XX.00.YY.f0.c0.11.81.
Ul UdamSetId(uint8_t xx, uint8_t yy);
extern const Ul UdamItemKeyCameraMetadata; // family B, among the camera item keys
extern const Ul UdamItemKeyB2;
extern const Ul UdamItemKeyB3;

// Family A patterns with that XX; bytes 10 and 11 are wildcards.
KeyPattern UdamSetPattern(uint8_t xx);

extern const KeyPattern KeyPatternUdam4f;
extern const KeyPattern KeyPatternUdam50; // the four camera set identifiers
extern const KeyPattern KeyPatternUdam51;
// Bytes 7, 10 and 11 are wildcards; members carry a 16-bit number, high
// byte first, in bytes 10 and 11.
extern const UlPattern UlPatternRdd18Family;
Ul Rdd18FamilyMember(uint16_t number);

// The further SMPTE set keys and property labels of the header.
const std::vector<Ul>& MxfHeaderLabels();
