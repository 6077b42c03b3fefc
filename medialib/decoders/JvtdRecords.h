// Records and answers of the outside H.264/MVC decoder library "kuvojvtd",
// shared by its binding and its stand-in.
#pragma once

#include <cstdint>

// Answers of the library besides 0.
constexpr uint32_t kJvtdPictureReady = 0x800000;
constexpr uint32_t kJvtdNoMorePictures = 0x400000;
// A dependent-view unit: taken, but this library cannot decode it.
constexpr uint32_t kJvtdViewNotDecodable = 0x80041001;
// What a call through a missing entry point answers.
constexpr uint32_t kJvtdMissingEntry = 0x80000000;

struct JvtdNalInput
{
    const uint8_t* data;
    uint32_t count;
    uint64_t reserved;
};

// Word 1: bytes the library took.
struct JvtdNalResult
{
    uint32_t words[8];
};

// Word 0: kinds of side information present (0x10, 0x100, 0x20); word 1: picture identifier.
struct JvtdPictureInfo
{
    uint32_t words[7];
};

// Picture flags.
constexpr uint32_t kJvtdWholeFrame = 0x1000000;
constexpr uint32_t kJvtdFieldMask = 0x5410;
constexpr uint32_t kJvtdSecondField = 0x1000;
constexpr uint32_t kJvtdTwoPictures = 0x800;
constexpr uint32_t kJvtdSecondSideInfo = 0x400;

struct JvtdPicture
{
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
    uint32_t flags;
    uint32_t width;
    uint32_t height;
    uint32_t lumaPitch;
    uint32_t chromaPitch;
    uint32_t reserved[3];
};
static_assert(sizeof(JvtdPicture) == 56, "the library's picture record");
static_assert(sizeof(JvtdPictureInfo) == 28, "the library's picture information");

// Side information of type 16: word 0 present, words 1-4 display x offset,
// y offset and two further values, word 5 non-zero for a damaged picture.
constexpr uint32_t kJvtdSideDisplay = 16;

using JvtdInstance = void*;
extern "C" {
using JvtdCreateInstanceExFn = uint32_t (*)(JvtdInstance* instance, uint32_t flags);
using JvtdInstanceFn = uint32_t (*)(JvtdInstance instance);
using JvtdInstanceAddressFn = uint32_t (*)(JvtdInstance* instance);
using JvtdSetModeFn = uint32_t (*)(JvtdInstance instance, uint32_t mode);
using JvtdNalUnitFn = uint32_t (*)(JvtdInstance instance, JvtdNalResult* result, const JvtdNalInput* input);
using JvtdCountFn = uint32_t (*)(JvtdInstance instance, int32_t* count);
using JvtdGetPictureFn = uint32_t (*)(JvtdInstance instance, JvtdPictureInfo* info, JvtdPicture* picture,
                                      void* extra40);
using JvtdSideInfoFn = uint32_t (*)(JvtdInstance instance, uint32_t id, uint32_t type, void* out, uint32_t size);
using JvtdFlushFn = uint32_t (*)(JvtdInstance instance, void* record32);
}
