// The XAVC encoder library as the media file library uses it: loaded by name
// from a folder that holds the encoder libraries, driven through the class,
// its output read back by ffprobe and ffmpeg.
#include <algorithm>
#include <cstring>
#include <thread>

#include "XavcTestSupport.h"

using namespace kuvo_xavc_encoder;
using namespace xavc_test;

namespace {

const uint8_t kSmartRenderingUuid[16] = {0xa7, 0x46, 0x02, 0xbb, 0xf8, 0xa1, 0x4c, 0xc0,
                                         0xa9, 0x36, 0x48, 0xe3, 0x91, 0xdc, 0xe7, 0x61};

struct EncoderHandle {
    EncoderHandle(LibraryFolder& f) : folder(f), encoder(f.create()) {}
    ~EncoderHandle() { folder.destroy(encoder); }
    KuvoXAVCEncoder* operator->() { return encoder; }
    LibraryFolder& folder;
    KuvoXAVCEncoder* encoder;
};

// Planes of one picture of a planar raw frame.
struct Planes {
    Block y, cb, cr;
    unsigned ySize = 0, cSize = 0;
};

Planes SplitPlanar(const std::vector<uint8_t>& frames, size_t index, size_t ySize, size_t cSize)
{
    const uint8_t* base = frames.data() + index * (ySize + 2 * cSize);
    Planes p;
    p.y = Aligned(base, ySize);
    p.cb = Aligned(base + ySize, cSize);
    p.cr = Aligned(base + ySize + cSize, cSize);
    p.ySize = unsigned(ySize);
    p.cSize = unsigned(cSize);
    return p;
}

// Length-prefixed NAL units to a byte stream.
void AppendAnnexB(std::vector<uint8_t>& out, const uint8_t* data, unsigned size)
{
    unsigned at = 0;
    while (at + 4 <= size) {
        const uint32_t n = (uint32_t(data[at]) << 24) | (uint32_t(data[at + 1]) << 16) | (uint32_t(data[at + 2]) << 8) |
                           data[at + 3];
        if (n > size - at - 4)
            break;
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), data + at + 4, data + at + 4 + n);
        at += 4 + n;
    }
}

struct Encoded {
    int init = 0;
    unsigned bufferSize = 0, fixedBytes = 0;
    std::vector<uint8_t> stream;
    std::vector<AVCPictureParameters> pictures;
    int finalResult = 0;
};

// Encodes planar pictures on the collecting path and drains the rest.
Encoded EncodePlanar(LibraryFolder& folder, unsigned format, const BasicControl& control,
                     const std::vector<uint8_t>& frames, size_t ySize, size_t cSize)
{
    Encoded e;
    EncoderHandle enc(folder);
    e.init = enc->Initialise(format, control, e.bufferSize, e.fixedBytes);
    if (e.init != OK)
        return e;
    const bool lengthPrefixed = format / 100 >= 40;
    if (lengthPrefixed) {
        SPSPPSset sets{};
        EXPECT_EQ(OK, enc->GetSPSPPSDataset(sets));
        for (unsigned i = 0; i <= sets.spsLastIndex; ++i) {
            e.stream.insert(e.stream.end(), {0, 0, 0, 1});
            e.stream.insert(e.stream.end(), sets.spsData[i], sets.spsData[i] + sets.spsSize[i]);
        }
        for (unsigned i = 0; i <= sets.ppsLastIndex; ++i) {
            e.stream.insert(e.stream.end(), {0, 0, 0, 1});
            e.stream.insert(e.stream.end(), sets.ppsData[i], sets.ppsData[i] + sets.ppsSize[i]);
        }
    }
    std::vector<uint8_t> output(e.bufferSize);
    auto keep = [&](unsigned size) {
        if (lengthPrefixed)
            AppendAnnexB(e.stream, output.data(), size);
        else
            e.stream.insert(e.stream.end(), output.begin(), output.begin() + size);
        AVCPictureParameters p{};
        p.size = sizeof p;
        EXPECT_EQ(OK, enc->GetPictureParameters(p));
        e.pictures.push_back(p);
    };
    const size_t count = frames.size() / (ySize + 2 * cSize);
    for (size_t i = 0; i < count; ++i) {
        Planes p = SplitPlanar(frames, i, ySize, cSize);
        EXPECT_EQ(OK, enc->WaitUntilCanEncodePicture());
        unsigned size = unsigned(output.size());
        const int rc = enc->EncodePicture(p.y.get(), p.ySize, p.cb.get(), p.cSize, p.cr.get(), p.cSize,
                                          i + 1 == count, output.data(), size, nullptr);
        if (rc == OK)
            keep(size);
        else
            EXPECT_EQ(WARNING_ENCODING_BUSY, rc) << enc->GetError(rc);
    }
    for (int guard = 0; guard < 100; ++guard) {
        const int waited = enc->WaitForEncodedPicture();
        if (waited != OK) {
            e.finalResult = waited;
            break;
        }
        unsigned size = unsigned(output.size());
        EXPECT_EQ(OK, enc->GetEncodedPicture(output.data(), size));
        keep(size);
    }
    return e;
}

std::string Probe(const fs::path& file, const std::string& what)
{
    return RunCommand("ffprobe -v error " + what + " " + file.string());
}

std::string TraceHeaders(const fs::path& file)
{
    return RunCommand("ffmpeg -i " + file.string() + " -c copy -bsf:v trace_headers -f null -");
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The number of a syntax element in the first trace line that names it.
int TracedValue(const std::string& trace, const std::string& element)
{
    const size_t at = trace.find(" " + element + " ");
    if (at == std::string::npos)
        return -1;
    const size_t eq = trace.find(" = ", at);
    return eq == std::string::npos ? -1 : std::atoi(trace.c_str() + eq + 3);
}

struct FormatCase {
    unsigned format;
    const char* size;
    const char* rate;
    const char* pixFmt;
    size_t ySize, cSize;
    const char* profile;
    int profileIdc, levelIdc, constraintSet3;
    unsigned fixedBytes;
    int srClass, srFlags; // smart-rendering payload, -1 for none
};

const FormatCase kFormats[] = {
    {1104, "1920x1080", "25", "yuv422p10le", 1920 * 1080 * 2, 960 * 1080 * 2, "High 4:2:2 Intra", 122, 41, 1, 568832, -1, -1},
    {1206, "1280x720", "50", "yuv422p10le", 1280 * 720 * 2, 640 * 720 * 2, "High 4:2:2 Intra", 122, 41, 1, 284672, -1, -1},
    {1002, "1440x1080", "24000/1001", "yuv420p10le", 1440 * 1080 * 2, 720 * 540 * 2, "High 10 Intra", 110, 40, 1, 232960, -1, -1},
    {3404, "1920x1080", "25", "yuv422p10le", 1920 * 1080 * 2, 960 * 1080 * 2, "High 4:2:2", 122, 41, 0, 0, 48, 17},
    {4002, "1920x1080", "24000/1001", "yuv420p", 1920 * 1080, 960 * 540, "High", 100, 41, 0, 0, 80, 16},
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << "format " << c.format; }

class XavcFormats : public ::testing::TestWithParam<FormatCase> {};

} // namespace

TEST_P(XavcFormats, EncodesAsTheFormatSays)
{
    const FormatCase& c = GetParam();
    LibraryFolder folder;
    ASSERT_TRUE(folder.Load());
    const bool tenBit = std::string(c.pixFmt) != "yuv420p";
    const auto frames = MakeFrames(c.size, c.rate, 4, c.pixFmt);
    ASSERT_EQ(4 * (c.ySize + 2 * c.cSize), frames.size());
    const Encoded e = EncodePlanar(folder, c.format, PlanarControl(tenBit), frames, c.ySize, c.cSize);
    ASSERT_EQ(OK, e.init);
    EXPECT_EQ(c.fixedBytes, e.fixedBytes);
    EXPECT_EQ(WARNING_ENCODING_COMPLETE, e.finalResult);
    ASSERT_EQ(4u, e.pictures.size());
    const fs::path out = fs::current_path() / "out.h264";
    WriteFile(out, e.stream);

    const std::string streams = Probe(out, "-show_streams");
    EXPECT_TRUE(Contains(streams, std::string("profile=") + c.profile + "\n")) << streams;
    const std::string size = c.size;
    EXPECT_TRUE(Contains(streams, "width=" + size.substr(0, size.find('x')) + "\n")) << streams;
    EXPECT_TRUE(Contains(streams, "height=" + size.substr(size.find('x') + 1) + "\n")) << streams;
    EXPECT_TRUE(Contains(streams, std::string("pix_fmt=") + c.pixFmt + "\n")) << streams;
    EXPECT_TRUE(Contains(streams, "level=" + std::to_string(c.levelIdc) + "\n")) << streams;
    EXPECT_TRUE(Contains(streams, std::string("r_frame_rate=") + c.rate + (Contains(c.rate, "/") ? "" : "/1")))
        << streams;

    const std::string packets = Probe(out, "-show_entries packet=size -of csv=p=0");
    int count = 0;
    for (size_t at = 0; at < packets.size();) {
        const size_t end = packets.find('\n', at);
        if (end == std::string::npos)
            break;
        if (c.fixedBytes) {
            EXPECT_EQ(std::to_string(c.fixedBytes), packets.substr(at, end - at));
        }
        ++count;
        at = end + 1;
    }
    EXPECT_EQ(4, count);

    const std::string trace = TraceHeaders(out);
    EXPECT_EQ(c.profileIdc, TracedValue(trace, "profile_idc"));
    EXPECT_EQ(c.levelIdc, TracedValue(trace, "level_idc"));
    EXPECT_EQ(c.constraintSet3, TracedValue(trace, "constraint_set3_flag"));

    // The library's smart-rendering SEI: on every long-GOP picture, never on intra ones.
    std::vector<uint8_t> payload(kSmartRenderingUuid, kSmartRenderingUuid + 16);
    payload.insert(payload.end(), {'S', 'R', 'I', 'D'});
    int found = 0;
    for (auto it = e.stream.begin(); (it = std::search(it, e.stream.end(), payload.begin(), payload.end())) != e.stream.end();
         ++it) {
        ++found;
        const size_t at = size_t(it - e.stream.begin()) + payload.size();
        EXPECT_EQ(c.srClass, e.stream[at]);
        EXPECT_EQ(c.srFlags, e.stream[at + 1]);
    }
    EXPECT_EQ(c.srClass < 0 ? 0 : 4, found);
}

INSTANTIATE_TEST_SUITE_P(Rows, XavcFormats, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<FormatCase>& i) {
                             return "Format" + std::to_string(i.param.format);
                         });

TEST(XavcLibrary, ColourDescriptionChoicesReachTheVui)
{
    LibraryFolder folder;
    ASSERT_TRUE(folder.Load());
    const auto frames = MakeFrames("1920x1080", "24000/1001", 1, "yuv420p");
    // Choice 2 says "unspecified" three times, which the plain encoder
    // library writes as no description at all.
    struct Case {
        unsigned choice;
        uint8_t fullRange;
        int present, primaries, transfer, matrix;
    };
    const Case cases[] = {{0, 0, 0, -1, -1, -1}, {1, 0, 1, 1, 1, 1}, {2, 1, 0, -1, -1, -1}, {3, 0, 1, 1, 11, 1},
                          {4, 0, 1, 9, 14, 9}};
    for (const Case& c : cases) {
        BasicControl control = PlanarControl(false);
        control.colourDescription = c.choice;
        control.fullRange = c.fullRange;
        const Encoded e = EncodePlanar(folder, 4002, control, frames, 1920 * 1080, 960 * 540);
        ASSERT_EQ(OK, e.init);
        const fs::path out = fs::current_path() / ("colour" + std::to_string(c.choice) + ".h264");
        WriteFile(out, e.stream);
        const std::string trace = TraceHeaders(out);
        EXPECT_EQ(c.present, TracedValue(trace, "colour_description_present_flag")) << c.choice;
        EXPECT_EQ(c.primaries, TracedValue(trace, "colour_primaries")) << c.choice;
        EXPECT_EQ(c.transfer, TracedValue(trace, "transfer_characteristics")) << c.choice;
        EXPECT_EQ(c.matrix, TracedValue(trace, "matrix_coefficients")) << c.choice;
        EXPECT_EQ(c.fullRange, TracedValue(trace, "video_full_range_flag")) << c.choice;
    }
    BasicControl bad = PlanarControl(false);
    bad.colourDescription = 5;
    EncoderHandle enc(folder);
    unsigned bufferSize = 0, fixed = 0;
    EXPECT_EQ(ERROR_INVALID_ARGUMENT_FOR_ENCODER_INIT, enc->Initialise(4002, bad, bufferSize, fixed));
}
