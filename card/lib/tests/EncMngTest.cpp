// Encoder chip: set-up commands from presets and single settings, starts
// and ends at timecodes, and pictures accounted and handed to the sink.
#include "ChipRig.h"
#include "CTeskEncMng.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

using chiptest::CommandLog;

namespace {

constexpr uint32_t X = 0xFFFFFFFFu;

// EncSeq words after the header, the chip word and the first flag.
enum { kCodedWidth = 6, kBitRate = 8, kBuffer = 9, kFixed = 10, kProfile = 14, kN = 17, kM = 16 };

struct CardEncoder : ::testing::Test
{
    // Row 2: 1080 interlaced at 60 fields.
    void make(uint32_t formatWord = 2, uint32_t memoryMapFlag = 1)
    {
        enc.reset(new qtx60::CTeskEncMng(&packets, &board, memoryMapFlag));
        enc->SetSystem(formatWord, 0, 0, 0, 0);
        enc->SetArea(0x200000, 0x1380000);
        enc->SetChips(1, 1);
        ASSERT_EQ(enc->Setup(), 0u);
    }
    CommandLog board;
    qtx60::CCmdPkt packets{&board};
    std::unique_ptr<qtx60::CTeskEncMng> enc;
};

struct SinkCall
{
    uint32_t address, size, infoSize, type, flags, picture;
};

class RecordingSink : public qtx60::CEncData
{
public:
    int OnEncoded(const uint8_t*, uint32_t boardAddress, uint32_t size, const uint8_t*, uint32_t infoSize,
                  uint32_t pictureType, uint32_t, uint32_t pictureNumber, uint32_t, uint32_t flags) override
    {
        calls.push_back({boardAddress, size, infoSize, pictureType, flags, pictureNumber});
        return 0;
    }
    std::vector<SinkCall> calls;
};

std::vector<uint8_t> pictureResult(uint32_t picture, uint32_t address, uint32_t size, uint8_t typeByte,
                                   bool last = false)
{
    std::vector<uint8_t> r(256, 0);
    std::memcpy(&r[12], &picture, 4);
    std::memcpy(&r[24], &address, 4);
    std::memcpy(&r[28], &size, 4);
    r[44] = typeByte;
    r[45] = last ? 1 : 0;
    return r;
}

} // namespace

TEST_F(CardEncoder, CreationSendsPreset48AsAvcIntra)
{
    make();
    auto init = board.of(0x103), seq = board.of(0x104);
    ASSERT_EQ(init.size(), 1u);
    ASSERT_EQ(seq.size(), 1u);
    EXPECT_EQ(init[0][5], 3u) << "coding kind for an ordinary scan";
    EXPECT_EQ(init[0][7], 1920u);
    EXPECT_EQ(init[0][8], 540u) << "interlaced: half height";
    EXPECT_EQ(init[0][11], 3u) << "init word 7";
    EXPECT_EQ(seq[0][5], 1u) << "first sequence";
    EXPECT_EQ(seq[0][kBitRate], 100000000u);
    EXPECT_EQ(seq[0][kN], 1u);
    EXPECT_EQ(seq[0][kM], 1u);
    EXPECT_EQ(seq[0][kProfile], 7u);
}

TEST_F(CardEncoder, Mpeg2Preset17AndItsBufferRule)
{
    make();
    board.clear();
    qtx60::EncoderConfig cfg{};
    cfg.flags = 0x40;
    cfg.preset = 17;
    uint32_t mask = 0;
    ASSERT_EQ(enc->Configure(0, 0, &cfg, &mask), 0u);
    EXPECT_EQ(mask, 1u << 4);
    auto seq = board.of(0x104);
    ASSERT_EQ(seq.size(), 1u);
    EXPECT_EQ(seq[0][kCodedWidth], 1440u);
    EXPECT_EQ(seq[0][kProfile], 68u);
    EXPECT_EQ(seq[0][kBuffer], 9781248u);
    EXPECT_EQ(seq[0][kFixed], 1u);

    struct Case
    {
        uint32_t bitRate;
        uint32_t buffer;
    };
    // Without the fixed flag the buffer is capped by the bit rate.
    for (Case c : {Case{35000000, 9781248}, Case{10000000, 7253333}}) {
        qtx60::EncoderConfigEx ex{};
        ex.flags = 0x1 | 0x4;
        ex.bitRate = c.bitRate;
        ex.fixedBuffer = 0;
        ASSERT_EQ(enc->ConfigureEx(&ex), 0u);
        qtx60::EncoderConfigEx back{};
        enc->GetConfigEx(&back);
        EXPECT_EQ(back.bufferSize, c.buffer) << c.bitRate;
        EXPECT_EQ(board.of(0x104).back()[kBuffer], c.buffer);
    }
}

TEST_F(CardEncoder, UnknownPresetAndRefusedValues)
{
    make();
    uint32_t mask = 7;
    EXPECT_EQ(enc->ApplyPreset(99, &mask), 0x88000007u);
    EXPECT_EQ(mask, 0u);
    qtx60::EncoderConfigEx ex{};
    ex.flags = 0x400 | 0x800;
    ex.m = 9;
    ex.n = 12;
    enc->ConfigureEx(&ex);
    EXPECT_EQ(ex.flags, 0x800u) << "the refused M loses its bit";

    // Without the extended memory map, MPEG-2 presets are refused.
    make(2, 0);
    EXPECT_EQ(enc->ApplyPreset(17, &mask), 0x88000007u);
}

TEST(CardEncoderTimecodes, ChecksAndTextForm)
{
    struct Case
    {
        uint8_t tc[4];
        uint32_t fps;
        bool valid;
    };
    const Case cases[] = {
        {{0x80, 1, 0, 0}, 30, false},  // drop frame: minute 1, frame 0 is skipped
        {{0x80, 1, 0, 1}, 30, false},
        {{0x80, 1, 0, 2}, 30, true},
        {{0x80, 10, 0, 0}, 30, true},  // every tenth minute keeps its frames
        {{23, 59, 59, 29}, 30, true},
        {{24, 0, 0, 0}, 30, false},
        {{0, 60, 0, 0}, 30, false},
        {{0, 0, 0, 25}, 25, false},
        {{0, 0, 0, 29 | 0x80}, 60, true},   // 2 x 29 + 1 = 59 at 60 frames
        {{0, 0, 0, 30}, 60, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qtx60::CTeskEncMng::TimecodeValid(c.tc, c.fps), c.valid)
            << int(c.tc[0]) << ":" << int(c.tc[1]) << ":" << int(c.tc[2]) << ":" << int(c.tc[3]);

    uint8_t tc[4];
    EXPECT_TRUE(qtx60::CTeskEncMng::ParseTimecodeText("12:34:56:07", tc));
    EXPECT_EQ(tc[0], 12);
    EXPECT_EQ(tc[3], 7);
    for (const char* bad : {"12:34:56:7", "12:34:56;07", "1a:34:56:07", "12:34:56:070", ""})
        EXPECT_FALSE(qtx60::CTeskEncMng::ParseTimecodeText(bad, tc)) << bad;
}

TEST_F(CardEncoder, StartsAndEndsAtTimecodes)
{
    make();
    EXPECT_EQ(enc->Begin(0, 0, "10:00:00:00", nullptr, 0, 0, 0), qtx60::kEncNotOpen);
    uint32_t area = 0;
    ASSERT_EQ(enc->Open(&area), 0u);
    EXPECT_EQ(area, 0x1380000u);
    EXPECT_EQ(enc->Open(&area), qtx60::kEncAlreadyOpen);

    board.clear();
    ASSERT_EQ(enc->Begin(0, 0, "12:34:56:7", "12:35:00:00", 0, 0, 0), 0u);
    auto bgn = board.of(0x106);
    ASSERT_EQ(bgn.size(), 1u);
    EXPECT_EQ(bgn[0][3], X) << "a short start text drops both timecodes";
    EXPECT_TRUE(board.of(0x107).empty());
    EXPECT_EQ(board.of(0x113).size(), 1u);

    board.clear();
    ASSERT_EQ(enc->Begin(0, 0, "01:02:03:04", "01:02:05:00", 0, 9, 0), 0u);
    ASSERT_EQ(board.of(0x106).size(), 1u);
    EXPECT_EQ(board.of(0x106)[0][3], 0x01020304u);
    ASSERT_EQ(board.of(0x107).size(), 1u);
    EXPECT_EQ(board.of(0x107)[0][3], 0x01020500u);

    // A packed drop-frame timecode at a skipped frame goes as all ones.
    board.clear();
    ASSERT_EQ(enc->BeginAtTimecode(0, nullptr, 0x80010000, 5), 0u);
    EXPECT_EQ(board.of(0x106)[0][3], X);
    ASSERT_EQ(enc->BeginAtTimecode(0, nullptr, 0x800A0000, 5), 0u);
    EXPECT_EQ(board.of(0x106)[1][3], 0x800A0000u);
    EXPECT_EQ(enc->GetLastPicture(), 0);
}

TEST_F(CardEncoder, PicturesCountedAndLastFlagClosesOnce)
{
    make();
    static uint32_t done[2];
    static int doneCalls;
    done[0] = done[1] = 0;
    doneCalls = 0;
    enc->SetDoneCallback([](uint32_t*) { ++doneCalls; }, done);
    RecordingSink sink;
    EXPECT_EQ(enc->SetSink(&sink, 0x10, 0), qtx60::kEncNotOpen);
    ASSERT_EQ(enc->Open(nullptr), 0u);
    ASSERT_EQ(enc->SetSink(&sink, 0x10, 0), 0u);
    ASSERT_EQ(enc->BeginAtTimecode(0, nullptr, 0x01000000, X), 0u);

    // Frame pictures (structure 3): I, P, then an I that restarts the since-I counters.
    enc->OnChipResult(pictureResult(1, 0x300000, 5000, 0x31).data());
    enc->OnChipResult(pictureResult(2, 0x302000, 1000, 0x32).data());
    auto c = enc->StreamCounters(0);
    EXPECT_EQ(c.bytesSinceI, 6000u);
    EXPECT_EQ(c.fieldsSinceI, 4u);
    enc->OnChipResult(pictureResult(3, 0x304000, 4000, 0x31).data());
    c = enc->StreamCounters(0);
    EXPECT_EQ(c.bytesSinceI, 4000u);
    EXPECT_EQ(c.fieldsSinceI, 2u);
    EXPECT_EQ(c.bytes, 10000u);
    EXPECT_EQ(enc->GetLastPicture(), 3);

    // A field picture counts one field; the last flag closes.
    enc->OnChipResult(pictureResult(4, 0x306000, 700, 0x12, true).data());
    EXPECT_FALSE(enc->IsOpen());
    EXPECT_EQ(enc->GetLastPicture(), -1);
    ASSERT_EQ(sink.calls.size(), 5u);
    EXPECT_EQ(sink.calls[0].address, 0x300000u);
    EXPECT_EQ(sink.calls[0].infoSize, 88u);
    EXPECT_EQ(sink.calls[1].type, 2u);
    EXPECT_EQ(sink.calls[4].flags, 1u) << "end of stream";
    EXPECT_EQ(doneCalls, 1);
    EXPECT_EQ(done[0], 4u) << "(7 fields + 1) / 2";
    EXPECT_EQ(done[1], 10700u);

    board.clear();
    EXPECT_EQ(enc->Close(), 0u);
    EXPECT_TRUE(board.of(0x107).empty()) << "a second close does nothing";
    EXPECT_EQ(doneCalls, 1);
}

TEST_F(CardEncoder, PictureLimitClosesAndStreamsAboveFourAreIgnored)
{
    make();
    RecordingSink sink;
    ASSERT_EQ(enc->Open(nullptr), 0u);
    ASSERT_EQ(enc->SetSink(&sink, 0x10, 0), 0u);
    ASSERT_EQ(enc->Begin(0, 2, nullptr, nullptr, 0, 0, 0), 0u);
    auto bad = pictureResult(1, 0x300000, 100, 0x31);
    bad[16] = 4;
    enc->OnChipResult(bad.data());
    EXPECT_TRUE(sink.calls.empty());
    enc->OnChipResult(pictureResult(1, 0x300000, 100, 0x31).data());
    EXPECT_TRUE(enc->IsOpen());
    enc->OnChipResult(pictureResult(2, 0x300400, 100, 0x31).data());
    EXPECT_FALSE(enc->IsOpen()) << "two frames reach the limit";
}

TEST_F(CardEncoder, PictureListBounds)
{
    make();
    const uint32_t good[3] = {1, 2, 3}, bad[2] = {1, 4};
    EXPECT_EQ(enc->SetPictureList(0, good), qtx60::kEncBadPictureList);
    EXPECT_EQ(enc->SetPictureList(16, good), qtx60::kEncBadPictureList);
    EXPECT_EQ(enc->SetPictureList(2, bad), qtx60::kEncBadPictureList);
    board.clear();
    ASSERT_EQ(enc->SetPictureList(3, good), 0u);
    auto list = board.of(0x112);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].size(), 22u);
    EXPECT_EQ(list[0][0], 88u);
    EXPECT_EQ(list[0][5], 3u);
    EXPECT_EQ(list[0][8], 3u);
    EXPECT_EQ(list[0][9], 0u);
}

TEST_F(CardEncoder, TallStandardDefinitionIntraMpeg2Gets50Megabits)
{
    // Row 15 is the 720x512 format (code 16); row 16 the 720x608 (code 17).
    for (uint32_t rowIndex : {15u, 16u}) {
        SCOPED_TRACE(rowIndex);
        make(rowIndex);
        qtx60::EncoderConfig cfg{};
        cfg.flags = 0x02;
        cfg.codec = 1;   // MPEG-2
        uint32_t mask = 0;
        ASSERT_EQ(enc->Configure(0, 0, &cfg, &mask), 0u);
        qtx60::EncoderConfigEx ex{};
        ex.flags = 0x1 | 0x8 | 0x400 | 0x800;   // bit rate 0: derived; sequence mode 2; M = N = 1
        ex.bitRate = 0;
        ex.modeCode = 1;
        ex.m = 1;
        ex.n = 1;
        ASSERT_EQ(enc->ConfigureEx(&ex), 0u);
        qtx60::EncoderConfigEx back{};
        enc->GetConfigEx(&back);
        EXPECT_EQ(back.bitRate, 50000000u);
        EXPECT_EQ(board.of(0x104).back()[kBitRate], 50000000u);
    }
    // Any other narrow format keeps 15 Mbit/s.
    make(0);
    qtx60::EncoderConfig cfg{};
    cfg.flags = 0x02;
    cfg.codec = 1;
    uint32_t mask = 0;
    ASSERT_EQ(enc->Configure(0, 0, &cfg, &mask), 0u);
    qtx60::EncoderConfigEx ex{};
    ex.flags = 0x1 | 0x8 | 0x400 | 0x800;
    ex.modeCode = 1;
    ex.m = 1;
    ex.n = 1;
    ASSERT_EQ(enc->ConfigureEx(&ex), 0u);
    EXPECT_EQ(board.of(0x104).back()[kBitRate], 15000000u);
}

TEST_F(CardEncoder, UnknownPresetChangesNoSetting)
{
    make();
    qtx60::EncoderConfig cfg{};
    cfg.flags = 0x40;
    cfg.preset = 17;
    uint32_t mask = 0;
    ASSERT_EQ(enc->Configure(0, 0, &cfg, &mask), 0u);
    board.clear();
    for (uint8_t code : {uint8_t(99), uint8_t(4)}) {
        cfg.preset = code;
        mask = 0x55;
        EXPECT_EQ(enc->Configure(0, 0, &cfg, &mask), qtx60::kMngInvalidParameter) << int(code);
        EXPECT_EQ(mask, 0u);
    }
    EXPECT_TRUE(board.of(0x103).empty());
    EXPECT_TRUE(board.of(0x104).empty());
    qtx60::EncoderConfig back{};
    enc->GetConfig(&back);
    EXPECT_EQ(back.width, 1440u) << "the coded width of preset 17 stays";
    EXPECT_EQ(back.preset, 17u);
    qtx60::EncoderConfigEx ex{};
    enc->GetConfigEx(&ex);
    EXPECT_EQ(ex.profile, 68u);
    EXPECT_EQ(ex.bufferSize, 9781248u);
}
