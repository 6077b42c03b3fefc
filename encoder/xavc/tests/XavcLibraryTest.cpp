// The XAVC encoder library as the media file library uses it: loaded by name
// from a folder that holds the encoder libraries, driven through the class,
// its output read back by ffprobe and ffmpeg.
#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>

#include <QProcess>

#include "ChildProgram.h"
#include "XavcTestSupport.h"
#include "X264Settings.h"
#include "XavcProfileTable.h"
#include "tvenc.h"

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

// Encodes pictures on the collecting path and drains the rest.
Encoded EncodeFrames(LibraryFolder& folder, unsigned format, const BasicControl& control, size_t count,
                     const std::function<Planes(size_t)>& picture)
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
    for (size_t i = 0; i < count; ++i) {
        Planes p = picture(i);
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

Encoded EncodePlanar(LibraryFolder& folder, unsigned format, const BasicControl& control,
                     const std::vector<uint8_t>& frames, size_t ySize, size_t cSize)
{
    return EncodeFrames(folder, format, control, frames.size() / (ySize + 2 * cSize),
                        [&](size_t i) { return SplitPlanar(frames, i, ySize, cSize); });
}

// Packed pictures: one plane each.
Encoded EncodePacked(LibraryFolder& folder, unsigned format, const BasicControl& control,
                     const std::vector<uint8_t>& frames, size_t frameBytes)
{
    return EncodeFrames(folder, format, control, frames.size() / frameBytes, [&](size_t i) {
        Planes p;
        p.y = Aligned(frames.data() + i * frameBytes, frameBytes);
        p.ySize = unsigned(frameBytes);
        return p;
    });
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

namespace {

// TMPDIR and friends point only where the test says.
void ClearTemporaryVariables()
{
    for (const char* v : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"})
        unsetenv(v);
}

std::string ReadText(const fs::path& p)
{
    const auto bytes = ReadFile(p);
    return std::string(bytes.begin(), bytes.end());
}

const char* const kReport = "kuvo_xavc_encoder_lib_load_debug.txt";

} // namespace

TEST(XavcLoader, LookAheadByDefaultFindsNoFrontAndReportsWhy)
{
    LibraryFolder folder;
    ASSERT_TRUE(folder.Load());
    ClearTemporaryVariables();
    const fs::path temp = fs::current_path() / "tmp";
    fs::create_directories(temp);
    setenv("TMPDIR", temp.c_str(), 1);

    WriteFile(temp / kReport, std::vector<uint8_t>(4096, 'x')); // an older report is replaced
    BasicControl control = PlanarControl(true);
    control.size = 48; // look-ahead, parallel encoding and threads take their defaults
    EncoderHandle enc(folder);
    unsigned bufferSize = 7, fixed = 7;
    EXPECT_EQ(ERROR_ENCODER_LIBRARY_NOT_LOADED, enc->Initialise(1104, control, bufferSize, fixed));
    EXPECT_STREQ("ERROR_ENCODER_LIBRARY_NOT_LOADED", enc->GetLastError());
    EXPECT_FALSE(enc->IsInitialised());
    EXPECT_EQ(568832u, fixed); // written whatever the result

    const std::string own = (folder.folder / "libKuvoXAVCEncoder.so").string();
    const std::string front = (folder.folder / "libtvmulti.so").string();
    EXPECT_EQ("finding tvmulti\nfound own path: " + own + "\nloading " + front +
                  "\n\nException: assertion failure: Dynamic Library file loaded from: " + front + "\n",
              ReadText(temp / kReport));
}

TEST(XavcLoader, ReportGoesToTheFirstExistingTemporaryFolder)
{
    LibraryFolder folder(false, false);
    ASSERT_TRUE(folder.Load());
    ClearTemporaryVariables();
    const fs::path tmp = fs::current_path() / "tmp-b";
    fs::create_directories(tmp);
    setenv("TMPDIR", (fs::current_path() / "missing").c_str(), 1);
    setenv("TMP", tmp.c_str(), 1);
    setenv("TEMP", "relative/folder", 1);
    EncoderHandle enc(folder);
    unsigned bufferSize, fixed;
    EXPECT_EQ(ERROR_ENCODER_LIBRARY_NOT_LOADED, enc->Initialise(1104, PlanarControl(true), bufferSize, fixed));
    EXPECT_TRUE(fs::exists(tmp / kReport));

    // A folder named relatively cannot take the report: the failure stays the
    // library's, and the caller still gets its code.
    fs::remove(tmp / kReport);
    fs::create_directories("relative/folder");
    setenv("TMP", "relative/folder", 1);
    EXPECT_EQ(ERROR_ENCODER_LIBRARY_NOT_LOADED, enc->Initialise(1104, PlanarControl(true), bufferSize, fixed));
    EXPECT_FALSE(fs::exists(tmp / kReport));
    EXPECT_FALSE(fs::exists(fs::path("relative/folder") / kReport));
    ClearTemporaryVariables();
    EXPECT_EQ(ERROR_ENCODER_LIBRARY_NOT_LOADED, enc->Initialise(1104, PlanarControl(true), bufferSize, fixed));
}

TEST(XavcLoader, MissingSymbolUnloadsAndNamesIt)
{
    LibraryFolder folder(false, false);
    ASSERT_TRUE(folder.Load());
    // A library that exports none of the functions stands in for the core.
    fs::copy_file(folder.folder / "libKuvoXAVCEncoder.so", folder.folder / "libtvcore.so");
    ClearTemporaryVariables();
    setenv("TMPDIR", fs::current_path().c_str(), 1);
    EncoderHandle enc(folder);
    unsigned bufferSize, fixed;
    EXPECT_EQ(ERROR_ENCODER_LIBRARY_NOT_LOADED, enc->Initialise(1104, PlanarControl(true), bufferSize, fixed));
    const std::string report = ReadText(fs::current_path() / kReport);
    EXPECT_TRUE(Contains(report, "finding symbols\n\nException: assertion failure: Dynamic Library contains: "
                                 "tvencGetInstanceSize\n"))
        << report;
}

TEST(XavcLoader, OneLoadedLibraryPerKindIsSharedAndLoadedAgainAfterTheLastUser)
{
    LibraryFolder folder;
    ASSERT_TRUE(folder.Load());
    ClearTemporaryVariables();
    unsigned bufferSize, fixed;
    auto* first = folder.create();
    ASSERT_EQ(OK, first->Initialise(1104, PlanarControl(true), bufferSize, fixed));
    // The file is gone, but the loaded library is shared: nothing is loaded.
    fs::remove(folder.folder / "libtvcore.so");
    auto* second = folder.create();
    EXPECT_EQ(OK, second->Initialise(1206, PlanarControl(true), bufferSize, fixed));
    folder.destroy(first);
    folder.destroy(second);
    // With no user left the next object loads the file again, which fails now.
    auto* third = folder.create();
    EXPECT_EQ(ERROR_ENCODER_LIBRARY_NOT_LOADED, third->Initialise(1104, PlanarControl(true), bufferSize, fixed));
    // Kind 1 is a library of its own.
    EXPECT_EQ(OK, third->Initialise(4002, PlanarControl(false), bufferSize, fixed));
    folder.destroy(third);
}

TEST(XavcEncoder, ObjectBasicsAndResultNames)
{
    LibraryFolder folder;
    ASSERT_TRUE(folder.Load());
    folder.destroy(nullptr);
    EncoderHandle enc(folder);
    EXPECT_STREQ("ERROR_ENCODER_NOT_CREATED", enc->GetLastError());
    EXPECT_STREQ("1.1.3.32", enc->GetVersion());
    const std::pair<int, const char*> names[] = {
        {0, "OK"}, {5, "WARNING_GET_PPS_SPS_FOR_XAVC_S_ONLY"}, {3, "WARNING_ENCODING_COMPLETE"},
        {-19, "ERROR_INVALID_BITSTREAM_BUFFER_SIZE"}, {-30, "ERROR_INITIALISING_PPS_SPS_DATA"},
        {-5, "Unknown error"}, {-28, "Unknown error"}, {6, "Unknown error"}, {-31, "Unknown error"}};
    for (const auto& n : names)
        EXPECT_STREQ(n.second, enc->GetError(n.first)) << n.first;

    unsigned bufferSize = 1, fixed = 1;
    EXPECT_EQ(ERROR_UNSUPPORTED_FORMAT, enc->Initialise(1003, PlanarControl(true), bufferSize, fixed));
    EXPECT_EQ(0u, bufferSize);
    EXPECT_EQ(0u, fixed);
    AVCParameters p{};
    p.size = sizeof p;
    EXPECT_EQ(ERROR_ENCODER_NOT_CREATED, enc->GetAVCParameters(p));
    EXPECT_FALSE(enc->CanEncodePicture());

    BasicControl control = PlanarControl(true);
    control.lumaPitch = 8200;
    EXPECT_EQ(ERROR_INVALID_INPUT_ALIGNMENT, enc->Initialise(1104, control, bufferSize, fixed));
    EXPECT_STREQ("ERROR_INVALID_INPUT_ALIGNMENT", enc->GetLastError());
    control = PlanarControl(false);
    control.parallelEncoding = 1;
    EXPECT_EQ(ERROR_UNSUPPORTED_FORMAT, enc->Initialise(4002, control, bufferSize, fixed));
    control.smartRendering = SmartRenderingBlock{40, 0, 0, 1, 1, 1, 1, 20, 0};
    control.parallelEncoding = 0;
    EXPECT_EQ(ERROR_INCORRECT_SMART_RENDERING_PARAMS, enc->Initialise(4002, control, bufferSize, fixed));
    control.smartRendering.reencodeTicks = 1;
    EXPECT_EQ(OK, enc->Initialise(4002, control, bufferSize, fixed));
    // A block of 54 bytes ends before the parallel-encoding byte and the
    // smart-rendering block: both take their defaults.
    control.parallelEncoding = 1;
    control.smartRendering = SmartRenderingBlock{40, 0, 0, 1, 1, 1, 1, 20, 0};
    control.size = 54;
    EXPECT_EQ(OK, enc->Initialise(4002, control, bufferSize, fixed));

    // Initialising again releases the first instance on the way.
    EXPECT_EQ(OK, enc->Initialise(1104, PlanarControl(true), bufferSize, fixed));
    EXPECT_TRUE(enc->IsInitialised());
    EXPECT_TRUE(enc->CanEncodePicture());
    EXPECT_EQ(568832u, fixed);
    EXPECT_GE(bufferSize, 568832u);
    AVCPictureParameters pp{};
    pp.size = sizeof pp;
    EXPECT_EQ(WARNING_ENCODING_BUSY, enc->GetPictureParameters(pp));
    SPSPPSset sets{};
    EXPECT_EQ(WARNING_GET_PPS_SPS_FOR_XAVC_S_ONLY, enc->GetSPSPPSDataset(sets));
    enc->DeInitialise();
    EXPECT_FALSE(enc->IsInitialised());
    EXPECT_STREQ("OK", enc->GetLastError());
}

TEST(XavcEncoder, AvcParametersAreWrittenAsFarAsTheRecordReaches)
{
    LibraryFolder folder;
    ASSERT_TRUE(folder.Load());
    EncoderHandle enc(folder);
    unsigned bufferSize, fixed;
    ASSERT_EQ(OK, enc->Initialise(3404, PlanarControl(true), bufferSize, fixed));
    AVCParameters p;
    std::memset(&p, 0xAB, sizeof p);
    p.size = 8;
    EXPECT_EQ(OK, enc->GetAVCParameters(p));
    EXPECT_EQ(0xAB, p.profileIdc);
    p.size = 20;
    EXPECT_EQ(OK, enc->GetAVCParameters(p));
    EXPECT_EQ(122, p.profileIdc);
    EXPECT_EQ(41, p.levelIdc);
    EXPECT_EQ(0, p.constraintFlags);
    EXPECT_EQ(49999872u, p.maxBitRate);
    EXPECT_EQ(12u, p.gopLength);
    EXPECT_EQ(0xABABABABu, p.decoderConfigurationSize);
    p.size = sizeof p;
    EXPECT_EQ(OK, enc->GetAVCParameters(p));
    EXPECT_EQ(nullptr, p.decoderConfiguration); // only the long-GOP S family has one
    EXPECT_EQ(0u, p.decoderConfigurationSize);
}

TEST(XavcEncoder, MinimumRenderingDurations)
{
    LibraryFolder folder;
    ASSERT_TRUE(folder.Load());
    EncoderHandle enc(folder);
    int32_t ticks = 0;
    EXPECT_EQ(ERROR_ENCODER_NOT_CREATED, enc->GetMinimumRenderingDurationInTick(ticks, 1, 2, 45000, 45000, -1, 45000));
    unsigned bufferSize, fixed;
    ASSERT_EQ(OK, enc->Initialise(1104, PlanarControl(true), bufferSize, fixed));
    struct Case {
        int table, row, c, d, e, f;
        int32_t ticks;
        int result;
    };
    const Case cases[] = {
        {1, 2, 45000, 45000, -1, 45000, 630000, OK},
        {1, 2, 45000, 0, -1, 45000, 720000, ERROR_CALCULATING_MIN_RENDER_TICK}, // column 8
        {0, 5, 1, 90000, -1, 1, 180000, OK},         // f - d at most -45000: column 0
        {0, 9, 1, 1, 1, 90000, 630000, OK},          // above 67500: column 10
        {0, 6, 1, 1, 1, 1, 180000, ERROR_CALCULATING_MIN_RENDER_TICK},
        {1, 3, 1, 1, 0, 1, 540000, ERROR_CALCULATING_MIN_RENDER_TICK}, // e neither -1 nor in range
    };
    for (const Case& c : cases) {
        ticks = -1;
        EXPECT_EQ(c.result, enc->GetMinimumRenderingDurationInTick(ticks, c.table, c.row, c.c, c.d, c.e, c.f))
            << c.table << " " << c.row;
        EXPECT_EQ(c.ticks, ticks) << c.table << " " << c.row;
    }
    ticks = 5;
    EXPECT_EQ(ERROR_CALCULATING_MIN_RENDER_TICK, enc->GetMinimumRenderingDurationInTick(ticks, 2, 1, 1, 1, 1, 1));
    EXPECT_EQ(5, ticks);
}

TEST(XavcEncoder, TooSmallBufferLeavesThePictureForALargerOne)
{
    LibraryFolder folder;
    ASSERT_TRUE(folder.Load());
    const auto frames = MakeFrames("1920x1080", "25", 1, "yuv422p10le");
    Planes p = SplitPlanar(frames, 0, 1920 * 1080 * 2, 960 * 1080 * 2);
    EncoderHandle enc(folder);
    unsigned bufferSize, fixed;
    ASSERT_EQ(OK, enc->Initialise(1104, PlanarControl(true), bufferSize, fixed));
    std::vector<uint8_t> output(bufferSize);
    ASSERT_EQ(OK, enc->WaitUntilCanEncodePicture());
    unsigned size = bufferSize - 1;
    EXPECT_EQ(ERROR_INVALID_BITSTREAM_BUFFER_SIZE,
              enc->EncodePicture(p.y.get(), p.ySize, p.cb.get(), p.cSize, p.cr.get(), p.cSize, true, output.data(),
                                 size, nullptr));
    EXPECT_EQ(0u, size);
    EXPECT_TRUE(enc->IsEncodedPictureAvailable());
    size = bufferSize;
    EXPECT_EQ(OK, enc->GetEncodedPicture(output.data(), size));
    EXPECT_EQ(568832u, size);
    AVCPictureParameters pp{};
    pp.size = sizeof pp;
    EXPECT_EQ(OK, enc->GetPictureParameters(pp));
    EXPECT_EQ(0u, pp.pictureNumber);
    EXPECT_EQ(0x04 | 0x40 | 0x80, pp.flags); // an IDR picture with its parameter sets
    EXPECT_EQ(WARNING_ENCODING_COMPLETE, enc->WaitForEncodedPicture());
}

TEST(XavcEncoder, BadPicturesAreRefusedAndTheFrameGivenBack)
{
    LibraryFolder folder;
    ASSERT_TRUE(folder.Load());
    const auto frames = MakeFrames("1920x1080", "25", 1, "yuv422p10le");
    Planes p = SplitPlanar(frames, 0, 1920 * 1080 * 2, 960 * 1080 * 2);
    EncoderHandle enc(folder);
    unsigned bufferSize, fixed;
    ASSERT_EQ(OK, enc->Initialise(1104, PlanarControl(true), bufferSize, fixed));
    std::vector<uint8_t> output(bufferSize);
    unsigned size = bufferSize;
    // Misaligned luma; a luma plane one byte short; chroma given as one plane only.
    EXPECT_EQ(ERROR_INVALID_INPUT_ALIGNMENT, enc->EncodePicture(p.y.get() + 2, p.ySize, p.cb.get(), p.cSize,
                                                                p.cr.get(), p.cSize, false, output.data(), size, nullptr));
    EXPECT_EQ(ERROR_INVALID_INPUT_PIXEL_FORMAT, enc->EncodePicture(p.y.get(), p.ySize - 1, p.cb.get(), p.cSize,
                                                                   p.cr.get(), p.cSize, false, output.data(), size, nullptr));
    EXPECT_EQ(ERROR_INVALID_INPUT_PIXEL_FORMAT, enc->EncodePicture(p.y.get(), p.ySize, p.cb.get(), p.cSize, nullptr,
                                                                   0, false, output.data(), size, nullptr));
    // Attributes with a payload list but no size list, and with five payloads.
    uint8_t payload[20];
    for (int i = 0; i < 20; ++i)
        payload[i] = uint8_t(0x41 + i); // no zero bytes: found as they are in the stream
    const void* five[] = {payload, payload, payload, payload, payload, nullptr};
    const uint32_t fiveSizes[] = {20, 20, 20, 20, 20, 0};
    PictureAttributes noSizes{16, five, nullptr};
    EXPECT_EQ(ERROR_INVALID_PICTURE_PARAMETERS, enc->EncodePicture(p.y.get(), p.ySize, p.cb.get(), p.cSize, p.cr.get(),
                                                                   p.cSize, false, output.data(), size, &noSizes));
    PictureAttributes tooMany{24, five, fiveSizes};
    EXPECT_EQ(ERROR_INVALID_PICTURE_PARAMETERS, enc->EncodePicture(p.y.get(), p.ySize, p.cb.get(), p.cSize, p.cr.get(),
                                                                   p.cSize, false, output.data(), size, &tooMany));
    // Five where one is the library's own payload: four remain, which an intra format takes.
    uint8_t own[22] = {};
    std::memcpy(own, kSmartRenderingUuid, 16);
    const void* withOwn[] = {payload, own, payload, payload, payload, nullptr};
    const uint32_t withOwnSizes[] = {20, 22, 20, 20, 20, 0};
    PictureAttributes accepted{24, withOwn, withOwnSizes};
    size = bufferSize;
    EXPECT_EQ(OK, enc->EncodePicture(p.y.get(), p.ySize, p.cb.get(), p.cSize, p.cr.get(), p.cSize, true,
                                     output.data(), size, &accepted));
    EXPECT_EQ(568832u, size);
    const auto found = std::search(output.begin(), output.begin() + size, payload, payload + 20);
    EXPECT_NE(output.begin() + size, found);
}

TEST(XavcEncoder, SubmitOnlyFeedsAndCollectsFromTwoThreads)
{
    LibraryFolder folder;
    ASSERT_TRUE(folder.Load());
    const size_t ySize = 1920 * 1080 * 2, cSize = 960 * 1080 * 2;
    const auto frames = MakeFrames("1920x1080", "25", 5, "yuv422p10le");
    BasicControl control = PlanarControl(true);
    control.submitOnly = 1;
    EncoderHandle enc(folder);
    unsigned bufferSize, fixed;
    ASSERT_EQ(OK, enc->Initialise(3404, control, bufferSize, fixed));
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<uint32_t> numbers;
    int last = 0;
    std::thread collector([&] {
        std::vector<uint8_t> output(bufferSize);
        for (int guard = 0; guard < 1000; ++guard) {
            last = enc->WaitForEncodedPicture();
            if (last == WARNING_ENCODING_COMPLETE || last < 0)
                return;
            if (last != OK)
                continue;
            unsigned size = bufferSize;
            if (enc->GetEncodedPicture(output.data(), size) != OK)
                continue;
            pictures.emplace_back(output.begin(), output.begin() + size);
            AVCPictureParameters pp{};
            pp.size = sizeof pp;
            enc->GetPictureParameters(pp);
            numbers.push_back(pp.pictureNumber);
        }
    });
    for (size_t i = 0; i < 5; ++i) {
        Planes p = SplitPlanar(frames, i, ySize, cSize);
        ASSERT_EQ(OK, enc->WaitUntilCanEncodePicture());
        unsigned size = 0;
        EXPECT_EQ(OK, enc->EncodePicture(p.y.get(), p.ySize, p.cb.get(), p.cSize, p.cr.get(), p.cSize, i == 4,
                                         nullptr, size, nullptr));
    }
    collector.join();
    EXPECT_EQ(WARNING_ENCODING_COMPLETE, last);
    ASSERT_EQ(5u, pictures.size());
    std::vector<uint8_t> stream;
    for (const auto& pic : pictures)
        stream.insert(stream.end(), pic.begin(), pic.end());
    const fs::path out = fs::current_path() / "submit.h264";
    WriteFile(out, stream);
    EXPECT_TRUE(Contains(Probe(out, "-count_frames -show_entries stream=nb_read_frames"), "nb_read_frames=5"));
    // Decoding order of an IBBP group: numbers follow the presentation times,
    // one frame on for the reorder delay.
    EXPECT_EQ((std::vector<uint32_t>{1, 4, 2, 3, 5}), numbers);
}

TEST(XavcEncoder, LongGopSFamilyKeepsParameterSetsApartAndIndexesPictures)
{
    LibraryFolder folder;
    ASSERT_TRUE(folder.Load());
    const size_t ySize = 1920 * 1080, cSize = 960 * 540;
    const auto frames = MakeFrames("1920x1080", "24000/1001", 4, "yuv420p");
    EncoderHandle enc(folder);
    unsigned bufferSize, fixed;
    ASSERT_EQ(OK, enc->Initialise(4002, PlanarControl(false), bufferSize, fixed));
    SPSPPSset sets{};
    ASSERT_EQ(OK, enc->GetSPSPPSDataset(sets));
    EXPECT_TRUE(enc->IsInitialised()); // priming leaves the object ready for pictures
    ASSERT_EQ(0, sets.spsLastIndex);
    ASSERT_EQ(0, sets.ppsLastIndex);
    EXPECT_EQ(7, sets.spsData[0][0] & 0x1F);
    EXPECT_EQ(8, sets.ppsData[0][0] & 0x1F);
    SPSPPSset again{};
    ASSERT_EQ(OK, enc->GetSPSPPSDataset(again));
    EXPECT_EQ(sets.spsData[0], again.spsData[0]); // the same store, not primed again

    AVCParameters before{};
    before.size = sizeof before;
    ASSERT_EQ(OK, enc->GetAVCParameters(before));
    EXPECT_EQ(nullptr, before.decoderConfiguration); // no parameter sets seen in this run yet

    std::vector<uint8_t> output(bufferSize);
    std::vector<AVCPictureParameters> pictures;
    std::vector<std::vector<uint8_t>> units;
    auto keep = [&](unsigned size) {
        units.emplace_back(output.begin(), output.begin() + size);
        AVCPictureParameters pp{};
        pp.size = sizeof pp;
        ASSERT_EQ(OK, enc->GetPictureParameters(pp));
        pictures.push_back(pp);
    };
    for (size_t i = 0; i < 4; ++i) {
        Planes p = SplitPlanar(frames, i, ySize, cSize);
        unsigned size = bufferSize;
        ASSERT_EQ(OK, enc->WaitUntilCanEncodePicture());
        const int rc = enc->EncodePicture(p.y.get(), p.ySize, p.cb.get(), p.cSize, p.cr.get(), p.cSize, i == 3,
                                          output.data(), size, nullptr);
        if (rc == OK)
            keep(size);
    }
    for (int guard = 0; guard < 10 && enc->WaitForEncodedPicture() == OK; ++guard) {
        unsigned size = bufferSize;
        ASSERT_EQ(OK, enc->GetEncodedPicture(output.data(), size));
        keep(size);
    }
    ASSERT_EQ(4u, units.size());
    // Length-prefixed NAL units, none of them a parameter set.
    for (const auto& unit : units) {
        size_t at = 0;
        while (at + 4 <= unit.size()) {
            const uint32_t n = (uint32_t(unit[at]) << 24) | (uint32_t(unit[at + 1]) << 16) |
                               (uint32_t(unit[at + 2]) << 8) | unit[at + 3];
            ASSERT_LE(at + 4 + n, unit.size());
            const int type = unit[at + 4] & 0x1F;
            EXPECT_NE(7, type);
            EXPECT_NE(8, type);
            at += 4 + n;
        }
        EXPECT_EQ(unit.size(), at);
    }
    // Decoding order I P B B: index entries and picture numbers.
    struct Entry {
        int temporal, key, flags;
        uint32_t number;
    };
    const Entry expected[] = {{0, 0, 0xC4, 1}, {1, -1, 0x22, 4}, {1, -2, 0x33, 2}, {-2, -3, 0x33, 3}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(expected[i].temporal, pictures[i].temporalOffset) << i;
        EXPECT_EQ(expected[i].key, pictures[i].keyFrameOffset) << i;
        EXPECT_EQ(expected[i].flags, pictures[i].flags) << i;
        EXPECT_EQ(expected[i].number, pictures[i].pictureNumber) << i;
    }

    AVCParameters p{};
    p.size = sizeof p;
    ASSERT_EQ(OK, enc->GetAVCParameters(p));
    ASSERT_NE(nullptr, p.decoderConfiguration);
    const uint8_t* box = p.decoderConfiguration;
    const uint32_t n = p.decoderConfigurationSize;
    ASSERT_GT(n, 23u);
    EXPECT_EQ(n, (uint32_t(box[0]) << 24) | (uint32_t(box[1]) << 16) | (uint32_t(box[2]) << 8) | box[3]);
    EXPECT_EQ(0, std::memcmp(box + 4, "avcC", 4));
    EXPECT_EQ((std::vector<uint8_t>{1, 100, 0, 41, 0xFF, 0xE1}), std::vector<uint8_t>(box + 8, box + 14));
    EXPECT_EQ((std::vector<uint8_t>{0xFD, 0xF8, 0xF8, 0x00}), std::vector<uint8_t>(box + n - 4, box + n));
    EXPECT_EQ(sets.spsSize[0], (uint32_t(box[14]) << 8) | box[15]);
    EXPECT_EQ(0, std::memcmp(box + 16, sets.spsData[0], sets.spsSize[0]));
}

namespace {

// The frames of one picture as each input layout delivers them.
struct LayoutCase {
    const char* name;
    uint32_t container, bitDepth, lumaStep, chromaStep, lumaOffset, cbOffset, crOffset;
    bool planar;
};

// The decoded pictures' checksums of an encoded stream.
std::string DecodedChecksums(const std::vector<uint8_t>& stream, const std::string& name)
{
    const fs::path out = fs::current_path() / (name + ".h264");
    WriteFile(out, stream);
    std::string md5 = RunCommand("ffmpeg -v error -i " + out.string() + " -f framemd5 -");
    std::string lines;
    for (size_t at = 0; at < md5.size();) {
        size_t end = md5.find('\n', at);
        if (end == std::string::npos)
            end = md5.size();
        const std::string line = md5.substr(at, end - at);
        if (!line.empty() && line[0] != '#')
            lines += line.substr(line.rfind(',') + 1) + "\n";
        at = end + 1;
    }
    return lines;
}

// 16-bit 4:2:2 planar pictures coded by libx264 itself.
std::vector<uint8_t> EncodeDirect(unsigned format, const std::vector<uint8_t>& frames, size_t ySize, size_t cSize)
{
    using namespace tvenc_plain;
    const XavcProfileRow* row = FindXavcProfile(format);
    EncoderSettings s;
    EXPECT_TRUE(LookUpFormat(row->formatType, row->formatVariant, s.format));
    s.width = int(row->width);
    s.height = int(row->height);
    s.frameDuration = row->rateDenominator;
    s.timeScale = row->rateNumerator;
    s.level = int(row->level);
    s.threads = int(std::max(1u, std::thread::hardware_concurrency()));
    const uint32_t signal[6] = {0, 0, 0, 0, 0, 0}; // what the library sends for colour choice 0
    std::copy(signal, signal + 6, s.videoSignal);
    x264_param_t param;
    EXPECT_TRUE(MakeX264Param(s, param));
    x264_t* h = x264_encoder_open(&param);
    std::vector<uint8_t> stream;
    if (!h)
        return stream;
    x264_nal_t* nals;
    int count;
    x264_picture_t out;
    auto keep = [&](int bytes) {
        if (bytes > 0)
            stream.insert(stream.end(), nals[0].p_payload, nals[0].p_payload + bytes);
    };
    const size_t n = frames.size() / (ySize + 2 * cSize);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* base = frames.data() + i * (ySize + 2 * cSize);
        std::vector<uint16_t> nv(ySize / 2 + cSize);
        std::memcpy(nv.data(), base, ySize);
        for (size_t j = 0; j < cSize / 2; ++j) {
            std::memcpy(&nv[ySize / 2 + 2 * j], base + ySize + 2 * j, 2);
            std::memcpy(&nv[ySize / 2 + 2 * j + 1], base + ySize + cSize + 2 * j, 2);
        }
        x264_picture_t pic;
        x264_picture_init(&pic);
        pic.img.i_csp = InputColourSpace(s.format);
        pic.img.i_plane = 2;
        pic.img.plane[0] = reinterpret_cast<uint8_t*>(nv.data());
        pic.img.plane[1] = reinterpret_cast<uint8_t*>(nv.data() + ySize / 2);
        pic.img.i_stride[0] = pic.img.i_stride[1] = int(row->width) * 2;
        pic.i_pts = int64_t(i);
        keep(x264_encoder_encode(h, &nals, &count, &pic, &out));
    }
    while (x264_encoder_delayed_frames(h) > 0)
        keep(x264_encoder_encode(h, &nals, &count, nullptr, &out));
    x264_encoder_close(h);
    return stream;
}

} // namespace

TEST(XavcEncoder, EveryInputLayoutGivesThePicturesOfTheSampleRule)
{
    LibraryFolder folder;
    ASSERT_TRUE(folder.Load());
    const uint32_t w = 1920, h = 1080;
    const size_t ySize = size_t(w) * h * 2, cSize = size_t(w / 2) * h * 2;
    // 8-bit UYVY and the 16-bit planar picture that the sample rule makes of
    // it (every value times 4): both must code to the same pictures.
    const auto uyvy = MakeFrames("1920x1080", "25", 2, "uyvy422");
    ASSERT_EQ(size_t(w) * h * 2 * 2, uyvy.size());
    std::vector<uint8_t> widened;
    for (int f = 0; f < 2; ++f) {
        const uint8_t* src = uyvy.data() + size_t(f) * w * h * 2;
        std::vector<uint16_t> y(size_t(w) * h), cb(size_t(w / 2) * h), cr(size_t(w / 2) * h);
        for (size_t i = 0; i < size_t(w / 2) * h; ++i) {
            cb[i] = uint16_t(src[4 * i] << 2);
            y[2 * i] = uint16_t(src[4 * i + 1] << 2);
            cr[i] = uint16_t(src[4 * i + 2] << 2);
            y[2 * i + 1] = uint16_t(src[4 * i + 3] << 2);
        }
        for (auto* plane : {&y, &cb, &cr}) {
            const uint8_t* b = reinterpret_cast<const uint8_t*>(plane->data());
            widened.insert(widened.end(), b, b + plane->size() * 2);
        }
    }
    const Encoded planar = EncodePlanar(folder, 1104, PlanarControl(true), widened, ySize, cSize);
    ASSERT_EQ(OK, planar.init);
    const std::string expected = DecodedChecksums(planar.stream, "planar");
    ASSERT_EQ(2, std::count(expected.begin(), expected.end(), '\n'));
    // The same pictures given to libx264 directly, with the settings the
    // plain encoder library uses, decode the same.
    EXPECT_EQ(expected, DecodedChecksums(EncodeDirect(1104, widened, ySize, cSize), "direct"));

    BasicControl packed = PlanarControl(false);
    packed.lumaOffset = 1;
    packed.cbOffset = 0;
    packed.crOffset = 2;
    packed.lumaStep = 2;
    packed.chromaStep = 4;
    EXPECT_EQ(expected, DecodedChecksums(EncodePacked(folder, 1104, packed, uyvy, size_t(w) * h * 2).stream, "uyvy"));

    // V210 against the same samples in 16-bit planes, unpacked by ffmpeg.
    const auto v210 = MakeFrames("1920x1080", "25", 2, "yuv422p10le", "v210");
    ASSERT_EQ(size_t(5120) * h * 2, v210.size());
    const fs::path v210File = fs::current_path() / "v210.raw", planarFile = fs::current_path() / "planar10.raw";
    WriteFile(v210File, v210);
    RunCommand("ffmpeg -loglevel error -y -f v210 -s 1920x1080 -i " + v210File.string() + " -frames:v 2" +
               " -pix_fmt yuv422p10le -f rawvideo " + planarFile.string());
    const auto planar10 = ReadFile(planarFile);
    ASSERT_EQ(2 * (ySize + 2 * cSize), planar10.size());
    const Encoded reference = EncodePlanar(folder, 1104, PlanarControl(true), planar10, ySize, cSize);
    BasicControl v210Control = PlanarControl(true);
    v210Control.inputContainer = INPUT_V210;
    v210Control.lumaStep = v210Control.chromaStep = 0;
    EXPECT_EQ(DecodedChecksums(reference.stream, "reference"),
              DecodedChecksums(EncodePacked(folder, 1104, v210Control, v210, size_t(5120) * h).stream, "v210"));
}

TEST(XavcTool, EncodesThroughTheLibraryByName)
{
    const auto frames = MakeFrames("1920x1080", "24000/1001", 3, "yuv420p");
    const fs::path in = fs::current_path() / "in.yuv", out = fs::current_path() / "tool.h264";
    WriteFile(in, frames);
    for (const char* mode : {"", "--submit-only "}) {
        fs::remove(out);
        const std::string log = RunCommand(std::string(XAVC_BUILD_BIN_DIR) + "/xavc-encode " + mode + "4002 " +
                                           in.string() + " " + out.string() + " && echo done");
        EXPECT_TRUE(Contains(log, "done")) << log;
        const std::string streams = Probe(out, "-count_frames -show_streams");
        EXPECT_TRUE(Contains(streams, "profile=High\n")) << streams;
        EXPECT_TRUE(Contains(streams, "width=1920\n")) << streams;
        EXPECT_TRUE(Contains(streams, "nb_read_frames=3\n")) << streams;
    }
}

namespace {

struct ToolRun {
    int exitCode = -1; // -1: did not start or did not end in time
    std::string output;
};

// xavc-encode as a child, with what it printed on both channels.
ToolRun RunTool(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    kuvotest::ChildProgram p(new kuvotest::TestChildProcess);
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(QString(XAVC_BUILD_BIN_DIR) + "/xavc-encode", args);
    ToolRun run;
    if (!p->waitForStarted(10000) || !p->waitForFinished(120000))
        return run;
    run.output = p->readAll().toStdString();
    run.exitCode = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -2;
    return run;
}

// A folder of its own with the XAVC library and `core` as its libtvcore.so.
fs::path ToolFolder(const std::string& name, const fs::path& core)
{
    const fs::path folder = fs::current_path() / name;
    fs::create_directories(folder);
    fs::copy_file(fs::path(XAVC_BUILD_LIB_DIR) / "libKuvoXAVCEncoder.so", folder / "libKuvoXAVCEncoder.so",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(core, folder / "libtvcore.so", fs::copy_options::overwrite_existing);
    return folder;
}

// Three grey pictures of format 1104: 1920x1080, 16-bit 4:2:2 planes.
fs::path GreyPictures1104(const std::string& name)
{
    const fs::path in = fs::current_path() / name;
    WriteFile(in, std::vector<uint8_t>(size_t(3) * 1920 * 1080 * 2 * 2, 0x02));
    return in;
}

QStringList ToolArgs(const char* mode, const fs::path& folder, const fs::path& in, const fs::path& out,
                     const char* format = "1104")
{
    QStringList args;
    if (*mode)
        args << mode;
    args << "--library" << QString::fromStdString((folder / "libKuvoXAVCEncoder.so").string()) << format
         << QString::fromStdString(in.string()) << QString::fromStdString(out.string());
    return args;
}

} // namespace

TEST(XavcTool, TheAvcEncoderCodesIntraPicturesAndFailsLongGopAtInitialise)
{
    // The AVC encoder library as built: intra-only formats come out coded;
    // a long-GOP format (1920x1080, same input layout) cannot start yet.
    const fs::path folder = ToolFolder("tool-tvcore", fs::path(XAVC_BUILD_LIB_DIR) / "libtvcore.so");
    const fs::path in = GreyPictures1104("tool-tvcore.yuv"), out = fs::current_path() / "tool-tvcore.h264";
    for (const char* mode : {"", "--submit-only"}) {
        SCOPED_TRACE(mode);
        fs::remove(out);
        ToolRun run = RunTool(ToolArgs(mode, folder, in, out));
        EXPECT_EQ(0, run.exitCode) << run.output;
        const std::string streams = Probe(out, "-count_frames -show_streams");
        EXPECT_TRUE(Contains(streams, "profile=High 4:2:2 Intra\n")) << streams;
        EXPECT_TRUE(Contains(streams, "width=1920\n")) << streams;
        EXPECT_TRUE(Contains(streams, "nb_read_frames=3\n")) << streams;

        fs::remove(out);
        run = RunTool(ToolArgs(mode, folder, in, out, "3302"));
        EXPECT_EQ(1, run.exitCode) << run.output;
        EXPECT_TRUE(Contains(run.output, "xavc-encode: Initialise: ERROR_FAILED_TO_CREATE_ENCODER")) << run.output;
        EXPECT_TRUE(!fs::exists(out) || fs::file_size(out) == 0);
    }
}

TEST(XavcTool, PicturesThatNeverComeBackFailTheRun)
{
    const fs::path folder = ToolFolder("tool-fake", XAVC_FAKE_TVENC);
    const fs::path in = GreyPictures1104("tool-fake.yuv"), out = fs::current_path() / "tool-fake.h264";
    QProcessEnvironment dropping = QProcessEnvironment::systemEnvironment();
    dropping.insert("FAKE_TVENC_DROP_UNITS", "1");
    for (const char* mode : {"", "--submit-only"}) {
        SCOPED_TRACE(mode);
        // Every picture comes back: the run succeeds with all three.
        fs::remove(out);
        ToolRun run = RunTool(ToolArgs(mode, folder, in, out));
        EXPECT_EQ(0, run.exitCode) << run.output;
        const auto bytes = ReadFile(out);
        EXPECT_EQ("picture 0 field 0picture 1 field 0picture 2 field 0", std::string(bytes.begin(), bytes.end()));
        // None comes back and no call failed: the count tells.
        fs::remove(out);
        run = RunTool(ToolArgs(mode, folder, in, out), dropping);
        EXPECT_EQ(1, run.exitCode) << run.output;
        EXPECT_TRUE(Contains(run.output, "xavc-encode: 3 pictures fed, 0 written")) << run.output;
        EXPECT_EQ(0u, fs::file_size(out));
    }
}

TEST(XavcEncoder, FieldPairsStepTheClockByHalfFramesAndComeBackAsTwoUnits)
{
    LibraryFolder folder(false, false);
    fs::copy_file(XAVC_FAKE_TVENC, folder.folder / "libtvcore.so");
    ASSERT_TRUE(folder.Load());
    EncoderHandle enc(folder);
    unsigned bufferSize = 0, fixed = 0;
    ASSERT_EQ(OK, enc->Initialise(3400, PlanarControl(true), bufferSize, fixed));
    EXPECT_EQ(2000u, bufferSize); // two fields of the largest unit the library reports
    const size_t ySize = 1920 * 1080 * 2, cSize = 960 * 1080 * 2;
    Block y = Aligned(nullptr, ySize), cb = Aligned(nullptr, cSize), cr = Aligned(nullptr, cSize);
    std::memset(y.get(), 0, ySize);
    std::memset(cb.get(), 0, cSize);
    std::memset(cr.get(), 0, cSize);
    std::vector<uint8_t> output(bufferSize);
    for (int picture = 0; picture < 2; ++picture) {
        unsigned size = bufferSize;
        ASSERT_EQ(OK, enc->EncodePicture(y.get(), unsigned(ySize), cb.get(), unsigned(cSize), cr.get(), unsigned(cSize),
                                         false, output.data(), size, nullptr));
        const std::string n = std::to_string(picture);
        EXPECT_EQ("picture " + n + " field 0picture " + n + " field 1",
                  std::string(output.begin(), output.begin() + size));
    }
    // The fake is loaded once, by the library and by this test alike.
    platform::SharedLibrary fake;
    ASSERT_TRUE(fake.load((folder.folder / "libtvcore.so").string()));
    auto timings = fake.function<const tagTVENC_PIC_TIMING* (*)(size_t*)>("fakeTvencTimings");
    auto payloadOf = fake.function<size_t (*)(size_t, const char**)>("fakeTvencPayload");
    ASSERT_TRUE(timings && payloadOf);
    size_t count = 0;
    const tagTVENC_PIC_TIMING* t = timings(&count);
    ASSERT_EQ(2u, count);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(i * 9600, t[i].ticks0);
        EXPECT_EQ(i * 9600 + 4800, t[i].ticks1);
        EXPECT_EQ(240000u, t[i].timeScale0);
        EXPECT_EQ(240000u, t[i].timeScale1);
        EXPECT_EQ(i, t[i].pictureNumber[0]);
        EXPECT_EQ(i, t[i].pictureNumber[1]);
        EXPECT_EQ(1u, t[i].structure);
        const char* bytes = nullptr;
        const size_t length = payloadOf(i, &bytes);
        const std::string payload(bytes, length);
        std::string expected(reinterpret_cast<const char*>(kSmartRenderingUuid), 16);
        expected += std::string("SRID") + char(48) + char(17); // 49999872 bit/s, profile_idc 122
        EXPECT_EQ(expected, payload);
    }
}
