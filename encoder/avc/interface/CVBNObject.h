// The encoder's object base: every coding object carries a 32-bit status
// word of ORed flag bits, 0 while healthy.
#pragma once

#include <cstdint>

namespace tvcore {

class CVBNObject_CORE {
public:
    virtual ~CVBNObject_CORE() = default;
};

class CVBNObject : public CVBNObject_CORE {
public:
    uint32_t status = 0;
};

// Status bits shared by the coding objects. A result of 256 or more stops
// the caller; smaller values are warnings.
constexpr uint32_t kStatusBufferFull = 0x1;           // the bit writer only counts now
constexpr uint32_t kStatusQpRaised = 0x10;            // encode the picture again
constexpr uint32_t kStatusMbOverflowAbort = 0x20;     // a macroblock broke the limit: slice abandoned
constexpr uint32_t kStatusMbOverflow = 0x40;          // limit broken and no QP could be raised
constexpr uint32_t kStatusUncodableMb = 0x200;        // a macroblock mode the writer cannot code
constexpr uint32_t kStatusPastPictureEnd = 0x800;     // records announce macroblocks below the picture
constexpr uint32_t kStatusKindRefused = 0x1000;       // NAL kind 15 at a slice generator
constexpr uint32_t kStatusKindUnknown = 0x10000;      // a NAL kind the generator does not produce
constexpr uint32_t kStatusNullArgument = 0x100000;    // a required pointer is null (returned, not stored)
constexpr uint32_t kStatusUnwritableRecord = 0x400000; // a record asks for syntax the writer has not got
constexpr uint32_t kStatusAllocFailed = 0x81000000u;
constexpr uint32_t kStatusErrorState = 0x80000000u;

} // namespace tvcore
