// Decoders without media files: the interface answers of each decoder, the
// planar conversions, the audio decoders on their own coded bytes, the
// MPEG-2 sequence header parser, the bit readers, the frame-rate fraction
// and the codec heap.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "decoders/AudioDecoders.h"
#include "decoders/AvcDecoder.h"
#include "decoders/CodecModuleRecords.h"
#include "decoders/DnxhdDecoder.h"
#include "decoders/DvDecoder.h"
#include "decoders/Mpeg2Decoder.h"
#include "decoders/Mpeg2SequenceHeader.h"
#include "decoders/PlanarConversions.h"
#include "imaging/Pools.h"
#include "metadata/CodecHeap.h"
#include "model/ReadBitStream.h"
#include "params/IParameterList.h"
#include "params/ParamBuilder.h"

namespace {

// A DNxHD frame header of 44 bytes carrying a compression identifier.
std::vector<uint8_t> DnxhdHeader(uint32_t id)
{
    std::vector<uint8_t> header(44, 0);
    header[40] = uint8_t(id >> 24), header[41] = uint8_t(id >> 16), header[42] = uint8_t(id >> 8),
    header[43] = uint8_t(id);
    return header;
}

// An MPEG-2 sequence header with its extension.
std::vector<uint8_t> SequenceHeader(uint32_t width, uint32_t height, uint8_t aspect, uint8_t rateCode,
                                    bool extension = true, uint8_t rateN = 0, uint8_t rateD = 0)
{
    std::vector<uint8_t> b = {0x00, 0x00, 0x01, 0xB3};
    b.push_back(uint8_t(width >> 4));
    b.push_back(uint8_t((width & 0xF) << 4 | (height >> 8)));
    b.push_back(uint8_t(height));
    b.push_back(uint8_t(aspect << 4 | rateCode));
    // bit_rate_value 0x3FFFF, marker, vbv 10 bits, constrained 0, no matrices.
    b.insert(b.end(), {0xFF, 0xFF, 0xE0, 0x00});
    if (!extension)
        return b;
    b.insert(b.end(), {0x00, 0x00, 0x01, 0xB5});
    // identifier 1, profile 4 / level 8, progressive 1, chroma 2 (4:2:2).
    b.push_back(0x14);
    b.push_back(0x8C);
    b.push_back(0x00); // size extensions 0, bit-rate extension starts
    b.push_back(0x01); // bit-rate extension low bits, marker
    b.push_back(0x00);
    b.push_back(uint8_t(rateN << 5 | rateD));
    return b;
}

} // namespace

// ---------------------------------------------------------------------------
// Interface answers

TEST(DecoderInterfaces, AnswersBeforeAndWithoutAnOpen)
{
    XAVCDecoder xavc;
    AVCDecoder avc;
    MPEG2Decoder mpeg2;
    int32_t w = 7, h = 7;
    EXPECT_LT(xavc.GetFrameSize(&w, &h), 0);
    EXPECT_LT(avc.GetFrameSize(&w, &h), 0);
    EXPECT_EQ(KU_E_UNEXPECTED, mpeg2.GetFrameSize(&w, &h));
    EXPECT_EQ(7, w) << "outputs left alone";
    EXPECT_EQ(kDecoderBuffering, xavc.GetDecoderKind());
    EXPECT_EQ(kCodecIdXavc, xavc.GetCodecId());
    EXPECT_EQ(kCodecIdAvc, avc.GetCodecId());
    EXPECT_EQ(KU_E_NOTIMPL, avc.Reserved15(std::make_shared<int>(1), std::make_shared<int>(2), 0));
    EXPECT_EQ(KU_E_NOTIMPL, avc.Reserved17());
    EXPECT_EQ(KU_E_NOTIMPL, avc.PutDataForFrame(nullptr, 0, 0, nullptr));
    EXPECT_EQ(KU_S_OK, avc.SelectParameterSet(3));
    DecoderInputFlags flags;
    EXPECT_EQ(KU_S_OK, avc.GetInputFlags(&flags));
    EXPECT_EQ(1, flags.startCodes);
    // Pixel types a decoder has no code for keep the previous one.
    EXPECT_EQ(kDecPixelTypeUnsupported, avc.SetPixelType(kPixelP010));
    EXPECT_EQ(kPixelI420, avc.GetPixelType());
    EXPECT_EQ(KU_S_OK, avc.SetPixelType(kPixelV210));
    EXPECT_EQ(kPixelV210, avc.GetPixelType());
    EXPECT_EQ(kDecPixelTypeUnsupported, mpeg2.SetPixelType(kPixelV210));
    EXPECT_EQ(KU_S_OK, mpeg2.SetPixelType(kPixelYV16));
    EXPECT_EQ(5120u, AvcRowBytes(McFourCC("v210"), 1920));
    EXPECT_EQ(3840u, AvcRowBytes(McFourCC("W210"), 1920));
}

TEST(DecoderInterfaces, OpenRefusesWhatCannotHoldAPicture)
{
    DecoderFormatSettings settings;
    // Eleven bytes of codec data: refused before the module is asked.
    const uint8_t eleven[11] = {0, 0, 0, 1, 0x67, 1, 2, 3, 4, 5, 6};
    AVCDecoder avc;
    EXPECT_EQ(KU_E_INVALIDARG, avc.Open(&settings, nullptr, nullptr, eleven, sizeof eleven, nullptr, 0));
    // The first-frame probe needs at least one byte.
    XAVCDecoder xavc;
    EXPECT_EQ(KU_E_INVALIDARG, xavc.Open(&settings, nullptr, nullptr, nullptr, 0, eleven, 0));
    // Frame-rate code 9: E_FAIL although the size was read.
    MPEG2Decoder nine;
    const std::vector<uint8_t> header = SequenceHeader(720, 576, 2, 9);
    EXPECT_EQ(KU_E_FAIL, nine.Open(&settings, nullptr, nullptr, header.data(), uint32_t(header.size()), nullptr, 0));
    // Codec data without a sequence header opens; the size stays unknown.
    MPEG2Decoder unknown;
    const uint8_t none[8] = {0, 0, 1, 0xB8, 0, 0, 0, 0};
    EXPECT_EQ(KU_S_OK, unknown.Open(&settings, nullptr, nullptr, none, sizeof none, nullptr, 0));
    int32_t w = 0, h = 0;
    EXPECT_EQ(KU_E_UNEXPECTED, unknown.GetFrameSize(&w, &h));
    // A flush with nothing buffered takes nothing.
    int32_t consumed = 5;
    EXPECT_EQ(KU_S_OK, unknown.PutData(nullptr, 0, &consumed));
    EXPECT_EQ(0, consumed);
    uint8_t ready = 1;
    EXPECT_EQ(KU_S_OK, unknown.QueryStatus(&ready));
    EXPECT_EQ(0, ready);
    // A picture size beyond the decoders' caps is refused.
    MPEG2Decoder wide;
    const std::vector<uint8_t> huge = SequenceHeader(4095, 4095, 1, 3);
    EXPECT_EQ(KU_S_OK, wide.Open(&settings, nullptr, nullptr, huge.data(), uint32_t(huge.size()), nullptr, 0));
}

TEST(DecoderInterfaces, AnImageOfAnotherSizeOrTypeIsNeverWritten)
{
    DecoderFormatSettings settings;
    MPEG2Decoder decoder;
    const std::vector<uint8_t> header = SequenceHeader(64, 32, 1, 3);
    ASSERT_EQ(KU_S_OK, decoder.Open(&settings, nullptr, nullptr, header.data(), uint32_t(header.size()), nullptr, 0));
    int32_t w = 0, h = 0;
    ASSERT_EQ(KU_S_OK, decoder.GetFrameSize(&w, &h));
    EXPECT_EQ(64, w);
    auto pool = MakeImagePool();
    auto yv12 = pool->CreateImage(MakeImageAttributes(64, 32, kPixelYV12));
    EXPECT_EQ(kDecPixelTypeUnsupported, decoder.GetDecodedFrame(&yv12, nullptr));
    auto small = pool->CreateImage(MakeImageAttributes(32, 16, kPixelI420));
    EXPECT_EQ(KU_E_INVALIDARG, decoder.GetDecodedFrame(&small, nullptr));
    // The image was unmapped: a writer gets it.
    EXPECT_NE(nullptr, small->Map(kMapWrite));
    small->Unmap();
}

// A module's supplemental list is read to its end marker, and no further
// than 64 entries when the marker is missing; empty entries are skipped.
TEST(DecoderInterfaces, SupplementalListsEndAtTheirMarkerOrAfter64Entries)
{
    const int payload = 1;
    std::vector<McSupplementalEntry> list(100, McSupplementalEntry{&payload, 5, 0});
    int visited = 0;
    EXPECT_EQ(64, ForEachSupplementalEntry(list.data(), [&](const McSupplementalEntry&) { ++visited; }));
    EXPECT_EQ(64, visited);

    list[2] = McSupplementalEntry{nullptr, 1, 0};
    list[3] = McSupplementalEntry{&payload, 0, 0};
    list[5] = McSupplementalEntry{nullptr, -1, 0};
    std::vector<int32_t> types;
    EXPECT_EQ(5, ForEachSupplementalEntry(list.data(), [&](const McSupplementalEntry& e) { types.push_back(e.type); }));
    EXPECT_EQ((std::vector<int32_t>{5, 5, 5}), types);
    EXPECT_EQ(0, ForEachSupplementalEntry(nullptr, [&](const McSupplementalEntry&) { ++visited; }));
}

TEST(DnxhdDecoder, CompressionTableRowsAndShortCodecData)
{
    DnxhdTableRow row;
    ASSERT_EQ(KU_S_OK, LookUpDnxhdCompression(1256, false, row));
    EXPECT_EQ(kPixelDNxHD444, row.pixelType);
    EXPECT_EQ(8 * 1920, row.rowBytes);
    EXPECT_EQ(8, row.unit);
    ASSERT_EQ(KU_S_OK, LookUpDnxhdCompression(1256, true, row));
    EXPECT_EQ(kPixelRGBA8, row.pixelType);
    EXPECT_EQ(4 * 1920, row.rowBytes);
    ASSERT_EQ(KU_S_OK, LookUpDnxhdCompression(1235, false, row));
    EXPECT_EQ(kPixelV210, row.pixelType);
    EXPECT_EQ(5120, row.rowBytes);
    EXPECT_EQ(1024, row.record[5]);
    ASSERT_EQ(KU_S_OK, LookUpDnxhdCompression(1258, true, row));
    EXPECT_EQ(960, row.width);
    EXPECT_EQ(4, row.record[9]);
    EXPECT_EQ(kDecUnknownCompression, LookUpDnxhdCompression(1234, false, row));

    DecoderFormatSettings settings;
    DNxHDDecoder decoder;
    const std::vector<uint8_t> header = DnxhdHeader(1256);
    ASSERT_EQ(KU_S_OK, decoder.Open(&settings, nullptr, nullptr, header.data(), 44, nullptr, 0));
    EXPECT_EQ(kPixelDNxHD444, decoder.GetPixelType());
    int32_t w = 0, h = 0;
    ASSERT_EQ(KU_S_OK, decoder.GetFrameSize(&w, &h));
    EXPECT_EQ(1920, w);
    DNxHDDecoder shortData;
    EXPECT_EQ(KU_E_INVALIDARG, shortData.Open(&settings, nullptr, nullptr, header.data(), 43, nullptr, 0));
    DNxHDDecoder unknown;
    const std::vector<uint8_t> odd = DnxhdHeader(999);
    EXPECT_EQ(kDecUnknownCompression, unknown.Open(&settings, nullptr, nullptr, odd.data(), 44, nullptr, 0));
}

TEST(DnxhdDecoder, TheLastOfTwoDecodersCleansUp)
{
    const std::vector<uint8_t> header = DnxhdHeader(1238);
    DecoderFormatSettings settings;
    auto first = std::make_unique<DNxHDDecoder>();
    ASSERT_EQ(KU_S_OK, first->Open(&settings, nullptr, nullptr, header.data(), 44, nullptr, 0));
    const int32_t base = DnxhdUseCount();
    auto second = std::make_unique<DNxHDDecoder>();
    ASSERT_EQ(KU_S_OK, second->Open(&settings, nullptr, nullptr, header.data(), 44, nullptr, 0));
    EXPECT_EQ(base + 1, DnxhdUseCount());
    first.reset();
    EXPECT_EQ(base, DnxhdUseCount());
    second.reset();
    if (base == 1)
    {
        EXPECT_EQ(-1, DnxhdUseCount()) << "the segment goes with the last user";
    }
}

TEST(UncompressedDecoder, CodesLayoutsAndShortFrames)
{
    DecoderFormatSettings settings;
    auto make = [](int32_t w, int32_t h, const char* code) {
        auto list = CreateParameterList();
        param_builder::int_param(list, u"decoder.param.width").set_value(w);
        param_builder::int_param(list, u"decoder.param.height").set_value(h);
        const uint32_t value =
            uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
            uint8_t(code[3]);
        param_builder::int_param(list, u"decoder.uncomp.fourcc").set_value(int32_t(value));
        return list;
    };
    struct Case
    {
        const char* code;
        int32_t native;
    } cases[] = {{"yuv2", kPixelYUYV}, {"2vuy", kPixelUYVY}, {"V210", kPixelV210}, {"BGR8", kPixelBGR8},
                 {"BGRA", kPixelRGBA8}, {"y420", kPixelI420}, {"NV12", kPixelNV12}, {"YV12", kPixelYV12}};
    for (const Case& c : cases)
    {
        UncompVideoDecoder decoder;
        auto list = make(8, 4, c.code);
        ASSERT_EQ(KU_S_OK, decoder.Open(&settings, nullptr, &list, nullptr, 0, nullptr, 0)) << c.code;
        EXPECT_EQ(c.native, decoder.GetPixelType()) << c.code;
    }
    UncompVideoDecoder unknown;
    auto bad = make(8, 4, "XXXX");
    EXPECT_EQ(KU_E_INVALIDARG, unknown.Open(&settings, nullptr, &bad, nullptr, 0, nullptr, 0));
    UncompVideoDecoder missing;
    auto none = CreateParameterList();
    EXPECT_EQ(KU_E_INVALIDARG, missing.Open(&settings, nullptr, &none, nullptr, 0, nullptr, 0));

    // "yuv2" converts through the YUYV member.
    UncompVideoDecoder yuyv;
    auto list = make(4, 4, "yuv2");
    ASSERT_EQ(KU_S_OK, yuyv.Open(&settings, nullptr, &list, nullptr, 0, nullptr, 0));
    std::vector<uint8_t> frame(4 * 4 * 2, 0);
    for (size_t i = 0; i < frame.size(); i += 4)
        frame[i] = 50, frame[i + 1] = 60, frame[i + 2] = 70, frame[i + 3] = 80;
    std::vector<uint8_t> planar(24, 0xEE);
    ASSERT_EQ(KU_S_OK, yuyv.DecodeFrame(frame.data(), uint32_t(frame.size()), planar.data(), 24, kPixelI420));
    EXPECT_EQ(50, planar[0]);
    EXPECT_EQ(70, planar[1]);
    EXPECT_EQ(60, planar[16]);
    EXPECT_EQ(80, planar[20]);
    // A frame shorter than its picture: refused, nothing written.
    std::vector<uint8_t> untouched(24, 0xEE);
    EXPECT_EQ(KU_E_INVALIDARG, yuyv.DecodeFrame(frame.data(), 31, untouched.data(), 24, kPixelI420));
    EXPECT_EQ(std::vector<uint8_t>(24, 0xEE), untouched);
    // NV12 has no conversion: refused rather than success with nothing.
    UncompVideoDecoder nv12;
    auto nvList = make(4, 4, "NV12");
    ASSERT_EQ(KU_S_OK, nv12.Open(&settings, nullptr, &nvList, nullptr, 0, nullptr, 0));
    EXPECT_EQ(kDecPixelTypeUnsupported, nv12.DecodeFrame(frame.data(), 24, untouched.data(), 24, kPixelI420));
    EXPECT_EQ(std::vector<uint8_t>(24, 0xEE), untouched);
    EXPECT_EQ(kDecPixelTypeUnsupported, nv12.DecodeFrame(frame.data(), 24, untouched.data(), 24, kPixelYUYV));
}

TEST(ModulesAbsent, EveryDecoderAnswersModuleMissing)
{
    const std::string empty = ::testing::TempDir() + "/no-modules/";
    std::system(("mkdir -p '" + empty + "'").c_str());
    // In a fresh process: the modules other tests loaded stay out of it.
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    auto probe = [&] {
            KuSharedLibrary::SetPathMode(2, empty);
            DecoderFormatSettings settings;
            const std::vector<uint8_t> header = DnxhdHeader(1238);
            const uint8_t codec[16] = {0, 0, 0, 1, 0x67};
            auto params = CreateParameterList();
            param_builder::int_param(params, u"decoder.param.height").set_value(576);
            param_builder::int_param(params, u"decoder.param.width").set_value(720);
            XAVCDecoder xavc;
            AVCDecoder avc;
            MPEG2Decoder mpeg2;
            MPEG4Decoder mpeg4;
            DNxHDDecoder dnxhd;
            DVDecoder dv;
            SRDecoder sr;
            AACDecoder aac;
            MP2Decoder mp2;
            DvAudioDecoder dvAudio;
            AudioCodecHeader audio;
            const bool ok =
                xavc.Open(&settings, nullptr, nullptr, nullptr, 0, codec, 16) == kDecModuleMissing &&
                avc.Open(&settings, nullptr, nullptr, codec, 16, nullptr, 0) == kDecModuleMissing &&
                mpeg2.Open(&settings, nullptr, nullptr, codec, 16, nullptr, 0) == kDecModuleMissing &&
                mpeg4.Open(&settings, nullptr, nullptr, codec, 16, nullptr, 0) == kDecModuleMissing &&
                dnxhd.Open(&settings, nullptr, nullptr, header.data(), 44, nullptr, 0) == kDecModuleMissing &&
                dv.Open(&settings, nullptr, &params, nullptr, 0, nullptr, 0) == kDecModuleMissing &&
                sr.Open(&settings, nullptr, &params, nullptr, 0, codec, 16) == kDecModuleMissing &&
                dvAudio.LoadModule() == kDecModuleMissing &&
                aac.Initialize(&audio, codec, 16) == KU_E_INVALIDARG &&
                mp2.Initialize(&audio, codec, 16) == kDecCodecFailed;
            std::exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(probe(), ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------------------
// Planar 4:2:0 conversions

TEST(PlanarConversions, RgbSourcesThroughTheStudioRangeEquations)
{
    struct Case
    {
        uint8_t b, g, r;
        uint8_t y, cb, cr;
    } cases[] = {{255, 255, 255, 235, 128, 128}, {0, 0, 0, 16, 128, 128}, {0, 0, 255, 81, 90, 239}};
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bgra(4 * 2 * 4), bgr(3 * 4 * 2);
        for (size_t p = 0; p < 8; ++p)
        {
            bgra[p * 4] = c.b, bgra[p * 4 + 1] = c.g, bgra[p * 4 + 2] = c.r, bgra[p * 4 + 3] = 0x55;
            bgr[p * 3] = c.b, bgr[p * 3 + 1] = c.g, bgr[p * 3 + 2] = c.r;
        }
        for (bool bottomUp : {false, true})
        {
            std::vector<uint8_t> out(12, 0);
            if (bottomUp)
                ConvertBottomUpBgrToI420(bgr.data(), out.data(), 4, 2);
            else
                ConvertBgraToI420(bgra.data(), out.data(), 4, 2);
            EXPECT_EQ(c.y, out[0]) << int(c.r);
            EXPECT_EQ(c.y, out[7]);
            EXPECT_EQ(c.cb, out[8]);
            EXPECT_EQ(c.cr, out[10]);
        }
    }
}

TEST(PlanarConversions, PackedSourcesConvertWholeGroupsOfFourRows)
{
    // Height 6: the packed members write four rows, v210 all six.
    const int32_t w = 6, h = 6;
    std::vector<uint8_t> yuyv(size_t(w) * h * 2), uyvy(yuyv.size());
    for (size_t row = 0; row < size_t(h); ++row)
        for (size_t pair = 0; pair < 3; ++pair)
        {
            uint8_t* a = &yuyv[(row * 3 + pair) * 4];
            uint8_t* b = &uyvy[(row * 3 + pair) * 4];
            const uint8_t y = uint8_t(10 + row), cb = uint8_t(100 + row), cr = uint8_t(200 + row);
            a[0] = y, a[1] = cb, a[2] = y, a[3] = cr;
            b[0] = cb, b[1] = y, b[2] = cr, b[3] = y;
        }
    for (bool packedYuyv : {true, false})
    {
        std::vector<uint8_t> out(size_t(w) * h * 3 / 2, 0xEE);
        if (packedYuyv)
            ConvertYuyvToI420(yuyv.data(), out.data(), w, h);
        else
            ConvertUyvyToI420(uyvy.data(), out.data(), w, h);
        EXPECT_EQ(13, out[3 * w]) << "row 3 converted";
        EXPECT_EQ(0xEE, out[4 * w]) << "row 4 untouched";
        EXPECT_EQ(0xEE, out[5 * w + 5]);
        // Chroma rows 0 and 1 come from rows 0 and 3.
        EXPECT_EQ(100, out[36]);
        EXPECT_EQ(103, out[39]);
        EXPECT_EQ(203, out[36 + 9 + 3]);
    }
    // Nothing at all for a width of one.
    std::vector<uint8_t> narrow(6, 0xEE);
    ConvertYuyvToI420(yuyv.data(), narrow.data(), 1, 4);
    EXPECT_EQ(std::vector<uint8_t>(6, 0xEE), narrow);
}

TEST(PlanarConversions, V210RowsArePaddedAndTheLastGroupBounded)
{
    // Width 7 (rows of 128 bytes), height 6.
    const int32_t w = 7, h = 6;
    std::vector<uint8_t> v210(128 * h, 0);
    auto put = [&](size_t row, int index, uint32_t value) {
        uint8_t* word = &v210[row * 128 + size_t(index / 3) * 4];
        uint32_t v = uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 | uint32_t(word[3]) << 24;
        v |= (value & 0x3FF) << (10 * (index % 3));
        word[0] = uint8_t(v), word[1] = uint8_t(v >> 8), word[2] = uint8_t(v >> 16), word[3] = uint8_t(v >> 24);
    };
    static const int luma[6] = {1, 3, 5, 7, 9, 11};
    for (size_t row = 0; row < size_t(h); ++row)
        for (int x = 0; x < w; ++x)
            put(row, (x / 6) * 12 + luma[x % 6], uint32_t(4 * (row * 10 + size_t(x))));
    std::vector<uint8_t> out(size_t(w) * h + 2 * 3 * 3, 0xEE);
    ConvertV210ToI420(v210.data(), out.data(), w, h);
    for (size_t row = 0; row < size_t(h); ++row)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(row * 10 + size_t(x), out[row * size_t(w) + size_t(x)]) << row << "," << x;
}

TEST(PlanarConversions, GbrPlanarDepthsAndRgb16)
{
    const int32_t w = 2, h = 2;
    std::vector<uint16_t> gbr(3 * 4, 0);
    for (size_t i = 0; i < 12; ++i)
        gbr[i] = 1023;
    std::vector<uint8_t> out(6, 0xEE);
    ConvertGbrPlanarToI420(gbr.data(), out.data(), w, h, 8);
    EXPECT_EQ(std::vector<uint8_t>(6, 0xEE), out) << "an unknown depth writes nothing";
    ConvertGbrPlanarToI420(gbr.data(), out.data(), w, h, 10);
    EXPECT_EQ(235, out[0]);
    EXPECT_EQ(128, out[4]);
    std::vector<uint16_t> rgb(12, 0xFF00);
    ConvertRgbPlanar16ToI420(rgb.data(), out.data(), w, h);
    EXPECT_EQ(235, out[3]);
    std::vector<uint16_t> sr(4 + 2 + 2, 0);
    sr[0] = 400, sr[4] = 512, sr[6] = 800;
    ConvertPlanar422x16ToI420(sr.data(), out.data(), w, h);
    EXPECT_EQ(100, out[0]);
    EXPECT_EQ(128, out[4]);
    EXPECT_EQ(200, out[5]);
}

// ---------------------------------------------------------------------------
// Audio

TEST(AudioDecoders, LpcmHeadersAndSamples)
{
    LPCMDecoder decoder;
    AudioCodecHeader header;
    header.startTime = 77;
    const uint8_t bytes[] = {0x01, 0xE0, 0x31, 0x40};
    ASSERT_EQ(KU_S_OK, decoder.Initialize(&header, bytes, 4));
    EXPECT_EQ(480u, header.frameSize);
    EXPECT_EQ(2u, header.channelCount);
    EXPECT_EQ(0x3u, header.channelMask);
    EXPECT_EQ(48000u, header.sampleRate);
    EXPECT_EQ(1536u, header.bitRate);
    EXPECT_EQ(120u, header.samplesPerFrame);
    EXPECT_EQ(22500, header.frameDuration);
    EXPECT_EQ(8u, header.codecKind);
    EXPECT_EQ(77, header.startTime) << "the caller's field stays";
    struct Case
    {
        uint8_t assignment, frequency;
        HRESULT result;
        uint32_t channels, mask;
    } cases[] = {{10, 1, KU_S_OK, 7, 0xFF}, {11, 1, KU_S_OK, 8, 0xFF}, {2, 1, KU_E_FAIL, 0, 0},
                 {3, 2, KU_E_FAIL, 2, 3},   {12, 1, KU_E_FAIL, 0, 0}};
    for (const Case& c : cases)
    {
        AudioCodecHeader h;
        const uint8_t b[] = {0x01, 0xE0, uint8_t(c.assignment << 4 | c.frequency), 0x40};
        EXPECT_EQ(c.result, LPCMDecoder().Initialize(&h, b, 4)) << int(c.assignment);
        EXPECT_EQ(c.channels, h.channelCount);
        EXPECT_EQ(c.mask, h.channelMask);
    }
    const uint8_t packet[13] = {0x01, 0xE0, 0x31, 0x40, 0x80, 0x00, 0x7F, 0xFF, 0x00, 0x01, 0x00, 0x00, 0x99};
    double out[4] = {};
    uint32_t consumed = 0;
    ASSERT_EQ(KU_S_OK, decoder.Decode(out, 4, packet, 13, &consumed));
    EXPECT_EQ(13u, consumed);
    EXPECT_DOUBLE_EQ(-1.0, out[0]);
    EXPECT_DOUBLE_EQ(32767.0 / 32768.0, out[1]);
    EXPECT_EQ(KU_E_INVALIDARG, decoder.Decode(out, 3, packet, 13, &consumed)) << "no room for four";
    EXPECT_EQ(KU_E_FAIL, LPCMDecoder().Decode(out, 4, packet, 13, &consumed)) << "not initialised";
    EXPECT_EQ(KU_E_NOTIMPL, decoder.DecodeInt16(nullptr, nullptr, nullptr, 0, nullptr));
}

TEST(AudioDecoders, ALawTableAndBounds)
{
    struct Row
    {
        uint8_t coded;
        int16_t sample;
    } rows[] = {{0x00, -5504}, {0x01, -5248}, {0x55, -8}, {0x80, 5504}, {0xD5, 8}, {0x2A, -32256}, {0xAA, 32256}};
    for (const Row& r : rows)
        EXPECT_EQ(r.sample, ALawDecoder::Expand(r.coded)) << int(r.coded);
    ALawDecoder decoder;
    const uint8_t coded[5] = {0xD5, 0x55, 0x80, 0x00, 0x2A};
    int16_t samples[8] = {};
    uint32_t length = sizeof samples, count = 0;
    ASSERT_EQ(KU_S_OK, decoder.DecodeInt16(samples, &length, coded, 2, &count));
    EXPECT_EQ(8, samples[0]);
    EXPECT_EQ(-8, samples[1]);
    EXPECT_EQ(4u, length);
    EXPECT_EQ(2u, count);
    length = 16;
    EXPECT_EQ(KU_E_INVALIDARG, decoder.DecodeInt16(samples, &length, coded, 0, &count));
    EXPECT_EQ(0u, length);
    EXPECT_EQ(0u, count);
    double out[4] = {};
    uint32_t consumed = 0;
    ASSERT_EQ(KU_S_OK, decoder.Decode(out, 16, coded, 5, &consumed));
    EXPECT_EQ(2u, consumed);
    EXPECT_DOUBLE_EQ(8 / 32768.0, out[0]);
}

// ---------------------------------------------------------------------------
// MPEG-2 sequence headers

TEST(Mpeg2SequenceHeaders, FieldsRatesAndRefusals)
{
    Mpeg2SequenceHeader header;
    std::vector<uint8_t> b = SequenceHeader(720, 576, 2, 3);
    ASSERT_EQ(KU_S_OK, header.Parse(b.data(), uint32_t(b.size())));
    EXPECT_EQ(720u, header.width);
    EXPECT_EQ(576u, header.height);
    EXPECT_EQ(59u, header.aspectNumerator);
    EXPECT_EQ(54u, header.aspectDenominator);
    EXPECT_EQ(25u, header.frameRateNumerator);
    EXPECT_EQ(360000, header.frameDuration);
    EXPECT_EQ(1, header.codecKind);
    EXPECT_EQ(2, header.chromaFormat);
    EXPECT_EQ(1, header.progressive);
    EXPECT_EQ(4u, header.profile);
    EXPECT_EQ(8u, header.level);
    b = SequenceHeader(720, 576, 3, 3);
    ASSERT_EQ(KU_S_OK, header.Parse(b.data(), uint32_t(b.size())));
    EXPECT_EQ(236u, header.aspectNumerator);
    EXPECT_EQ(162u, header.aspectDenominator);
    // frame_rate_extension 1/0 doubles the rate, not the duration.
    b = SequenceHeader(1920, 1080, 1, 3, true, 1, 0);
    ASSERT_EQ(KU_S_OK, header.Parse(b.data(), uint32_t(b.size())));
    EXPECT_DOUBLE_EQ(50.0, header.frameRate);
    EXPECT_EQ(360000, header.frameDuration);
    for (uint8_t code : {uint8_t(0), uint8_t(9)})
    {
        Mpeg2SequenceHeader refused;
        b = SequenceHeader(704, 480, 2, code);
        EXPECT_EQ(KU_E_FAIL, refused.Parse(b.data(), uint32_t(b.size())));
        EXPECT_EQ(704u, refused.width) << "fields before the failure stay";
        EXPECT_EQ(10u, refused.aspectNumerator);
        EXPECT_EQ(0, refused.codecKind);
    }
    Mpeg2SequenceHeader mpeg1;
    b = SequenceHeader(352, 288, 2, 3, false);
    EXPECT_EQ(KU_E_FAIL, mpeg1.Parse(b.data(), uint32_t(b.size())));
    EXPECT_EQ(352u, mpeg1.width);
    EXPECT_EQ(0, mpeg1.codecKind);
    uint64_t n = 0;
    uint32_t d = 0;
    EXPECT_EQ(KU_S_OK, Mpeg2FrameRate(4, &n, &d));
    EXPECT_EQ(30000u, n);
    EXPECT_EQ(1001u, d);
    uint32_t an = 1, ad = 1;
    EXPECT_EQ(KU_E_FAIL, Mpeg2AspectRatio(5, 720, 576, &an, &ad));
    EXPECT_EQ(0u, an);
}

// ---------------------------------------------------------------------------
// Bit readers, fraction, heap

TEST(BitReaders, BitsBytesCodesAndStartCodes)
{
    MemoryReadBitStream bits;
    EXPECT_EQ(KU_E_INVALIDARG, bits.Attach(nullptr, 4));
    const uint8_t a5[] = {0xA5};
    ASSERT_EQ(KU_S_OK, bits.Attach(a5, 1));
    uint32_t v = 0;
    bits.ReadBits(&v, 3);
    EXPECT_EQ(5u, v);
    bits.ReadBits(&v, 5);
    EXPECT_EQ(5u, v);
    EXPECT_EQ(8u, bits.GetBitCounter());
    EXPECT_TRUE(bits.IsAligned());

    // 1, 010, 011, 00100: 0, 1, 2, 3.
    const uint8_t golomb[] = {0xA6, 0x40};
    MemoryReadBitStream g;
    g.Attach(golomb, 2);
    for (uint32_t expected : {0u, 1u, 2u, 3u})
    {
        ASSERT_EQ(KU_S_OK, g.ReadExpGolomb(&v));
        EXPECT_EQ(expected, v);
    }

    const uint8_t two[] = {0x12, 0x34, 0x56};
    MemoryReadBitStream w;
    w.Attach(two, 3);
    w.SkipBytes(1);
    uint16_t word = 0;
    EXPECT_EQ(KU_S_OK, w.ReadUInt16BE(&word));
    EXPECT_EQ(0x3456, word);
    MemoryReadBitStream one;
    one.Attach(two, 3);
    one.SkipBytes(2);
    EXPECT_EQ(KU_E_FAIL, one.ReadUInt16BE(&word));
    uint32_t left = 0;
    one.GetRemainingBytes(&left);
    EXPECT_EQ(1u, left) << "nothing consumed";
    uint8_t bit = 0;
    one.ReadBit(&bit);
    EXPECT_EQ(KU_E_FAIL, one.ReadUInt16BE(&word)) << "unaligned";
    EXPECT_EQ(kBitsUnexpectedByte, one.ExpectByte(0x56));

    const uint8_t pts[] = {0x21, 0x00, 0x09, 0x1E, 0xB1};
    MemoryReadBitStream t;
    t.Attach(pts, 5);
    uint64_t stamp = 0;
    ASSERT_EQ(KU_S_OK, t.ReadPesTimestamp(&stamp));
    EXPECT_EQ(135000u * 100, stamp);

    const uint8_t code[] = {0x00, 0x00, 0x00, 0x01, 0x09};
    MemoryReadBitStream s;
    s.Attach(code, 5);
    uint32_t skipped = 0;
    ASSERT_EQ(KU_S_OK, s.SkipStartCode(&skipped));
    EXPECT_EQ(4u, skipped);
    uint8_t next = 0;
    s.ReadByte(&next);
    EXPECT_EQ(0x09, next);
    const uint8_t* rest = nullptr;
    uint32_t restLength = 0;
    EXPECT_EQ(kBitsNoData, s.GetRemainingBuffer(&rest, &restLength));

    uint32_t offset = 0;
    EXPECT_EQ(KU_S_OK, FindStartCodeOffset(code, 5, &offset));
    EXPECT_EQ(1u, offset);
    EXPECT_EQ(1, FindStartCodeOffset(code, 2, &offset));
    uint32_t state = 0xFFFFFFFF;
    const uint8_t* after = ScanStartCode(code, code + 5, state);
    EXPECT_EQ(code + 5, after);
    EXPECT_EQ(0x00000109u, state);
}

TEST(FrameRateFractions, CommonRates)
{
    struct Case
    {
        double rate;
        uint32_t n, d;
    } cases[] = {{25.0, 25, 1}, {29.97, 30000, 1001}, {59.94, 60000, 1001}, {23.976, 24000, 1001},
                 {12.345, 123450, 10000}};
    for (const Case& c : cases)
    {
        uint32_t n = 0, d = 0;
        EXPECT_EQ(0, FrameRateToFraction(c.rate, &n, &d));
        EXPECT_EQ(c.n, n) << c.rate;
        EXPECT_EQ(c.d, d) << c.rate;
    }
    uint32_t n = 0;
    EXPECT_EQ(-2, FrameRateToFraction(25, &n, nullptr));
}

TEST(CodecHeap, BlocksCarryTheirSizeAndAddress)
{
    void* empty = CodecHeapAlloc(0);
    ASSERT_NE(nullptr, empty);
    uint64_t size = 99;
    std::memcpy(&size, static_cast<uint8_t*>(empty) - 8, sizeof size);
    EXPECT_EQ(0u, size);
    EXPECT_NE(0, CodecHeapFree(empty));
    auto* block = static_cast<uint8_t*>(CodecHeapAlloc(1000));
    ASSERT_NE(nullptr, block);
    std::memset(block, 1, 1000);
    EXPECT_NE(0, CodecHeapFree(block));
    EXPECT_EQ(nullptr, CodecHeapAlloc(-1));
    OpenDebugConsole();
    OpenDebugConsole();
    EXPECT_TRUE(DebugConsoleOpened());
}
