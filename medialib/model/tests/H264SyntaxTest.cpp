// The H.264 syntax reader on hand-made units (limits, cut units, timing)
// and on x264's parameter sets and SEI against ffmpeg's header trace; the
// video format refined from an MP4's first frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CLumriFrameMap.h"
#include "CLumriVideoFormat.h"
#include "CMediaFile.h"
#include "ContainerFixtures.h"
#include "model/BitstreamReader.h"
#include "model/H264Syntax.h"

namespace {

// Writes fixed fields and Exp-Golomb codes MSB first.
class BitWriter
{
public:
    BitWriter& Bits(uint64_t value, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            Bit((value >> i) & 1);
        return *this;
    }
    BitWriter& Ue(uint32_t v)
    {
        const uint64_t code = uint64_t(v) + 1;
        int bits = 0;
        while ((code >> bits) > 1)
            ++bits;
        Bits(0, bits);
        return Bits(code, bits + 1);
    }
    BitWriter& Se(int32_t v) { return Ue(v > 0 ? uint32_t(2 * v - 1) : uint32_t(-2 * int64_t(v))); }
    // Stop bit and alignment.
    std::vector<uint8_t> Done()
    {
        Bit(1);
        while (m_count % 8)
            Bit(0);
        return m_bytes;
    }

private:
    void Bit(uint64_t b)
    {
        if (m_count % 8 == 0)
            m_bytes.push_back(0);
        if (b)
            m_bytes.back() |= uint8_t(0x80 >> (m_count % 8));
        ++m_count;
    }
    std::vector<uint8_t> m_bytes;
    size_t m_count = 0;
};

// A High profile SPS of 1920x1088 coded size, 4:2:0, bottom crop 4 (1080
// lines), POC type 0, optionally with pic_struct_present_flag.
BitWriter Sps(uint32_t spsId, bool frameMbsOnly, bool picStruct)
{
    BitWriter w;
    w.Bits(0x67, 8).Bits(100, 8).Bits(0, 8).Bits(40, 8).Ue(spsId);
    w.Ue(1).Ue(0).Ue(0).Bits(0, 1).Bits(0, 1); // chroma 1, depths, bypass, no matrices
    w.Ue(0).Ue(0).Ue(2);                        // frame_num 4 bits, POC 0, lsb 4 bits
    w.Ue(4).Bits(0, 1).Ue(119);                 // refs, gaps, 120 MBs wide
    if (frameMbsOnly)
        w.Ue(67).Bits(1, 1);
    else
        w.Ue(33).Bits(0, 1).Bits(0, 1);
    w.Bits(1, 1).Bits(1, 1).Ue(0).Ue(0).Ue(0).Ue(frameMbsOnly ? 4 : 2);
    w.Bits(1, 1);                                // VUI
    w.Bits(1, 1).Bits(255, 8).Bits(4, 16).Bits(3, 16); // SAR 4:3
    w.Bits(0, 1).Bits(0, 1).Bits(0, 1);         // overscan, signal type, chroma loc
    w.Bits(1, 1).Bits(1001, 32).Bits(60000, 32).Bits(1, 1);
    w.Bits(1, 1);                                // NAL HRD: two schedules, 50 and 35 Mbit/s
    w.Ue(1).Bits(0, 4).Bits(0, 4);
    w.Ue(50000000 / 64 - 1).Ue(10).Bits(0, 1).Ue(35000000 / 64 - 1).Ue(10).Bits(1, 1);
    w.Bits(23, 5).Bits(23, 5).Bits(23, 5).Bits(0, 5);
    w.Bits(1, 1);                                // VCL HRD: does not change the peak
    w.Ue(0).Bits(0, 4).Bits(0, 4).Ue(80000000 / 64 - 1).Ue(10).Bits(0, 1);
    w.Bits(23, 5).Bits(23, 5).Bits(23, 5).Bits(0, 5);
    w.Bits(0, 1);                                // low delay
    w.Bits(picStruct ? 1 : 0, 1);
    w.Bits(1, 1).Bits(1, 1).Ue(0).Ue(0).Ue(16).Ue(16).Ue(1).Ue(4); // reorder 1
    return w;
}

std::vector<uint8_t> WithLength(const std::vector<uint8_t>& unit)
{
    std::vector<uint8_t> out(4 + unit.size(), 0);
    out[2] = uint8_t(unit.size() >> 8);
    out[3] = uint8_t(unit.size());
    std::copy(unit.begin(), unit.end(), out.begin() + 4);
    return out;
}

std::vector<uint8_t> Slice(uint32_t frameNum, uint32_t pocLsb, bool idr, bool field = false, bool bottom = false)
{
    BitWriter w;
    w.Bits(idr ? 0x65 : 0x41, 8).Ue(0).Ue(idr ? 7 : 5).Ue(0).Bits(frameNum, 4);
    if (field)
        w.Bits(1, 1).Bits(bottom ? 1 : 0, 1);
    if (idr)
        w.Ue(0);
    w.Bits(pocLsb, 6);
    return w.Done();
}

} // namespace

TEST(H264Syntax, ParameterSetFieldsAndLimits)
{
    const std::vector<uint8_t> sps = Sps(0, true, false).Done();
    H264NalInfo info;
    ASSERT_TRUE(info.Parse(sps.data(), sps.size(), -1));
    EXPECT_EQ(100, info.profile_idc);
    EXPECT_EQ(40, info.level_idc);
    EXPECT_EQ(1, info.chroma_format_idc);
    EXPECT_EQ(1920, info.width);
    EXPECT_EQ(1088, info.height);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(info.GetCroppedSize(w, h, true));
    EXPECT_EQ(1920, w);
    EXPECT_EQ(1080, h);
    EXPECT_EQ(1001u, info.num_units_in_tick);
    EXPECT_EQ(60000u, info.time_scale);
    EXPECT_EQ(50000000u, info.peak_bit_rate);
    EXPECT_EQ(1, info.cbr_flag);
    EXPECT_EQ(1, info.max_num_reorder_frames);
    uint32_t n = 0, d = 0;
    info.GetSampleAspectRatio(n, d);
    EXPECT_EQ(4u, n);
    EXPECT_EQ(3u, d);
    EXPECT_EQ(-1, info.GetPictureStructure());

    const std::vector<uint8_t> interlaced = Sps(0, false, false).Done();
    ASSERT_TRUE(info.Parse(interlaced.data(), interlaced.size(), -1));
    EXPECT_EQ(1088, info.height);

    // An SPS id beyond 31 and a unit cut inside the VUI are refused; what
    // was read before stays.
    const std::vector<uint8_t> badId = Sps(32, true, false).Done();
    BitstreamReader badReader(badId.data() + 1, badId.size() - 1, true);
    H264NalInfo refused;
    EXPECT_FALSE(ParseH264Sps(refused, badReader));
    EXPECT_EQ(0, refused.width);
    std::vector<uint8_t> cut = sps;
    cut.resize(12);
    BitstreamReader reader(cut.data() + 1, cut.size() - 1, true);
    H264NalInfo partial;
    EXPECT_FALSE(ParseH264Sps(partial, reader));
    EXPECT_EQ(100, partial.profile_idc);
}

TEST(H264Syntax, ExpGolombCodesAndSmallOperations)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        uint32_t ue;
        int32_t se;
    };
    const Case cases[] = {{{0x80}, 0, 0}, {{0x40}, 1, 1}, {{0x60}, 2, -1}, {{0x20}, 3, 2}, {{0x28}, 4, -2},
                          {{0x00, 0x01, 0x00, 0x00}, 32767, 16384}};
    for (const Case& c : cases) {
        BitstreamReader a(c.bytes.data(), c.bytes.size(), false), b(c.bytes.data(), c.bytes.size(), false);
        EXPECT_EQ(c.ue, ReadUe(a));
        EXPECT_EQ(c.se, ReadSe(b));
    }
    // 32 leading zeros is longer than any code; zeros to the end are no value.
    const uint8_t zeros[] = {0, 0, 0, 0, 0x80};
    BitstreamReader longCode(zeros, sizeof zeros, false), shortData(zeros, 2, false);
    EXPECT_THROW(ReadUe(longCode), BitstreamErr_t);
    EXPECT_THROW(ReadUe(shortData), BitstreamErr_t);
    const uint8_t peek[] = {0xA5};
    BitstreamReader r(peek, 1, false);
    EXPECT_EQ(0xAu, PeekBits(r, 4));
    EXPECT_EQ(0xA5u, r.GetBits(8));

    EXPECT_EQ(0u, CeilLog2(1));
    EXPECT_EQ(3u, CeilLog2(5));
    EXPECT_EQ(2013u, BcdToInt(0x2013));
    EXPECT_EQ(0u, BcdToInt(0));
    const uint8_t stream[] = {0, 0, 0, 1, 0x67, 1, 2, 0, 0, 1, 0x68, 0};
    EXPECT_EQ(7u, FindStartCode(stream, sizeof stream));
    EXPECT_EQ(0u, FindStartCode(stream, 3));
    EXPECT_STREQ("Access unit delimeter", H264NalUnitTypeName(9));
    EXPECT_STREQ("reserved", H264NalUnitTypeName(20));
    EXPECT_STREQ("unspecified", H264NalUnitTypeName(0));
}

TEST(H264Syntax, SlicesPictureStructureAndCompositionOffsets)
{
    const std::vector<uint8_t> sps = Sps(0, false, true).Done();
    H264NalInfo info;
    ASSERT_TRUE(info.Parse(sps.data(), sps.size(), -1));
    const std::vector<uint8_t> pps = BitWriter().Bits(0x68, 8).Ue(0).Ue(0).Bits(0, 1).Bits(0, 1).Ue(0).Ue(0).Ue(0)
                                         .Bits(0, 3).Se(0).Se(0).Se(0).Bits(0, 3).Done();
    BitstreamReader ppsReader(pps.data(), pps.size(), true);
    EXPECT_EQ(8, ParseH264NalUnit(info, ppsReader, -1));

    const std::vector<uint8_t> bottom = Slice(0, 0, true, true, true);
    BitstreamReader sliceReader(bottom.data(), bottom.size(), true);
    ASSERT_EQ(5, ParseH264NalUnit(info, sliceReader, -1));
    EXPECT_EQ(2, info.GetPictureStructure());
    // frame_num cut off: no slice.
    const uint8_t cut[] = {0x41, 0xE0};
    BitstreamReader cutReader(cut, 1, true);
    EXPECT_EQ(0, ParseH264NalUnit(info, cutReader, -1));

    // Without picture timing the offsets come from the POC lsb.
    H264NalInfo timing;
    const std::vector<uint8_t> progressive = Sps(0, true, false).Done();
    ASSERT_TRUE(timing.Parse(progressive.data(), progressive.size(), -1));
    const std::pair<uint32_t, uint32_t> slices[] = {{0, 0}, {1, 6}, {2, 2}};
    const int32_t expected[] = {0, 2, -1};
    for (size_t i = 0; i < 3; ++i) {
        const std::vector<uint8_t> sample = WithLength(Slice(slices[i].first, slices[i].second, i == 0));
        int32_t offset = 99;
        ASSERT_TRUE(timing.GetCompositionOffset(sample.data(), sample.size(), 4, offset)) << i;
        EXPECT_EQ(expected[i], offset) << i;
    }
    // A length field that claims more than the sample holds.
    std::vector<uint8_t> lying = WithLength(Slice(3, 8, false));
    lying[3] = 0xFF;
    int32_t offset = 0;
    EXPECT_FALSE(timing.GetCompositionOffset(lying.data(), lying.size(), 4, offset));
    H264NalInfo blank;
    EXPECT_FALSE(blank.GetCompositionOffset(lying.data(), lying.size(), 4, offset));
}

namespace {

// Values of the named syntax elements, in stream order, from ffmpeg's
// header trace.
std::map<std::string, std::vector<long long>> Trace(const std::string& path)
{
    const std::string text = containertest::Run("ffmpeg -nostdin -v trace -i '" + path +
                                                "' -c copy -bsf:v trace_headers -f null - 2>&1");
    std::map<std::string, std::vector<long long>> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("[trace_headers") == std::string::npos)
            continue;
        const size_t eq = line.rfind(" = ");
        if (eq == std::string::npos)
            continue;
        std::istringstream words(line.substr(line.find(']') + 1));
        std::string position, name;
        words >> position >> name;
        values[name].push_back(std::stoll(line.substr(eq + 3)));
    }
    return values;
}

} // namespace

TEST(H264SyntaxFixture, X264UnitsMatchFfmpegsHeaderTrace)
{
    const std::string path = containertest::Make(
        "x264.h264", "-map 0:v -frames:v 4 -c:v libx264 -pix_fmt yuv422p10le -x264-params "
                     "nal-hrd=vbr:vbv-maxrate=50000:vbv-bufsize=50000:sar=16/11:colorprim=bt2020:"
                     "transfer=arib-std-b67:colormatrix=bt2020nc:pic-struct=1 -f h264");
    ASSERT_FALSE(path.empty());
    const auto trace = Trace(path);
    ASSERT_FALSE(trace.empty());
    const std::string bytes = containertest::Run("cat '" + path + "'");
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    H264NalInfo info;
    std::vector<long long> dpbDelays, picStructs;
    size_t at = 0;
    int units = 0;
    while (at < bytes.size() && units < 64) {
        const size_t next = FindStartCode(data + at, bytes.size() - at);
        const size_t end = next ? at + next : bytes.size();
        BitstreamReader reader(data + at, end - at, true);
        const uint8_t type = ParseH264NalUnit(info, reader, 0);
        EXPECT_NE(0, type) << "unit at " << at;
        if (type == 6 && info.picture_timing_seen) {
            dpbDelays.push_back(info.dpb_output_delay);
            picStructs.push_back(info.pic_struct);
        }
        at = end;
        ++units;
    }
    const auto first = [&](const char* name) { return trace.count(name) ? trace.at(name).front() : -1; };
    EXPECT_EQ(first("profile_idc"), info.profile_idc);
    EXPECT_EQ(first("level_idc"), info.level_idc);
    EXPECT_EQ(first("chroma_format_idc"), info.chroma_format_idc);
    EXPECT_EQ(first("bit_depth_luma_minus8"), info.bit_depth_luma_minus8);
    EXPECT_EQ(first("aspect_ratio_idc"), info.aspect_ratio_idc);
    EXPECT_EQ(first("colour_primaries"), info.colour_primaries);
    EXPECT_EQ(first("transfer_characteristics"), info.transfer_characteristics);
    EXPECT_EQ(first("matrix_coefficients"), info.matrix_coefficients);
    EXPECT_EQ(first("num_units_in_tick"), info.num_units_in_tick);
    EXPECT_EQ(first("time_scale"), info.time_scale);
    EXPECT_EQ(first("max_num_reorder_frames"), info.max_num_reorder_frames);
    EXPECT_EQ((first("bit_rate_value_minus1[0]") + 1) << (6 + first("bit_rate_scale")), (long long)info.peak_bit_rate);
    int32_t w = 0, h = 0;
    info.initialised = 1;
    ASSERT_TRUE(info.GetCroppedSize(w, h, true));
    EXPECT_EQ(320, w);
    EXPECT_EQ(240, h);
    ASSERT_TRUE(trace.count("dpb_output_delay"));
    EXPECT_EQ(trace.at("dpb_output_delay"), dpbDelays);
    EXPECT_EQ(trace.at("pic_struct"), picStructs);
}

TEST(H264SyntaxFixture, Mp4FormatIsRefinedFromItsFirstFrame)
{
    const std::string path = containertest::Make(
        "refine.mp4", "-map 0:v -frames:v 2 -c:v libx264 -pix_fmt yuv422p10le -x264-params "
                      "nal-hrd=vbr:vbv-maxrate=20000:vbv-bufsize=20000:sar=4/3");
    ASSERT_FALSE(path.empty());
    const auto trace = Trace(path);
    CMediaFile* file = nullptr;
    ASSERT_EQ(CMediaFile::kOk, CMediaFile::OpenFile(std::u16string(path.begin(), path.end()), file));
    uint16_t stream = 0;
    CLumriVideoFormat* format = nullptr;
    ASSERT_EQ(0u, file->FindNextVideoStream(stream));
    ASSERT_EQ(0u, file->GetVideoFormat(&format, stream));
    ASSERT_NE(nullptr, format);
    EXPECT_EQ(trace.at("profile_idc").front() * 256 + trace.at("level_idc").front(), format->GetProfileAndLevel());
    EXPECT_EQ(uint64_t(CLumriVideoFormat::k422), format->GetSubsampling());
    EXPECT_EQ(uint64_t(CLumriVideoFormat::kScanProgressive), format->GetScan());
    EXPECT_EQ(uint64_t(trace.at("bit_rate_value_minus1[0]").front() + 1) << (6 + trace.at("bit_rate_scale").front()),
              format->GetMaxBitRate());
    CMediaFile::CloseFile(file);
}
