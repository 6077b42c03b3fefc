// XAVC Intra muxing of AVC-Intra access units made by ffmpeg, read back by
// ffprobe, ffmpeg and the kit's reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "CLumriFrameIndex.h"
#include "CLumriFrameMap.h"
#include "CMediaFile.h"
#include "ZarkitHeaderMetadata.h"
#include "ZarkitReader.h"
#include "mxfwriter/ColorPrimariesWriter.h"
#include "mxfwriter/XavcCBGMuxer.h"
#include "mxfwriter/XavcVBRMuxer.h"
#include "params/ParamBuilder.h"

namespace {

std::string Shell(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    return pclose(p) == 0 ? out : std::string();
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Access units of an Annex B stream (a unit starts at a delimiter, parameter
// set or SEI after a slice, or at a slice with first_mb 0 after a slice).
std::vector<std::string> AccessUnits(const std::string& bytes)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 < bytes.size(); ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) {
            starts.push_back(i > 0 && bytes[i - 1] == 0 ? i - 1 : i);
            i += 2;
        }
    std::vector<std::string> units;
    size_t unitStart = 0;
    bool haveSlice = false;
    for (size_t start : starts) {
        size_t h = start;
        while (bytes[h] == 0)
            ++h;
        ++h;
        const int type = bytes[h] & 0x1F;
        const bool slice = type >= 1 && type <= 5;
        if (haveSlice && ((type >= 6 && type <= 9) || (slice && (uint8_t(bytes[h + 1]) & 0x80)))) {
            units.push_back(bytes.substr(unitStart, start - unitStart));
            unitStart = start;
            haveSlice = false;
        }
        haveSlice = haveSlice || slice;
    }
    units.push_back(bytes.substr(unitStart));
    return units;
}

// One ffprobe run per file (the file is not written again once probed).
std::string Probe(const std::string& path, const std::string& key)
{
    static std::map<std::string, std::string> outputs;
    auto at0 = outputs.find(path);
    if (at0 == outputs.end())
        at0 = outputs.emplace(path, Shell("ffprobe -v error -show_format -show_streams -of flat '" + path + "'")).first;
    const std::string& out = at0->second;
    const std::string needle = key + "=";
    const size_t at = out.find(needle);
    if (at == std::string::npos)
        return "<none>";
    std::string value = out.substr(at + needle.size(), out.find('\n', at) - at - needle.size());
    if (value.size() >= 2 && value.front() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

// The access units, made once per build tree (serialised between the test
// processes ctest runs at once).
std::string Fixture()
{
    const std::string path = KUVO_MXFWRITER_FIXTURE_DIR "/ai.h264";
    if (access(path.c_str(), R_OK) == 0)
        return path;
    Shell("mkdir -p '" KUVO_MXFWRITER_FIXTURE_DIR "'");
    const int lock = ::open(KUVO_MXFWRITER_FIXTURE_DIR "/.lock", O_CREAT | O_RDWR, 0644);
    if (lock >= 0)
        flock(lock, LOCK_EX);
    if (access(path.c_str(), R_OK) != 0 &&
        !Shell("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -t 1 -c:v libx264 "
               "-pix_fmt yuv422p10le -x264-params avcintra-class=100 -f h264 '" + path + ".part' && echo ok").empty())
        std::rename((path + ".part").c_str(), path.c_str());
    if (lock >= 0)
        ::close(lock);
    return path;
}

// The NRT documents the kit's reader finds in a file.
std::string NrtText(const std::string& path)
{
    struct Nrt : zarkit::ZarkitMetadataHandler
    {
        std::string text;
        void nrtMetadata(const uint8_t* data, size_t length) override { text.append(reinterpret_cast<const char*>(data), length); }
    };
    auto nrt = std::make_shared<Nrt>();
    auto in = std::make_shared<std::ifstream>(path, std::ios::binary);
    auto reader = zarkit::createZarkitReader(in, zarkit::ZarkitValidationLenient);
    reader->setMetadataHandler(nrt);
    reader->read();
    return nrt->text;
}

class XavcMuxerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        char folder[] = "/tmp/kuxavcXXXXXX";
        ASSERT_TRUE(mkdtemp(folder));
        s_dir = folder;
        s_stream = ReadFile(Fixture());
        s_units = AccessUnits(s_stream);
    }
    static void TearDownTestSuite() { Shell("rm -rf '" + s_dir + "'"); }

    static VideoStreamFormat Video1080p25()
    {
        VideoStreamFormat v;
        v.imageAttributes = MakeImageAttributes(1920, 1080, 8192);
        v.frameRate = 25;
        return v;
    }
    static KuAudioStreamDesc Pcm24()
    {
        KuAudioStreamDesc a;
        a.formatId = kAudioFormatLinearPcm;
        a.sampleRate = 48000;
        a.channelCount = 2;
        a.bitsPerSample = 24;
        a.bytesPerFrame = 6;
        a.framesPerPacket = 1;
        a.bytesPerPacket = 6;
        return a;
    }

    // Feeds `frames` edit units (two mono 24-bit channels each) and closes.
    static HRESULT Mux(XavcCBGMuxer& muxer, const std::string& path, size_t frames, int* reported, bool abort = false)
    {
        const VideoStreamFormat v = Video1080p25();
        const KuAudioStreamDesc a = Pcm24();
        if (muxer.open(&v, 1, &a, 2, path) != KU_S_OK)
            return KU_E_FAIL;
        muxer.setProgressCallback([reported](bool ok) { *reported += ok ? 1 : -1000; });
        static std::vector<uint8_t> sound(1920 * 3, 0x21);
        for (size_t f = 0; f < frames; ++f) {
            muxer.addAudio(0, sound.data(), int32_t(sound.size()));
            muxer.addAudio(1, sound.data(), int32_t(sound.size()));
            MuxerFrame frame;
            frame.data = s_units[f % s_units.size()].data();
            frame.size = int32_t(s_units[f % s_units.size()].size());
            muxer.addVideo(false, frame);
        }
        for (int wait = 0; wait < 1000 && *reported < int(frames) && *reported >= 0; ++wait)
            usleep(10000); // the render files wait for the progress count the same way
        return muxer.close(abort);
    }

    static std::string s_dir, s_stream;
    static std::vector<std::string> s_units;
};

std::string XavcMuxerTest::s_dir, XavcMuxerTest::s_stream;
std::vector<std::string> XavcMuxerTest::s_units;

} // namespace

TEST_F(XavcMuxerTest, WholeFileReadsBackAsXavcIntra)
{
    ASSERT_EQ(s_units.size(), 25u);
    const std::string path = s_dir + "/whole.mxf";
    XavcCBGMuxer muxer(25, true);
    int reported = 0;
    ASSERT_EQ(Mux(muxer, path, 25, &reported), KU_S_OK);
    EXPECT_EQ(reported, 25);
    EXPECT_EQ(Probe(path, "streams.stream.0.codec_name"), "h264");
    EXPECT_EQ(Probe(path, "streams.stream.0.profile"), "High 4:2:2 Intra");
    EXPECT_EQ(Probe(path, "streams.stream.0.level"), "41");
    EXPECT_EQ(Probe(path, "streams.stream.0.r_frame_rate"), "25/1");
    // Picture, two sound tracks and the ANC data track.
    EXPECT_EQ(Probe(path, "format.nb_streams"), "4");
    EXPECT_EQ(Probe(path, "streams.stream.3.codec_type"), "data");
    EXPECT_EQ(Probe(path, "streams.stream.1.bits_per_sample"), "24");
    EXPECT_EQ(Probe(path, "streams.stream.2.channels"), "1");
    EXPECT_EQ(Probe(path, "format.duration"), "1.000000");
    Shell("ffmpeg -v error -y -i '" + path + "' -map 0:v -c:v copy -f h264 '" + s_dir + "/whole.h264'");
    EXPECT_TRUE(ReadFile(s_dir + "/whole.h264") == s_stream);

    const std::string nrt = NrtText(path);
    EXPECT_NE(nrt.find("xmlns=\"urn:schemas-tessaraMedia:nonRealTimeMeta\""), std::string::npos) << nrt;
    EXPECT_NE(nrt.find("<Duration value=\"25\"/>"), std::string::npos) << nrt;
    EXPECT_NE(nrt.find("videoCodec=\"AVC_1920_1080_H422IP@L41\""), std::string::npos) << nrt;
    EXPECT_NE(nrt.find("numOfChannel=\"2\""), std::string::npos) << nrt;
    // Whole, once, behind the header metadata sets: no partition of its own.
    EXPECT_EQ(nrt.size() - nrt.rfind("</NonRealTimeMeta>"), std::string("</NonRealTimeMeta>\n").size());
    EXPECT_EQ(nrt.find("<?xml"), 0u);
    EXPECT_EQ(nrt.find("<?xml", 1), std::string::npos);
    {
        auto in = std::make_shared<std::ifstream>(path, std::ios::binary);
        auto reader = zarkit::createZarkitReader(in, zarkit::ZarkitValidationStrict);
        reader->read();
        const auto& parts = reader->partitions();
        ASSERT_FALSE(parts.empty());
        const std::string bytes = ReadFile(path);
        const size_t at = bytes.find("<?xml");
        EXPECT_GT(at, parts[0].offset);
        EXPECT_LT(at, parts[0].essenceStart);
        for (const auto& part : parts)
            EXPECT_FALSE(part.pack.isGenericStream());
    }

    const RenderMetadata& m = muxer.renderSource()->getMetadata();
    EXPECT_EQ(m.bitRate, 111820800u);
    EXPECT_EQ(m.duration, 25);
}

TEST_F(XavcMuxerTest, EarlyCloseLeavesTheFileOpenEnded)
{
    const std::string path = s_dir + "/short.mxf";
    XavcCBGMuxer muxer(25, true);
    int reported = 0;
    ASSERT_EQ(Mux(muxer, path, 10, &reported), KU_S_OK);
    EXPECT_EQ(muxer.renderSource()->getMetadata().duration, -1);
    // The document made at open keeps the planned duration.
    EXPECT_NE(NrtText(path).find("<Duration value=\"25\"/>"), std::string::npos);
    auto in = std::make_shared<std::ifstream>(path, std::ios::binary);
    auto reader = zarkit::createZarkitReader(in, zarkit::ZarkitValidationLenient);
    reader->read();
    ASSERT_FALSE(reader->partitions().empty());
    EXPECT_FALSE(reader->partitions()[0].pack.isComplete());
    EXPECT_EQ(Shell("ffprobe -v error -count_packets -select_streams v -show_entries stream=nb_read_packets -of csv=p=0 '" +
                  path + "'"),
              "10\n");
}

// A disk that fills up after the header: the writer's stream refuses bytes.
class FullDiskMuxer : public XavcCBGMuxer
{
public:
    using XavcCBGMuxer::XavcCBGMuxer;

protected:
    struct LimitedBuf : std::streambuf
    {
        size_t left = 200000;
        size_t written = 0;
        int_type overflow(int_type c) override
        {
            if (left == 0)
                return traits_type::eof();
            --left, ++written;
            return c;
        }
        std::streamsize xsputn(const char*, std::streamsize n) override
        {
            if (size_t(n) > left)
                return 0;
            left -= size_t(n);
            written += size_t(n);
            return n;
        }
        // The writer asks where it is; the disk moves nowhere else.
        pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override
        {
            return off == 0 && dir == std::ios_base::cur ? pos_type(off_type(written)) : pos_type(off_type(-1));
        }
    };
    std::shared_ptr<zarkit::ZarkitWriter> createWriter(std::shared_ptr<std::ostream>) override
    {
        m_limited = std::make_shared<std::ostream>(&m_buf);
        return zarkit::createZarkitWriter(m_limited);
    }
    LimitedBuf m_buf;
    std::shared_ptr<std::ostream> m_limited;
};

TEST_F(XavcMuxerTest, FailedWriteIsReportedAndNeverSuccess)
{
    FullDiskMuxer muxer(25, true);
    int reported = 0;
    const HRESULT r = Mux(muxer, s_dir + "/full.mxf", 25, &reported);
    EXPECT_EQ(r, KU_E_MUXER);
    EXPECT_LT(reported, 0); // the callback heard the failure
    MuxerFrame frame{s_units[0].data(), int32_t(s_units[0].size()), nullptr, 0};
    EXPECT_EQ(muxer.addVideo(false, frame), KU_E_MUXER);
    EXPECT_EQ(muxer.close(false), KU_E_MUXER);
    EXPECT_EQ(muxer.renderSource()->getMetadata().duration, -1);
}

// Other sizes and rates: 720p50 and interlaced 1080 at 29.97 (units made by
// ffmpeg, independent of any encoder of ours).
TEST_F(XavcMuxerTest, ProgressiveAndInterlacedFormatsReadBack)
{
    struct Case
    {
        const char* name;
        const char* source;
        const char* x264;
        int32_t width, height;
        double rate;
        int32_t interlace;
        const char* rateText;
        const char* fieldOrder;
    };
    const Case cases[] = {
        {"p720", "testsrc2=size=1280x720:rate=50", "avcintra-class=100", 1280, 720, 50, 0, "50/1", "progressive"},
        {"i1080", "testsrc2=size=1920x1080:rate=30000/1001", "avcintra-class=100:tff=1", 1920, 1080, 30000.0 / 1001, 1,
         "30000/1001", "tt"},
    };
    for (const Case& c : cases) {
        const std::string h264 = s_dir + "/" + c.name + ".h264";
        Shell(std::string("ffmpeg -v error -y -f lavfi -i ") + c.source + " -frames:v 6 -c:v libx264 -pix_fmt yuv422p10le "
              "-x264-params " + c.x264 + " -f h264 '" + h264 + "'");
        const std::string stream = ReadFile(h264);
        const std::vector<std::string> units = AccessUnits(stream);
        ASSERT_EQ(units.size(), 6u) << c.name;
        const std::string path = s_dir + "/" + c.name + ".mxf";
        XavcCBGMuxer muxer(6, true);
        VideoStreamFormat v;
        v.imageAttributes = MakeImageAttributes(c.width, c.height, 8192);
        v.frameRate = c.rate;
        v.interlaceType = c.interlace;
        ASSERT_EQ(muxer.open(&v, 1, nullptr, 0, path), KU_S_OK) << c.name;
        int reported = 0;
        muxer.setProgressCallback([&reported](bool ok) { reported += ok ? 1 : -1000; });
        for (const std::string& unit : units)
            muxer.addVideo(false, MuxerFrame{unit.data(), int32_t(unit.size()), nullptr, 0});
        for (int wait = 0; wait < 1000 && reported < 6 && reported >= 0; ++wait)
            usleep(10000);
        ASSERT_EQ(muxer.close(false), KU_S_OK) << c.name;
        EXPECT_EQ(Probe(path, "streams.stream.0.codec_name"), "h264") << c.name;
        EXPECT_EQ(Probe(path, "streams.stream.0.width"), std::to_string(c.width)) << c.name;
        EXPECT_EQ(Probe(path, "streams.stream.0.height"), std::to_string(c.height)) << c.name;
        EXPECT_EQ(Probe(path, "streams.stream.0.r_frame_rate"), c.rateText) << c.name;
        EXPECT_EQ(Probe(path, "streams.stream.0.field_order"), c.fieldOrder) << c.name;
        Shell("ffmpeg -v error -y -i '" + path + "' -map 0:v -c:v copy -f h264 '" + h264 + ".copy'");
        EXPECT_TRUE(ReadFile(h264 + ".copy") == stream) << c.name;
    }
}

// 2K intra frames of varying size from libx264: the index in the area right
// behind the header metadata, BT.2020 primaries asked for by the settings.
TEST_F(XavcMuxerTest, VbrFileCarriesItsIndexAtTheFront)
{
    const std::string h264 = s_dir + "/k2.h264";
    Shell("ffmpeg -v error -y -f lavfi -i testsrc2=size=2048x1080:rate=25 -frames:v 8 -c:v libx264 -profile:v high422 "
          "-pix_fmt yuv422p10le -x264-params keyint=1 -f h264 '" + h264 + "'");
    const std::string stream = ReadFile(h264);
    const std::vector<std::string> units = AccessUnits(stream);
    ASSERT_EQ(units.size(), 8u);
    ASSERT_NE(units[0].size(), units[7].size()) << "frames of one size would not show the index";

    const std::string path = s_dir + "/k2.mxf";
    XavcVBRMuxer muxer(8);
    auto parameters = CreateParameterList();
    param_builder::string_param(parameters, u"OutputColorSpace").set_text(u"rec2020");
    muxer.setParameters(parameters);
    VideoStreamFormat v;
    v.imageAttributes = MakeImageAttributes(2048, 1080, 8192);
    v.frameRate = 25;
    ASSERT_EQ(muxer.open(&v, 1, nullptr, 0, path), KU_S_OK);
    int reported = 0;
    muxer.setProgressCallback([&reported](bool ok) { reported += ok ? 1 : -1000; });
    for (const std::string& unit : units)
        muxer.addVideo(false, MuxerFrame{unit.data(), int32_t(unit.size()), nullptr, 0});
    for (int wait = 0; wait < 1000 && reported < 8 && reported >= 0; ++wait)
        usleep(10000);
    auto driver = muxer.driver();
    ASSERT_EQ(muxer.close(false), KU_S_OK);
    EXPECT_EQ(muxer.renderSource()->getMetadata().profileAndLevel, 0x7A2A);

    EXPECT_NE(NrtText(path).find("videoCodec=\"AVC_2048_1080_H422IP@L42\""), std::string::npos);
    EXPECT_EQ(Probe(path, "streams.stream.0.width"), "2048");
    EXPECT_EQ(Probe(path, "streams.stream.0.color_primaries"), "bt2020");
    Shell("ffmpeg -v error -y -i '" + path + "' -map 0:v -c:v copy -f h264 '" + h264 + ".copy'");
    EXPECT_TRUE(ReadFile(h264 + ".copy") == stream);

    struct Index : zarkit::MXFIndexHandler
    {
        std::vector<zarkit::IndexTableSegment> segments;
        void indexTableSegment(const zarkit::IndexTableSegment& s) override { segments.push_back(s); }
    };
    auto index = std::make_shared<Index>();
    auto in = std::make_shared<std::ifstream>(path, std::ios::binary);
    auto reader = zarkit::createZarkitReader(in, zarkit::ZarkitValidationStrict);
    reader->setIndexHandler(index);
    reader->read();
    const auto& parts = reader->partitions();
    ASSERT_EQ(parts.size(), 3u); // header with the essence, the NRT document, footer
    for (const auto& part : parts)
        EXPECT_EQ(part.pack.footerPartition, parts[2].pack.thisPartition);
    EXPECT_TRUE(parts[1].pack.isGenericStream());
    EXPECT_EQ(parts[0].pack.indexByteCount, 524288u);
    EXPECT_EQ(parts[0].pack.indexSID, 2u);
    EXPECT_EQ(parts[0].pack.bodySID, 1u);
    EXPECT_EQ(parts[2].pack.indexByteCount, 0u);
    EXPECT_EQ(parts[2].pack.indexSID, 0u);
    ASSERT_EQ(index->segments.size(), 1u);
    // Directly behind the header metadata, ahead of the essence.
    EXPECT_EQ(index->segments[0].fileOffset, parts[0].essenceStart - parts[0].pack.indexByteCount);
    ASSERT_EQ(index->segments[0].indexEntries.size(), 8u);
    const std::string packets =
        Shell("ffprobe -v error -select_streams v -show_entries packet=pos,size -of csv=p=0 '" + path + "'");
    std::istringstream lines(packets);
    // Each edit unit starts with its system item; the picture follows it.
    ASSERT_GE(index->segments[0].deltaEntries.size(), 2u);
    EXPECT_EQ(index->segments[0].deltaEntries[0].elementDelta, 0u);
    const uint32_t pictureDelta = index->segments[0].deltaEntries[1].elementDelta;
    EXPECT_EQ(pictureDelta, 16u + 4u + 57u);
    for (size_t i = 0; i < 8; ++i) {
        uint64_t pos = 0, size = 0;
        char comma = 0;
        lines >> size >> comma >> pos; // ffprobe's own field order
        EXPECT_EQ(pos, parts[0].essenceStart + index->segments[0].indexEntries[i].streamOffset + pictureDelta) << i;
        EXPECT_EQ(size, units[i].size()) << i;
    }

    // The library's own reader finds the same pictures behind the index area.
    CMediaFile* file = nullptr;
    ASSERT_EQ(CMediaFile::OpenFile(std::u16string(path.begin(), path.end()), file), CMediaFile::kOk);
    CXMFMetaChannel* channel = nullptr;
    ASSERT_EQ(file->GetChannel(&channel, 0), CMediaFile::kOk);
    CLumriFrameMap* map = channel->GetFrameMap();
    ASSERT_TRUE(map != nullptr);
    ASSERT_EQ(map->GetFrameCount(), 8u);
    const std::string bytes = ReadFile(path);
    for (uint32_t i = 0; i < 8; ++i) {
        CLumriFrameIndex frame;
        uint64_t start = 0;
        uint32_t size = 0;
        ASSERT_TRUE(map->GetStreamIndex(i, frame)) << i;
        ASSERT_TRUE(file->GetCodedFrameExtent(channel, frame, start, size)) << i;
        EXPECT_EQ(bytes.substr(start, size), units[i]) << i;
    }
    CMediaFile::CloseFile(file);
}

// A wide file closed before its declared duration, or with no edit unit at
// all: still its index table in the reserved area (the header declares it,
// the footer does not), listing what was written; ffprobe finds those
// pictures and no more.
TEST_F(XavcMuxerTest, VbrFileClosedShortKeepsItsIndexAtTheFront)
{
    const std::string h264 = s_dir + "/short2k.h264";
    Shell("ffmpeg -v error -y -f lavfi -i testsrc2=size=2048x1080:rate=25 -frames:v 3 -c:v libx264 -profile:v high422 "
          "-pix_fmt yuv422p10le -x264-params keyint=1 -f h264 '" + h264 + "'");
    const std::vector<std::string> units = AccessUnits(ReadFile(h264));
    ASSERT_EQ(units.size(), 3u);
    for (size_t frames : {size_t(3), size_t(0)}) {
        const std::string path = s_dir + "/short2k-" + std::to_string(frames) + ".mxf";
        XavcVBRMuxer muxer(8);
        VideoStreamFormat v;
        v.imageAttributes = MakeImageAttributes(2048, 1080, 8192);
        v.frameRate = 25;
        ASSERT_EQ(muxer.open(&v, 1, nullptr, 0, path), KU_S_OK);
        int reported = 0;
        muxer.setProgressCallback([&reported](bool ok) { reported += ok ? 1 : -1000; });
        for (size_t f = 0; f < frames; ++f)
            muxer.addVideo(false, MuxerFrame{units[f].data(), int32_t(units[f].size()), nullptr, 0});
        for (int wait = 0; wait < 1000 && reported < int(frames) && reported >= 0; ++wait)
            usleep(10000);
        ASSERT_EQ(muxer.close(false), KU_S_OK) << frames;
        EXPECT_EQ(muxer.renderSource()->getMetadata().duration, -1) << frames;

        struct Index : zarkit::MXFIndexHandler
        {
            std::vector<zarkit::IndexTableSegment> segments;
            void indexTableSegment(const zarkit::IndexTableSegment& s) override { segments.push_back(s); }
        };
        auto index = std::make_shared<Index>();
        auto in = std::make_shared<std::ifstream>(path, std::ios::binary);
        auto reader = zarkit::createZarkitReader(in, zarkit::ZarkitValidationLenient);
        reader->setIndexHandler(index);
        reader->read();
        const auto& parts = reader->partitions();
        ASSERT_EQ(parts.size(), 3u) << frames;
        EXPECT_FALSE(parts[0].pack.isComplete()) << frames;
        EXPECT_EQ(parts[0].pack.indexByteCount, 524288u) << frames;
        EXPECT_EQ(parts[2].pack.indexByteCount, 0u) << frames;
        EXPECT_EQ(parts[2].pack.indexSID, 0u) << frames;
        ASSERT_EQ(index->segments.size(), 1u) << frames;
        EXPECT_EQ(index->segments[0].fileOffset, parts[0].essenceStart - 524288) << frames;
        EXPECT_EQ(index->segments[0].indexEntries.size(), frames) << frames;
        if (frames == 0)
            continue; // ffprobe refuses a file without essence ("no essence")
        EXPECT_EQ(Shell("ffprobe -v error -count_packets -select_streams v -show_entries stream=nb_read_packets -of "
                        "csv=p=0 '" + path + "'"),
                  std::to_string(frames) + "\n")
            << frames;
    }
}

// The colour primaries of the first picture descriptor in the file's header
// metadata, as the kit's reader finds them; empty when it has none.
std::string ColourPrimaries(const std::string& path)
{
    struct Header : zarkit::ZarkitMetadataHandler
    {
        std::string primaries = "<no header metadata>";
        void headerMetadata(const std::vector<std::shared_ptr<zarkit::MetadataRoot>>& roots) override
        {
            if (primaries != "<no header metadata>")
                return; // the header partition's copy
            primaries = "<no picture descriptor>";
            auto preface = std::dynamic_pointer_cast<zarkit::Preface>(roots.at(0));
            auto storage = preface->getContentStorage();
            for (size_t i = 0; storage && i < storage->countPackages(); ++i) {
                auto package = std::dynamic_pointer_cast<zarkit::SourcePackage>(storage->getPackageAt(i));
                if (!package)
                    continue;
                auto multiple = std::dynamic_pointer_cast<zarkit::MultipleDescriptor>(package->getDescriptor());
                auto picture = std::dynamic_pointer_cast<zarkit::PictureDescriptor>(
                    multiple ? multiple->getFileDescriptorAt(0) : package->getDescriptor());
                if (picture)
                    primaries = picture->hasColorPrimaries() ? picture->getColorPrimaries().toString() : "";
            }
        }
    };
    auto header = std::make_shared<Header>();
    auto in = std::make_shared<std::ifstream>(path, std::ios::binary);
    auto reader = zarkit::createZarkitReader(in, zarkit::ZarkitValidationStrict);
    reader->setMetadataHandler(header);
    reader->read();
    return header->primaries;
}

// Only the exact text "rec2020" of "OutputColorSpace" puts the BT.2020
// primaries into the picture descriptor; the file reads back either way.
TEST_F(XavcMuxerTest, VbrColourPrimariesFollowTheOutputColourSpaceText)
{
    const std::string h264 = s_dir + "/cp.h264";
    Shell("ffmpeg -v error -y -f lavfi -i testsrc2=size=2048x1080:rate=25 -frames:v 2 -c:v libx264 -profile:v high422 "
          "-pix_fmt yuv422p10le -x264-params keyint=1 -f h264 '" + h264 + "'");
    const std::string stream = ReadFile(h264);
    const std::vector<std::string> units = AccessUnits(stream);
    ASSERT_EQ(units.size(), 2u);
    const std::string bt2020 = Bt2020ColourPrimaries().toString();
    struct Case
    {
        const char* name;
        std::function<void(std::shared_ptr<IParameterList>)> set;
        bool hasList;
        bool primaries;
    };
    const Case cases[] = {
        {"rec2020", [](auto l) { param_builder::string_param(l, u"OutputColorSpace").set_text(u"rec2020"); }, true, true},
        {"Rec2020", [](auto l) { param_builder::string_param(l, u"OutputColorSpace").set_text(u"Rec2020"); }, true, false},
        // Straight into the list: the builder's set_text trims blanks.
        {"trailing blank", [](auto l) {
             param_builder::string_param(l, u"OutputColorSpace");
             l->SetStringValue(l->FindParameter(u"OutputColorSpace"), u"rec2020 ");
         }, true, false},
        {"number", [](auto l) { param_builder::int_param(l, u"OutputColorSpace").set_value(0x100000); }, true, false},
        {"other parameter", [](auto l) { param_builder::string_param(l, u"ColorSpace").set_text(u"rec2020"); }, true, false},
        {"no list", [](auto) {}, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = s_dir + "/cp" + std::to_string(n++) + ".mxf";
        XavcVBRMuxer muxer(2);
        if (c.hasList) {
            auto parameters = CreateParameterList();
            c.set(parameters);
            muxer.setParameters(parameters);
        }
        VideoStreamFormat v;
        v.imageAttributes = MakeImageAttributes(2048, 1080, 8192);
        v.frameRate = 25;
        ASSERT_EQ(muxer.open(&v, 1, nullptr, 0, path), KU_S_OK) << c.name;
        int reported = 0;
        muxer.setProgressCallback([&reported](bool ok) { reported += ok ? 1 : -1000; });
        for (const std::string& unit : units)
            muxer.addVideo(false, MuxerFrame{unit.data(), int32_t(unit.size()), nullptr, 0});
        for (int wait = 0; wait < 1000 && reported < 2 && reported >= 0; ++wait)
            usleep(10000);
        ASSERT_EQ(muxer.close(false), KU_S_OK) << c.name;
        EXPECT_EQ(ColourPrimaries(path), c.primaries ? bt2020 : "") << c.name;
        EXPECT_EQ(Probe(path, "streams.stream.0.color_primaries"), c.primaries ? "bt2020" : "unknown") << c.name;
        Shell("ffmpeg -v error -y -i '" + path + "' -map 0:v -c:v copy -f h264 '" + h264 + ".copy'");
        EXPECT_TRUE(ReadFile(h264 + ".copy") == stream) << c.name;
    }
}

TEST(XavcIntraFormats, SizesRatesProfilesAndLevels)
{
    struct Case
    {
        uint32_t width, height;
        double rate;
        int32_t interlace;
        bool ok;
        uint32_t bitRate;
        uint16_t profileAndLevel;
        uint32_t verticalSubsampling;
    };
    const Case cases[] = {
        {1920, 1080, 30000.0 / 1001, 1, true, 111083520, 0x7A29, 1},
        {1440, 1080, 25, 0, true, 54272000, 0x6E28, 2},
        {1920, 1080, 60000.0 / 1001, 0, true, 222167040, 0x7A2A, 1},
        {1920, 1080, 50, 0, true, 223641600, 0x7A2A, 1},
        {1280, 720, 50, 0, true, 111616000, 0x7A29, 1},
        {1920, 1080, 48000.0 / 1001, 0, false, 0, 0, 0},
        {1440, 1080, 50, 0, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        XavcCBGRenderSource source(10);
        VideoStreamFormat v;
        v.imageAttributes = MakeImageAttributes(int32_t(c.width), int32_t(c.height), 8192);
        v.frameRate = c.rate;
        v.interlaceType = c.interlace;
        EXPECT_EQ(source.initialise(&v, 1, nullptr, 0, nullptr), c.ok) << c.width << "x" << c.height << "@" << c.rate;
        if (!c.ok)
            continue;
        const RenderMetadata& m = source.getMetadata();
        EXPECT_EQ(m.bitRate, c.bitRate) << c.width << "@" << c.rate;
        EXPECT_EQ(m.profileAndLevel, c.profileAndLevel) << c.width << "@" << c.rate;
        EXPECT_EQ(m.verticalSubsampling, c.verticalSubsampling);
        EXPECT_TRUE(source.isConstantEditUnitSize());
    }
}

TEST(XavcIntraFormats, WideSizesOfTheVbrSource)
{
    struct Case
    {
        uint32_t width, height;
        double rate;
        bool ok;
        uint16_t profileAndLevel;
        uint32_t bitRate;
    };
    const Case cases[] = {
        {4096, 2160, 30000.0 / 1001, true, 0x7A34, 300072960},
        {3840, 2160, 30000.0 / 1001, true, 0x7A33, 300072960},
        {2048, 1080, 60, true, 0x7A32, 222167040},
        {1920, 1080, 25, false, 0, 0},
        {3840, 2160, 48, false, 0, 0},
    };
    for (const Case& c : cases) {
        XavcVBRRenderSource source(10);
        VideoStreamFormat v;
        v.imageAttributes = MakeImageAttributes(int32_t(c.width), int32_t(c.height), 8192);
        v.frameRate = c.rate;
        EXPECT_EQ(source.initialise(&v, 1, nullptr, 0, nullptr), c.ok) << c.width << "@" << c.rate;
        if (!c.ok)
            continue;
        EXPECT_EQ(source.getMetadata().profileAndLevel, c.profileAndLevel) << c.width << "@" << c.rate;
        EXPECT_EQ(source.getMetadata().bitRate, c.bitRate) << c.width << "@" << c.rate;
        EXPECT_FALSE(source.isConstantEditUnitSize());
    }
}
