// The plain exported functions of the AVC encoder and their records.
//
// Every encoder library of the system (the AVC encoder, the look-ahead front
// and the plain stand-in) exports these functions under these names, and the
// XAVC encoder library binds them by name at run time. Records are
// little-endian with natural alignment; the sizes below are checked.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// ---- result codes (unsigned 32-bit; 0 is success) -------------------------
enum : uint32_t {
    TVENC_OK = 0,
    TVENC_ERR_STATE = 257,            // not allowed in the current state
    TVENC_ERR_FORMAT = 258,           // unrecognised format type or variant
    TVENC_ERR_TIMESCALE = 259,        // timing time scale differs from the basic one
    TVENC_ERR_ARGUMENT = 261,         // null pointer, negative count, value out of range
    TVENC_ERR_PICTURE_TYPE = 265,     // picture type 100 where not allowed
    TVENC_ERR_BUFFER_SMALL = 304,     // stream buffer too small
    TVENC_ERR_NO_STREAM = 320,        // no coded stream ready
    TVENC_ERR_NO_LOCAL_DECODED = 336, // no reconstructed picture ready
    TVENC_ERR_NOT_OLDEST_FRAME = 352, // frame is not the oldest handed out
    TVENC_ERR_NO_AU_INFO = 384,       // no access-unit description ready
    TVENC_ERR_NOT_NOW = 800,          // nothing available now (no-wait calls)
    TVENC_ERR_COMMAND_REJECTED = 2304,
    TVENC_ERR_ENCODING = 0x800000,    // bit 23: an encoding error
    TVENC_ERR_NULL_HANDLE = 0x800002,
    TVENC_ERR_NULL_OUTPUT = 0x800004,
    TVENC_ERR_NO_MEMORY = 0x800104,
    TVENC_ERR_WORKERS_GONE = 0x80010A,
    TVENC_ERR_PICTURE_OPTION = 0x800301,
    TVENC_ERR_HEAP_SIZE = 0x800302,
    TVENC_ERR_NOT_RUNNING = 0x800304,
    TVENC_ERR_SLICE_LAYOUT = 2048,    // invalid explicit slice layout
    TVENC_ERR_CORE_STOPPED = 0x800303, // the workers stopped while the boot waited
    TVENC_ERR_CORE_PLAN = 0x800305,   // the core is not in its planning state
    TVENC_ERR_ME_RESOURCES = 0x800308, // the motion-search store (or its GPU library) is unavailable
    TVENC_ERR_CORE_HEAP = 0x800501,   // a later boot with another heap
};

// ---- state words ------------------------------------------------------------
enum : uint32_t {
    TVENC_STATE_CREATED = 1,
    TVENC_STATE_OPENED = 2,
    TVENC_STATE_INITIALISED = 4,
    TVENC_STATE_SIZED = 128,
    TVENC_STATE_RUNNING = 256,
    TVENC_STATE_INPUT_OUT = 4096,
    TVENC_STATE_INPUT_ENDED = 8192,
    TVENC_STATE_LOCAL_DECODED_OUT = 0x10000,
    TVENC_STATE_OUTPUT_DONE = 0x20000,
};

// ---- format words of input frames (upper 16 bits select the layout) ---------
enum : uint32_t {
    TVENC_FRAME_TWO_BYTES = 1u << 16,      // two bytes per sample, else one
    TVENC_FRAME_THREE_PLANES = 1u << 24,   // luma, Cb, Cr planes
    TVENC_FRAME_WIDE_CHROMA = 1u << 25,    // colour planes as wide as the picture (bits 25-27)
    TVENC_FRAME_TALL_CHROMA = 1u << 27,    // colour planes as tall as the picture
    TVENC_FRAME_TWO_PLANES = 1u << 31,     // luma, interleaved Cb Cr
    TVENC_FRAME_16_420 = 0x80010000u,      // 16-bit semi-planar 4:2:0
    TVENC_FRAME_16_422 = 0x82010000u,      // 16-bit semi-planar 4:2:2
    TVENC_FRAME_16_444 = 0x84010000u,
    TVENC_FRAME_8_420_PLANAR = 0x01000000u, // 8-bit three planes 4:2:0
    TVENC_FRAME_8_422_PLANAR = 0x03000000u, // 8-bit three planes 4:2:2
};

// ---- picture type codes of the access-unit description ----------------------
enum : uint32_t {
    TVENC_PICTURE_I = 0,
    TVENC_PICTURE_P = 1,
    TVENC_PICTURE_B = 2,
    TVENC_PICTURE_IDR = 4,
    TVENC_PICTURE_I_NON_REF = 8,
};

// ---- extended parameter and command ids --------------------------------------
enum : uint32_t {
    TVENC_EXP_LEVEL_IDC = 62404,
    TVENC_EXP_16003 = 16003,               // GOP length in pictures / picture-type mode
    TVENC_EXP_FIELD_CODING = 5454,
    TVENC_EXP_989 = 989,                   // input frames in flight
    TVENC_EXP_55061 = 55061,               // fixed quantisers: intra, P, B
    TVENC_EXP_25845 = 25845,
    TVENC_EXP_25846 = 25846,
    TVENC_EXP_47024 = 47024,               // groups of SEI payload records in use
    TVENC_EXP_60928 = 60928,
    TVENC_EXP_VIDEO_SIGNAL_TYPE = 13407,   // address of six u32
    TVENC_EXP_39185 = 39185,
    TVENC_EXP_15820 = 15820,
    TVENC_EXP_2572 = 2572,                 // runtime group: thread count, -, worker count
    TVENC_EXP_THREAD_COUNT = 7647,
    TVENC_EXP_SR_REENCODE_SEC = 1065,
    TVENC_EXP_SR_REENCODE_TICK = 49832,
    TVENC_EXP_SR_OPENING_CPB_DELAY_VCL = 13643,
    TVENC_EXP_SR_OPENING_CPB_DELAY_NAL = 19032,
    TVENC_EXP_SR_FOLLOWER_CPB_DELAY_VCL = 30730,
    TVENC_EXP_SR_FOLLOWER_CPB_DELAY_NAL = 43555,
    TVENC_EXP_SR_QP = 8047,
    TVENC_EXP_10576 = 10576,
    TVENC_EXP_56601 = 56601,
    TVENC_EXP_56606 = 56606,
    TVENC_EXP_15764 = 15764,
    TVENC_EXP_16655 = 16655,               // NAL output mode: one NAL unit per stream call
    TVENC_EXP_641 = 641,
    TVENC_EXP_PROFILE_IDC = 33645,
    TVENC_EXP_CPB_SIZE = 42865,            // CPB size in bits

    // The same vocabulary under the names of their roles.
    TVENC_EXP_INPUT_DEPTH = 989,           // input frames in flight; ring capacity max(v, 4)
    TVENC_EXP_SLICE_COUNT = 1042,          // slices per picture
    TVENC_EXP_1043 = 1043,
    TVENC_EXP_1068 = 1068,                 // paired submission / look-ahead mode
    TVENC_EXP_3105 = 3105,
    TVENC_EXP_3585 = 3585,
    TVENC_EXP_ENCODING_MODE = 4292,        // 16 intra only
    TVENC_EXP_4741 = 4741,
    TVENC_EXP_INTERLACED = 5454,
    TVENC_EXP_SLICE_LAYOUT = 7362,         // address of a 68-byte layout record
    TVENC_EXP_7372 = 7372,
    TVENC_EXP_ASPECT_RATIO = 13405,        // address of three i32
    TVENC_EXP_LUMA_BIT_DEPTH = 14976,
    TVENC_EXP_CHROMA_BIT_DEPTH = 14977,
    TVENC_EXP_CROP_LEFT = 15761,
    TVENC_EXP_CROP_RIGHT = 15762,
    TVENC_EXP_CROP_TOP = 15763,
    TVENC_EXP_MATRIX_TABLE = 15820,        // address of {count, entries}
    TVENC_EXP_RATE_PERCENT = 17323,
    TVENC_EXP_18203 = 18203,
    TVENC_EXP_MAX_BITRATE = 19156,
    TVENC_EXP_20511 = 20511,
    TVENC_EXP_27439 = 27439,
    TVENC_EXP_CABAC = 30464,
    TVENC_EXP_30487 = 30487,
    TVENC_EXP_35448 = 35448,
    TVENC_EXP_37173 = 37173,
    TVENC_EXP_37174 = 37174,
    TVENC_EXP_37185 = 37185,
    TVENC_EXP_37186 = 37186,
    TVENC_EXP_37283 = 37283,
    TVENC_EXP_38304 = 38304,
    TVENC_EXP_39200 = 39200,
    TVENC_EXP_39777 = 39777,
    TVENC_EXP_HRD_BITRATE_NAL = 42864,
    TVENC_EXP_CPB_SIZE_NAL = 42865,
    TVENC_EXP_HRD_BITRATE_VCL = 42880,
    TVENC_EXP_CPB_SIZE_VCL = 42881,
    TVENC_EXP_CPU_LEVEL = 47008,
    TVENC_EXP_SLICE_LAYOUT_2 = 53489,      // address of a 24-byte layout record
    TVENC_EXP_59008 = 59008,
    TVENC_EXP_63986 = 63986,
    TVENC_EXP_64001 = 64001,
    TVENC_EXP_64002 = 64002,
};

// ---- run-time commands (tvencSendEncCommand) ----------------------------------
enum : uint32_t {
    TVENC_CMD_11115 = 11115,               // new bit rate
    TVENC_CMD_49837 = 49837,               // new maximum bit rate
    TVENC_CMD_32468 = 32468,               // buffer in use, bits (-1 keep, 0 the NAL CPB size)
    TVENC_CMD_47754 = 47754,               // buffer level, bits (-1 unset)
};

// ---- records of the extended parameters that take an address -----------------
struct tagTVENC_SLICE_LAYOUT {             // 7362
    uint32_t flags;                        // bit 0 first list, bit 1 second list
    uint32_t start[8];
    uint32_t start2[8];
};

struct tagTVENC_SLICE_LAYOUT_2 {           // 53489
    uint32_t flags;
    uint32_t count;
    const uint32_t* list;
    const uint32_t* list2;
};

struct tagTVENC_MATRIX_ENTRY {             // one entry of the 15820 table, 260 bytes
    uint8_t index;                         // 96 or more
    uint8_t reserved[3];
    uint32_t flags;                        // which lists are present
    uint8_t lists[252];
};

struct tagTVENC_MATRIX_TABLE {             // 15820
    int32_t count;                         // at most 32
    uint32_t reserved;
    const tagTVENC_MATRIX_ENTRY* entries;
};

// ---- records ----------------------------------------------------------------
struct tagTVENC_BASIC_PARAM {
    int32_t width;
    int32_t height;
    int32_t chromaFormat;   // 0 monochrome, 1 4:2:0, 2 4:2:2
    int32_t bitRate;        // bit/s
    int32_t frameDuration;  // ticks of timeScale
    int32_t timeScale;
};

struct tagTVENC_ENC_PARAM {
    int32_t gopSeconds;
    int32_t gopTicks;       // ticks of the basic time scale
};

struct tagTVENC_EX_PARAM {
    uint32_t id;
    uint32_t reserved;
    uint64_t value;         // integer in the low half, or the address of a record
};

struct tagTVENC_RUNTIME_INFO {
    int32_t codedWidth;
    int32_t codedHeight;
    uint32_t streamBufferBytes; // the largest access unit a caller must take
};

struct tagTVENC_INPUT_FRAME {
    void* plane0;           // first luma sample
    void* plane1;           // first Cb sample (interleaved chroma for two-plane words)
    void* plane2;           // first Cr sample
    uint32_t format;        // TVENC_FRAME_*
    int32_t width;          // rounded up to a multiple of 16
    int32_t height;         // line count, rounded up to a multiple of 16
    int32_t pitch0;         // luma pitch in samples
    int32_t pitch1;         // chroma pitch in samples
    uint8_t reserved[12];
};

struct tagTVENC_PIC_TIMING {
    uint32_t seconds0, ticks0, timeScale0;   // frame or first field
    uint32_t seconds1, ticks1, timeScale1;   // second field
    uint32_t pictureType[2];                 // 0: the encoder decides
    uint32_t pictureNumber[2];
    uint32_t structure;                      // 0 frame; 1 top field first; 2 bottom field first
};

struct tagTVENC_PIC_CONTROL {
    int32_t valueA0, valueA1, valueB0, valueB1, kind;
};

struct tagTVENC_SEI_PAYLOAD {
    uint32_t length;
    uint8_t data[276];
};

struct tagTVENC_PIC_OPTION {
    uint32_t controlKind;
    uint32_t reserved0;
    tagTVENC_PIC_CONTROL* control;
    int32_t qp;                          // -999 none
    int32_t qp1;
    uint32_t seiCount;                   // 1..4 payloads of the frame or first field
    uint32_t reserved1;
    tagTVENC_SEI_PAYLOAD* sei[4];
    uint32_t seiCount2;
    uint32_t seiCount3;
    tagTVENC_SEI_PAYLOAD* sei2[6];
    int32_t matrixIndex0;
    int32_t matrixIndex1;
    int32_t option0;
    int32_t option1;
    uint8_t reserved2[120];
};

struct tagTVENC_PIC_ENC_PARAM {
    uint8_t bytes[144];
};

struct tagTVENC_RESULT {
    uint32_t status;             // 2: everything delivered after the end point
    uint32_t auInfoCount;
    uint32_t streamCount;
    uint32_t localDecodedCount;
};

// Description of one access unit; the words are read by byte offset.
struct tagTVENC_AU_INFO {
    uint32_t words[50];
};

enum : std::size_t {
    TVENC_AU_SIZE = 0,             // access-unit bytes
    TVENC_AU_OVERRUN = 4,
    TVENC_AU_PICTURE_TYPE = 36,    // TVENC_PICTURE_*
    TVENC_AU_QP = 40,
    TVENC_AU_STRUCTURE = 48,
    TVENC_AU_PRESENTATION_TIME = 52, // seconds, ticks, time scale (start offset added)
    TVENC_AU_NAL_COUNT = 64,       // NAL units in the access unit
    TVENC_AU_SEQUENCE_HEADER = 68, // 1 when the access unit carries parameter sets
    TVENC_AU_DECODING_TIME = 88,   // seconds, ticks, time scale (same start offset)
    TVENC_AU_THIRD_TIME = 100,
    TVENC_AU_FIRST_PICTURE = 128,  // 2 for the first picture after initialisation
    TVENC_AU_PICTURE_NUMBER = 132, // the caller's picture number
};

struct tagTVENC_STREAM_BUFFER {
    void* data;
    uint32_t size;               // capacity in; bytes written out
};

struct tagTVENC_NALU_INFO {
    uint32_t nalUnitType;
    uint32_t nalRefIdc;
};

// ---- function types -----------------------------------------------------------
typedef uint32_t (*PFN_tvencGetInstanceSize)(int* size);
typedef uint32_t (*PFN_tvencGetApiVersion)(int* version);
typedef uint32_t (*PFN_tvencGetVersion)(int* version);
typedef uint32_t (*PFN_tvencCreateInstance)(void* instance, uint32_t instanceSize);
typedef uint32_t (*PFN_tvencReleaseInstance)(void* instance);
typedef uint32_t (*PFN_tvencInitialize)(void* instance, uint32_t formatType, uint32_t formatVariant);
typedef uint32_t (*PFN_tvencGetBasicParam)(void* instance, tagTVENC_BASIC_PARAM* param);
typedef uint32_t (*PFN_tvencSetBasicParam)(void* instance, const tagTVENC_BASIC_PARAM* param);
typedef uint32_t (*PFN_tvencGetEncParam)(void* instance, tagTVENC_ENC_PARAM* param);
typedef uint32_t (*PFN_tvencSetEncParam)(void* instance, const tagTVENC_ENC_PARAM* param);
typedef uint32_t (*PFN_tvencGetExParam)(void* instance, tagTVENC_EX_PARAM* entries, int count);
typedef uint32_t (*PFN_tvencSetExParam)(void* instance, const tagTVENC_EX_PARAM* entries, int count);
typedef uint32_t (*PFN_tvencGetHeapSize)(void* instance, int* size);
typedef uint32_t (*PFN_tvencBootup)(void* instance, void* heap, uint32_t heapSize);
typedef uint32_t (*PFN_tvencGetRuntimeInfo)(void* instance, tagTVENC_RUNTIME_INFO* info);
typedef uint32_t (*PFN_tvencSendEncCommand)(void* instance, tagTVENC_EX_PARAM* commands, int count);
typedef uint32_t (*PFN_tvencGetNumFrameForInput)(void* instance, int* count);
typedef uint32_t (*PFN_tvencGetFrameForInput)(void* instance, tagTVENC_INPUT_FRAME* frame, int wait);
typedef uint32_t (*PFN_tvencCancelFrameEncode)(void* instance, tagTVENC_INPUT_FRAME* frame);
typedef uint32_t (*PFN_tvencSetEndPoint)(void* instance);
typedef uint32_t (*PFN_tvencFrameEncode)(void* instance, tagTVENC_INPUT_FRAME* frame,
                                         tagTVENC_PIC_TIMING* timing, tagTVENC_PIC_OPTION* option);
typedef uint32_t (*PFN_tvencGetResult)(void* instance, tagTVENC_RESULT* result, int wait);
typedef uint32_t (*PFN_tvencGetAuInfo)(void* instance, tagTVENC_AU_INFO* info);
typedef uint32_t (*PFN_tvencGetStream)(void* instance, tagTVENC_STREAM_BUFFER* buffer);
typedef uint32_t (*PFN_tvencGetNaluInfo)(void* instance, tagTVENC_NALU_INFO* info);
typedef uint32_t (*PFN_tvencGetLocalDecodedFrame)(void* instance, tagTVENC_INPUT_FRAME* frame);
typedef uint32_t (*PFN_tvencReleaseLocalDecodedFrame)(void* instance, tagTVENC_INPUT_FRAME* frame);
typedef uint32_t (*PFN_tvencCancelAuInfo)(void* instance);
typedef uint32_t (*PFN_tvencCancelStream)(void* instance);
typedef uint32_t (*PFN_tvencCancelLocalDecodedFrame)(void* instance);
// The look-ahead front's create function: the two arguments above, then the
// core library it loads (1 the AVC encoder, 0 the plain library) and the
// folder, with its trailing separator, to load it from.
typedef uint32_t (*PFN_tvmultiCreateInstance)(void* instance, uint32_t instanceSize,
                                              int coreChoice, const char* folder);

} // extern "C"

static_assert(sizeof(tagTVENC_BASIC_PARAM) == 24, "basic parameters are six words");
static_assert(sizeof(tagTVENC_ENC_PARAM) == 8, "encoder parameters are two words");
static_assert(sizeof(tagTVENC_EX_PARAM) == 16, "extended parameter entry");
static_assert(sizeof(tagTVENC_RUNTIME_INFO) == 12, "run-time information");
static_assert(sizeof(tagTVENC_INPUT_FRAME) == 56, "input frame descriptor");
static_assert(offsetof(tagTVENC_INPUT_FRAME, format) == 24, "input frame format word");
static_assert(offsetof(tagTVENC_INPUT_FRAME, pitch1) == 40, "input frame chroma pitch");
static_assert(sizeof(tagTVENC_PIC_TIMING) == 44, "picture timing");
static_assert(offsetof(tagTVENC_PIC_TIMING, structure) == 40, "picture structure word");
static_assert(sizeof(tagTVENC_SEI_PAYLOAD) == 280, "SEI payload record");
static_assert(sizeof(tagTVENC_PIC_OPTION) == 256, "picture options");
static_assert(offsetof(tagTVENC_PIC_OPTION, qp) == 16, "picture option quantiser");
static_assert(offsetof(tagTVENC_PIC_OPTION, seiCount) == 24, "picture option SEI count");
static_assert(offsetof(tagTVENC_PIC_OPTION, sei) == 32, "picture option SEI pointers");
static_assert(offsetof(tagTVENC_PIC_OPTION, seiCount2) == 64, "second SEI group");
static_assert(offsetof(tagTVENC_PIC_OPTION, sei2) == 72, "second SEI pointers");
static_assert(offsetof(tagTVENC_PIC_OPTION, matrixIndex0) == 120, "matrix index");
static_assert(sizeof(tagTVENC_RESULT) == 16, "result record");
static_assert(sizeof(tagTVENC_AU_INFO) == 200, "access-unit description");
static_assert(sizeof(tagTVENC_STREAM_BUFFER) == 16, "stream buffer");
static_assert(sizeof(tagTVENC_SLICE_LAYOUT) == 68, "explicit slice layout");
static_assert(sizeof(tagTVENC_SLICE_LAYOUT_2) == 24, "explicit slice lists");
static_assert(sizeof(tagTVENC_MATRIX_ENTRY) == 260, "matrix table entry");
