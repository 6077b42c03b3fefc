// The plain encoder library through its exported functions, loaded by name
// as the XAVC encoder library loads it: states, codes, the input ring, whole
// and NAL-unit output, and the two-thread split of input and output.
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/SharedLibrary.h"
#include "tvenc.h"

namespace {

struct Tvenc {
    platform::SharedLibrary lib;
#define TVENC_FN(name) PFN_tvenc##name name = nullptr;
    TVENC_FN(GetInstanceSize) TVENC_FN(GetApiVersion) TVENC_FN(GetVersion) TVENC_FN(CreateInstance)
    TVENC_FN(ReleaseInstance) TVENC_FN(Initialize) TVENC_FN(GetBasicParam) TVENC_FN(SetBasicParam)
    TVENC_FN(GetEncParam) TVENC_FN(SetEncParam) TVENC_FN(SetExParam) TVENC_FN(GetHeapSize) TVENC_FN(Bootup)
    TVENC_FN(GetRuntimeInfo) TVENC_FN(GetNumFrameForInput) TVENC_FN(GetFrameForInput) TVENC_FN(CancelFrameEncode)
    TVENC_FN(FrameEncode) TVENC_FN(SetEndPoint) TVENC_FN(GetResult) TVENC_FN(GetAuInfo) TVENC_FN(GetStream)
    TVENC_FN(GetNaluInfo) TVENC_FN(CancelStream) TVENC_FN(GetLocalDecodedFrame)
#undef TVENC_FN

    Tvenc()
    {
        EXPECT_TRUE(lib.load(TVENC_LIBRARY_PATH)) << lib.lastError();
#define TVENC_BIND(name) name = lib.function<PFN_tvenc##name>("tvenc" #name); EXPECT_NE(nullptr, name) << #name;
        TVENC_BIND(GetInstanceSize) TVENC_BIND(GetApiVersion) TVENC_BIND(GetVersion) TVENC_BIND(CreateInstance)
        TVENC_BIND(ReleaseInstance) TVENC_BIND(Initialize) TVENC_BIND(GetBasicParam) TVENC_BIND(SetBasicParam)
        TVENC_BIND(GetEncParam) TVENC_BIND(SetEncParam) TVENC_BIND(SetExParam) TVENC_BIND(GetHeapSize)
        TVENC_BIND(Bootup) TVENC_BIND(GetRuntimeInfo) TVENC_BIND(GetNumFrameForInput) TVENC_BIND(GetFrameForInput)
        TVENC_BIND(CancelFrameEncode) TVENC_BIND(FrameEncode) TVENC_BIND(SetEndPoint) TVENC_BIND(GetResult)
        TVENC_BIND(GetAuInfo) TVENC_BIND(GetStream) TVENC_BIND(GetNaluInfo) TVENC_BIND(CancelStream)
        TVENC_BIND(GetLocalDecodedFrame)
#undef TVENC_BIND
    }
};

// A small long-GOP 8-bit instance booted and running: 64x64 at 25 frames/s,
// GOP of 12, optionally one NAL unit per stream call.
struct Running {
    Tvenc& t;
    void* block[1] = {nullptr};
    void* h = block;
    explicit Running(Tvenc& tv, bool nalMode = false, uint32_t type = 786, uint32_t variant = 593) : t(tv)
    {
        EXPECT_EQ(0u, t.CreateInstance(h, 8));
        EXPECT_EQ(0u, t.Initialize(h, type, variant));
        tagTVENC_BASIC_PARAM basic{};
        EXPECT_EQ(0u, t.GetBasicParam(h, &basic));
        basic.width = 64;
        basic.height = 64;
        basic.frameDuration = 9600;
        basic.timeScale = 240000;
        EXPECT_EQ(0u, t.SetBasicParam(h, &basic));
        const tagTVENC_ENC_PARAM enc{0, 115200};
        EXPECT_EQ(0u, t.SetEncParam(h, &enc));
        const tagTVENC_EX_PARAM ex[] = {{TVENC_EXP_16655, 0, nalMode ? 1u : 0u}, {TVENC_EXP_THREAD_COUNT, 0, 1}};
        EXPECT_EQ(0u, t.SetExParam(h, ex, 2));
        int heap = -1;
        EXPECT_EQ(0u, t.GetHeapSize(h, &heap));
        EXPECT_EQ(0, heap);
        EXPECT_EQ(0u, t.Bootup(h, nullptr, 0));
    }
    ~Running() { t.ReleaseInstance(h); }

    uint32_t Feed(uint32_t number)
    {
        tagTVENC_INPUT_FRAME frame{};
        uint32_t code = t.GetFrameForInput(h, &frame, 1);
        if (code)
            return code;
        const uint32_t lines = uint32_t(frame.height);
        std::memset(frame.plane0, int(16 + number * 8), size_t(frame.pitch0) * lines);
        std::memset(frame.plane1, 128, size_t(frame.pitch1) * lines / 2);
        std::memset(frame.plane2, 128, size_t(frame.pitch1) * lines / 2);
        tagTVENC_PIC_TIMING timing{};
        timing.ticks0 = number * 9600 % 240000;
        timing.seconds0 = number * 9600 / 240000;
        timing.timeScale0 = 240000;
        timing.pictureNumber[0] = number;
        return t.FrameEncode(h, &frame, &timing, nullptr);
    }
};

} // namespace

TEST(TvencPlain, InstanceFreeFunctionsAndHandles)
{
    Tvenc t;
    int v = 0;
    EXPECT_EQ(TVENC_ERR_NULL_OUTPUT, t.GetInstanceSize(nullptr));
    EXPECT_EQ(0u, t.GetInstanceSize(&v));
    EXPECT_EQ(8, v);
    EXPECT_EQ(0u, t.GetApiVersion(&v));
    EXPECT_EQ(5, v);
    EXPECT_EQ(0u, t.GetVersion(&v));
    EXPECT_EQ(42377000, v);

    uint32_t small = 0xA5A5A5A5u;
    EXPECT_EQ(TVENC_ERR_NO_MEMORY, t.CreateInstance(&small, 4));
    EXPECT_EQ(0xA5A5A5A5u, small);
    void* zero[1] = {nullptr};
    EXPECT_EQ(TVENC_ERR_NULL_HANDLE, t.CreateInstance(nullptr, 8));
    EXPECT_EQ(TVENC_ERR_NULL_HANDLE, t.Initialize(nullptr, 786, 593));
    EXPECT_EQ(TVENC_ERR_NULL_HANDLE, t.Initialize(zero, 786, 593));
    EXPECT_EQ(TVENC_ERR_NULL_HANDLE, t.ReleaseInstance(zero));
}

TEST(TvencPlain, StatesOfTheSetUp)
{
    Tvenc t;
    void* block[1] = {nullptr};
    ASSERT_EQ(0u, t.CreateInstance(block, 8));
    int heap = 0;
    EXPECT_EQ(TVENC_ERR_STATE, t.GetHeapSize(block, &heap));
    EXPECT_EQ(TVENC_ERR_FORMAT, t.Initialize(block, 999, 1));
    EXPECT_EQ(TVENC_ERR_FORMAT, t.Initialize(block, 1088, 609)); // field pairs: not coded here
    EXPECT_EQ(TVENC_ERR_FORMAT, t.Initialize(block, 786, 612));
    ASSERT_EQ(0u, t.Initialize(block, 1031, 516));
    tagTVENC_BASIC_PARAM basic{};
    EXPECT_EQ(TVENC_ERR_ARGUMENT, t.SetBasicParam(block, nullptr));
    ASSERT_EQ(0u, t.GetBasicParam(block, &basic));
    EXPECT_EQ(2, basic.chromaFormat);
    basic.frameDuration = 2;
    basic.timeScale = 50;
    ASSERT_EQ(0u, t.SetBasicParam(block, &basic));
    ASSERT_EQ(0u, t.GetHeapSize(block, &heap));
    EXPECT_EQ(TVENC_ERR_HEAP_SIZE, t.Bootup(block, &heap, 4));
    ASSERT_EQ(0u, t.GetHeapSize(block, &heap)); // back to initialised
    ASSERT_EQ(0u, t.Bootup(block, nullptr, 0));
    EXPECT_EQ(TVENC_ERR_STATE, t.SetBasicParam(block, &basic));
    tagTVENC_RUNTIME_INFO info{};
    ASSERT_EQ(0u, t.GetRuntimeInfo(block, &info));
    EXPECT_EQ(1920, info.codedWidth);
    EXPECT_EQ(1088, info.codedHeight);
    EXPECT_GE(info.streamBufferBytes, 568832u);
    tagTVENC_INPUT_FRAME frame{};
    ASSERT_EQ(0u, t.GetFrameForInput(block, &frame, 0));
    EXPECT_EQ(TVENC_FRAME_16_422, frame.format);
    EXPECT_EQ(1088, frame.height);
    EXPECT_EQ(static_cast<uint8_t*>(frame.plane1) + 2, frame.plane2);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(frame.plane0) % 32);
    tagTVENC_RESULT result{};
    EXPECT_EQ(TVENC_ERR_ARGUMENT, t.GetResult(block, &result, 3));
    tagTVENC_NALU_INFO nal{};
    EXPECT_EQ(TVENC_ERR_ARGUMENT, t.GetNaluInfo(block, &nal)); // whole-unit output
    EXPECT_EQ(TVENC_ERR_NO_LOCAL_DECODED, t.GetLocalDecodedFrame(block, &frame));
    // Initialising again from running: parameters may be set anew.
    ASSERT_EQ(0u, t.Initialize(block, 1031, 516));
    EXPECT_EQ(0u, t.SetBasicParam(block, &basic));
    EXPECT_EQ(0u, t.ReleaseInstance(block));
}

TEST(TvencPlain, InputRingTakesTheOldestFrameOnly)
{
    Tvenc t;
    Running r(t);
    int free = 0;
    ASSERT_EQ(0u, t.GetNumFrameForInput(r.h, &free));
    EXPECT_EQ(4, free);
    tagTVENC_INPUT_FRAME first{}, second{};
    ASSERT_EQ(0u, t.GetFrameForInput(r.h, &first, 1));
    ASSERT_EQ(0u, t.GetFrameForInput(r.h, &second, 1));
    tagTVENC_PIC_TIMING timing{};
    timing.timeScale0 = 240000;
    EXPECT_EQ(TVENC_ERR_NOT_OLDEST_FRAME, t.FrameEncode(r.h, &second, &timing, nullptr));
    EXPECT_EQ(TVENC_ERR_ARGUMENT, t.FrameEncode(r.h, &first, nullptr, nullptr));
    timing.timeScale0 = 25;
    EXPECT_EQ(TVENC_ERR_TIMESCALE, t.FrameEncode(r.h, &first, &timing, nullptr));
    timing.timeScale0 = 240000;
    EXPECT_EQ(0u, t.FrameEncode(r.h, &first, &timing, nullptr)); // the ring kept its order
    EXPECT_EQ(0u, t.CancelFrameEncode(r.h, &second));
    ASSERT_EQ(0u, t.GetNumFrameForInput(r.h, &free));
    EXPECT_EQ(4, free);
    EXPECT_EQ(TVENC_ERR_STATE, t.CancelFrameEncode(r.h, &second));
}

TEST(TvencPlain, WholeAccessUnitsWithTheirDescriptions)
{
    Tvenc t;
    Running r(t);
    for (uint32_t i = 0; i < 4; ++i)
        ASSERT_EQ(0u, r.Feed(i));
    ASSERT_EQ(0u, t.SetEndPoint(r.h));
    const uint32_t types[] = {TVENC_PICTURE_IDR, TVENC_PICTURE_P, TVENC_PICTURE_B, TVENC_PICTURE_B};
    const uint32_t numbers[] = {0, 3, 1, 2};
    std::vector<uint8_t> buffer(1 << 20);
    for (int i = 0; i < 4; ++i) {
        tagTVENC_RESULT result{};
        ASSERT_EQ(0u, t.GetResult(r.h, &result, 2));
        EXPECT_EQ(2u, result.status);
        ASSERT_GT(result.streamCount, 0u);
        tagTVENC_AU_INFO info{};
        ASSERT_EQ(0u, t.GetAuInfo(r.h, &info));
        const uint32_t* w = info.words;
        EXPECT_EQ(types[i], w[TVENC_AU_PICTURE_TYPE / 4]) << i;
        EXPECT_EQ(numbers[i], w[TVENC_AU_PICTURE_NUMBER / 4]) << i;
        EXPECT_EQ(i == 0 ? 1u : 0u, w[TVENC_AU_SEQUENCE_HEADER / 4]) << i;
        EXPECT_EQ(i == 0 ? 2u : 0u, w[TVENC_AU_FIRST_PICTURE / 4]) << i;
        // Decoding at one frame a picture; presentation one frame later for the reorder delay.
        EXPECT_EQ(uint32_t(i) * 9600, w[TVENC_AU_DECODING_TIME / 4 + 1]) << i;
        EXPECT_EQ((numbers[i] + 1) * 9600, w[TVENC_AU_PRESENTATION_TIME / 4 + 1]) << i;
        const uint32_t size = w[TVENC_AU_SIZE / 4];
        tagTVENC_STREAM_BUFFER small{buffer.data(), size - 1};
        EXPECT_EQ(TVENC_ERR_BUFFER_SMALL, t.GetStream(r.h, &small));
        EXPECT_EQ(0u, small.size);
        tagTVENC_STREAM_BUFFER whole{buffer.data(), uint32_t(buffer.size())};
        ASSERT_EQ(0u, t.GetStream(r.h, &whole));
        EXPECT_EQ(size, whole.size);
        EXPECT_EQ(0, std::memcmp(buffer.data(), "\0\0\0\1", 4)); // byte stream with start codes
    }
    tagTVENC_RESULT result{};
    EXPECT_EQ(TVENC_ERR_STATE, t.GetResult(r.h, &result, 0)); // everything taken
}

TEST(TvencPlain, NalUnitsOneByOne)
{
    Tvenc t;
    Running r(t, true);
    ASSERT_EQ(0u, r.Feed(0));
    ASSERT_EQ(0u, t.SetEndPoint(r.h));
    tagTVENC_RESULT result{};
    ASSERT_EQ(0u, t.GetResult(r.h, &result, 2));
    tagTVENC_AU_INFO info{};
    ASSERT_EQ(0u, t.GetAuInfo(r.h, &info));
    const uint32_t count = info.words[TVENC_AU_NAL_COUNT / 4];
    ASSERT_GE(count, 3u);
    std::vector<uint32_t> types;
    uint8_t buffer[1 << 16];
    for (uint32_t n = 0; n < count; ++n) {
        tagTVENC_NALU_INFO nal{};
        ASSERT_EQ(0u, t.GetNaluInfo(r.h, &nal));
        tagTVENC_STREAM_BUFFER b{buffer, 2};
        if (nal.nalUnitType == 5) {
            EXPECT_EQ(TVENC_ERR_BUFFER_SMALL, t.GetStream(r.h, &b));
            EXPECT_EQ(2u, b.size); // the unit stays; the capacity word keeps its value
        }
        b.size = sizeof buffer;
        ASSERT_EQ(0u, t.GetStream(r.h, &b));
        EXPECT_EQ(nal.nalUnitType, buffer[0] & 0x1Fu); // no start code in front
        types.push_back(nal.nalUnitType);
    }
    EXPECT_EQ(7u, types.front());
    EXPECT_EQ(8u, types[1]);
    EXPECT_EQ(5u, types.back());
    EXPECT_EQ(TVENC_ERR_STATE, t.GetNaluInfo(r.h, nullptr)); // the stream is finished
}

TEST(TvencPlain, InputAndOutputFromTwoThreads)
{
    Tvenc t;
    Running r(t);
    const uint32_t pictures = 20;
    uint32_t received = 0, lastStatus = 0;
    std::thread output([&] {
        std::vector<uint8_t> buffer(1 << 20);
        for (int guard = 0; guard < 1000; ++guard) {
            tagTVENC_RESULT result{};
            if (t.GetResult(r.h, &result, 2) != 0)
                return;
            lastStatus = result.status;
            if (result.streamCount == 0)
                continue;
            tagTVENC_AU_INFO info{};
            t.GetAuInfo(r.h, &info);
            tagTVENC_STREAM_BUFFER b{buffer.data(), uint32_t(buffer.size())};
            if (t.GetStream(r.h, &b) == 0)
                ++received;
        }
    });
    for (uint32_t i = 0; i < pictures; ++i)
        ASSERT_EQ(0u, r.Feed(i));
    ASSERT_EQ(0u, t.SetEndPoint(r.h));
    output.join();
    EXPECT_EQ(pictures, received);
    EXPECT_EQ(2u, lastStatus);
}
