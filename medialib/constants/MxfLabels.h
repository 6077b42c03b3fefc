// SMPTE universal labels and label patterns that the MXF reader and writer
// compare, and the acquisition metadata identifiers they write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// 16 bytes, byte 0 first; byte 7 is the registry version byte.
struct Ul
{
    uint8_t bytes[16];

    bool operator==(const Ul& other) const;
    bool operator!=(const Ul& other) const { return !(*this == other); }
};

// Equal but for the version byte 7: how the MXF reader compares labels.
bool SameUlIgnoringVersion(const Ul& a, const Ul& b);

// A label and a mask: a candidate matches when every byte agrees where the
// mask has bits.
struct UlPattern
{
    Ul label;
    Ul mask;

    // Derived mask: 0xFF where the label byte is not zero, except byte 7.
    explicit UlPattern(const Ul& label);
    UlPattern(const Ul& label, const Ul& mask) : label(label), mask(mask) {}
    bool Matches(const Ul& candidate) const;
};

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

// 16 key bytes with a mask; bytes 10 and 11 are wildcards.
struct KeyPattern
{
    Ul key;
    Ul mask;

    explicit KeyPattern(uint8_t xx); // family A with that XX, YY 00
    bool Matches(const Ul& candidate) const;
};

extern const KeyPattern KeyPatternUdam4f;
extern const KeyPattern KeyPatternUdam50; // the four camera set identifiers
extern const KeyPattern KeyPatternUdam51;
// Bytes 7, 10 and 11 are wildcards; members carry a 16-bit number, high
// byte first, in bytes 10 and 11.
extern const UlPattern UlPatternRdd18Family;
Ul Rdd18FamilyMember(uint16_t number);

// The further SMPTE set keys and property labels of the header.
const std::vector<Ul>& MxfHeaderLabels();
