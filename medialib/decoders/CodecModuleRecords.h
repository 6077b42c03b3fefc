// What the decoders and the codec modules they load by name exchange: the
// modules' stream object (operations at fixed byte offsets), the requests
// and state flags, and the records the requests fill. The modules' own
// inner working is theirs.
#pragma once

#include <cstddef>
#include <cstdint>

// The resource callback handed to a module's open function: "malloc" and
// "free" answer the library's heap functions, other names null.
using McResourceCallback = void* (*)(const char* name);
using McMalloc = void* (*)(int32_t size);
using McFree = int32_t (*)(void* pointer);

struct McStreamObject;
using McCopyFn = uint32_t (*)(McStreamObject* object, const uint8_t* data, uint32_t length);
// 0 on success; state requests answer the state flags. Record requests
// write into pointer: a pointer to the module's record when size is the
// size of a pointer, else a copy of up to size bytes of it.
using McRequestFn = uint32_t (*)(McStreamObject* object, uint64_t value, uint32_t request, void* pointer,
                                 uint32_t size);
using McDoneFn = void (*)(McStreamObject* object, int32_t flag);
using McFreeFn = void (*)(McStreamObject* object);

struct McStreamObject
{
    void* reserved0;
    void* reserved8;
    void* reserved16;
    McCopyFn copy;
    void* reserved32;
    McRequestFn request;
    void* reserved48;
    McDoneFn done;
    McFreeFn free;
};
static_assert(offsetof(McStreamObject, copy) == 24, "copy at 24");
static_assert(offsetof(McStreamObject, request) == 40, "request at 40");
static_assert(offsetof(McStreamObject, done) == 56, "done at 56");
static_assert(offsetof(McStreamObject, free) == 64, "free at 64");

// Open functions of the video modules: (resource callback, 0, 0).
using McOpenVideoFn = McStreamObject* (*)(McResourceCallback callback, int32_t, int32_t);
// Open function of the AAC module: no arguments.
using McOpenAudioFn = McStreamObject* (*)();

enum McRequest : uint32_t {
    kMcRestart = 0x10000,
    kMcCommitOptions = 0x10001,
    kMcOptionWord = 0x10002,
    kMcFeedHeaders = 0x10003,
    kMcSequenceParameters = 0x10004,
    kMcAudioInformation = 0x10006,
    kMcWritePicture = 0x10007,
    kMcPictureInformation = 0x1000F,
    kMcState = 0x10010,
    kMcSequenceInformation = 0x10014,
    kMcOption85 = 0x10085,
    kMcOption89 = 0x10089,
    kMcOption8A = 0x1008A,
    kMcOption8D = 0x1008D,
    kMcEndProbe = 0x10202,
    kMcOption302 = 0x10302,
    kMcPictureEvent = 0x101B2,
    kMcOptionB3 = 0x101B3,
    kMcPictureExtent = 0x101B4,
    kMcOptionB5 = 0x101B5,
    kMcSupplementalSkip = 0x101B6,
    kMcOptionB7 = 0x101B7,
    kMcSupplementalList = 0x101B8,
    kMcAudioReset = 0x10FFF,
};

enum McStateFlag : uint32_t {
    kMcHeaderSeen = 0x1,
    kMcSizeExtension = 0x20000,
    kMcNewSequence = 0x100,
    kMcNewPicture = 0x800,
    kMcOtherEvent = 0x1000,
    kMcPictureMask = 0x700000,
    kMcPictureReady = 0x400000,
    kMcTopFieldEvent = 0x1000000,
    kMcSupplemental = 0x4000000,
};

// The 88-byte record into which a module writes the ready picture.
struct McFrameRecord
{
    uint32_t width;
    uint32_t height;
    uint32_t fourCC;
    uint32_t reserved12;
    uint8_t* planes[3];
    uint64_t reserved40;
    int32_t strides[3];
    int32_t reserved60;
    int32_t value64;
    int32_t reserved68;
    uint64_t reserved72;
    int32_t value80;
    int32_t reserved84;
};
static_assert(sizeof(McFrameRecord) == 88, "88-byte frame record");
static_assert(offsetof(McFrameRecord, planes) == 16, "planes at 16");
static_assert(offsetof(McFrameRecord, strides) == 48, "strides at 48");

// Sequence information (44 bytes): width, height first; frame rate as two
// 32-bit values at 36 and 40.
struct McSequenceInformation
{
    uint32_t width;
    uint32_t height;
    uint32_t values[7];
    uint32_t frameRateNumerator;
    uint32_t frameRateDenominator;
};
static_assert(sizeof(McSequenceInformation) == 44, "44-byte sequence information");

// Sequence parameters of a header probe: width, height, a value, the
// frame-rate code (ISO/IEC 13818-2) of MPEG-2.
struct McSequenceParameters
{
    uint32_t width;
    uint32_t height;
    uint32_t aspectCode;
    uint32_t frameRateCode;
    uint32_t extraWidth;
    uint32_t extraHeight;
};

// Picture information (160 bytes): the picture's values the decoders read
// at bytes 4, 56, 80 and 88.
struct McPictureInformation
{
    uint8_t bytes[160];
};

// Supplemental data list entry (16 bytes), ended by type -1.
struct McSupplementalEntry
{
    const void* data;
    int32_t type;
    int32_t reserved;
};

// The entries of a module's supplemental list that carry data, up to its
// end marker (type -1); a list without one is read no further than 64
// entries. The count of entries read.
template <typename Visit>
int ForEachSupplementalEntry(const McSupplementalEntry* entry, Visit visit)
{
    int n = 0;
    for (; entry && n < 64 && entry->type != -1; ++n, ++entry)
        if (entry->type != 0 && entry->data)
            visit(*entry);
    return n;
}

// Output record of the audio modules: where decoded samples go and room.
#pragma pack(push, 4)
struct McAudioOutput
{
    void* samples;
    uint32_t bytes;
};
#pragma pack(pop)
static_assert(sizeof(McAudioOutput) == 12, "12-byte output record");

// Four-character codes: the first character in the lowest byte.
constexpr uint32_t McFourCC(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16 |
           uint32_t(uint8_t(c[3])) << 24;
}

// Information record of the AAC module (92 bytes).
struct McAacInformation
{
    uint8_t reserved[80];
    uint32_t sampleRate;
    uint32_t bitsPerSample;
    uint32_t channels;
};
static_assert(sizeof(McAacInformation) == 92, "92-byte AAC information");

// Format information of the MPEG audio module (the decoder copies 84 bytes).
struct McMpaInformation
{
    uint8_t reserved[52];
    uint32_t sampleRate;
    uint32_t bitsPerSample;
    uint32_t bitRate;
    uint32_t sampleCountFactor;
    uint32_t reserved68;
    uint32_t channels;
    uint32_t samplesPerFrame;
    uint32_t frameSize;
};
static_assert(sizeof(McMpaInformation) == 84, "84-byte MPEG audio information");

// The DV decoder module.
using DvNewDecFn = void* (*)();
using DvDoneDecFn = void (*)(void* handle);
// 1 on success.
using DvDecompressBufferFn = int32_t (*)(void* handle, const uint8_t* frame, uint32_t length, uint8_t* destination,
                                         int32_t pitch, int32_t width, int32_t height, int32_t reserved,
                                         uint32_t fourCC, int32_t reserved2, int64_t reserved3);
using DvGetInfoExFn = int32_t (*)(void* handle, const uint8_t* frame, uint32_t length, void* info);

// The DV demultiplexer module's audio information (316 bytes, size first).
struct DvAudioInformation
{
    uint32_t size;
    uint32_t reserved4;
    uint32_t channels;
    uint32_t sampleRate;
    uint32_t bitsPerSample;
    uint8_t reserved[296];
};
static_assert(sizeof(DvAudioInformation) == 316, "316-byte DV audio information");
// 0 on success.
using DvGetAudioInfoFn = int32_t (*)(const uint8_t* frame, uint32_t size, DvAudioInformation* info);
using DvDemuxAudioFn = int32_t (*)(const uint8_t* frame, uint32_t size, int16_t* out, uint32_t* samples,
                                   DvAudioInformation* info, int32_t reserved);

// The DNxHD codec library's codec object: the slots the decoder calls, in
// slot order. Made and deleted by the library's exports.
class DNxHDCodecObject
{
public:
    virtual int32_t Reserved0() = 0;
    virtual int32_t Reserved1() = 0;
    virtual int32_t Reserved2() = 0;
    virtual int32_t Reserved3() = 0;
    // Slot 4: decodes one frame into destination; negative on failure.
    virtual int32_t DecodeFrame(const uint8_t* frame, uint8_t* destination, uint32_t length,
                                int32_t destinationSize) = 0;
    // Slot 5: the compression identifier of the frames to come.
    virtual int32_t SetCompressionId(int32_t id) = 0;
    // Slot 6: the thirteen-value parameter record.
    virtual int32_t SetParameters(const int32_t* record, int32_t kind) = 0;
    virtual int32_t Reserved7() = 0;
    // Slot 8: the text of a failure answer.
    virtual int32_t GetErrorText(int32_t answer, char* text, int32_t capacity) = 0;
    // Slot 9: bytes per output row.
    virtual int32_t SetRowBytes(int32_t rowBytes) = 0;
    virtual int32_t Reserved10() = 0;
    virtual int32_t Reserved11() = 0;
    virtual int32_t Reserved12() = 0;
    // Slot 13: the unit of the output samples.
    virtual int32_t SetUnit(int32_t unit) = 0;

protected:
    ~DNxHDCodecObject() = default;
};
using DNxHDInitializeFn = int32_t (*)();
using DNxHDFinalCleanUpFn = int32_t (*)();
using DNxHDCreateFn = DNxHDCodecObject* (*)();
using DNxHDDeleteFn = void (*)(DNxHDCodecObject* codec);

// The SR codec module.
using SrCreateFn = void* (*)();
using SrDestroyFn = void (*)(void* instance);
