// Movies built byte by byte, parsed on the calling thread: which tracks
// become channels, the frame map's order from the sync and dependency
// tables, sample maps per chunk, and the reports of broken tracks.
#include <vector>

#include "CLumriAudioFormat.h"
#include "CLumriFrameIndex.h"
#include "CLumriFrameMap.h"
#include "CLumriSampleMap.h"
#include "CLumriVideoFormat.h"
#include "CameraMetadata.h"
#include "ZarkitAcquisitionMetadata.h"
#include "model/quicktime/QtFile.h"
#include "model/quicktime/tests/QtTestFiles.h"

using namespace qttest;

namespace {

std::string Be16(uint16_t v) { return Be32(v).substr(2); }

std::string Table(const char* type, std::initializer_list<uint32_t> words)
{
    std::string body = Be32(0);
    for (uint32_t w : words)
        body += Be32(w);
    return Atom(type, body);
}

std::string VideoEntry(const char* format)
{
    std::string fixed = Be16(0) + Be16(0) + "appl" + Be32(0) + Be32(0) + Be16(1920) + Be16(1080) + Be32(0x480000) +
                        Be32(0x480000) + Be32(0) + Be16(1) + std::string(32, '\0') + Be16(24) + Be16(0xFFFF);
    return Be32(uint32_t(16 + fixed.size())) + format + std::string(6, '\0') + Be16(1) + fixed;
}

std::string SoundEntry(const char* format, uint16_t channels, uint16_t bits, uint32_t rate)
{
    const std::string body = Be16(0) + Be16(0) + "appl" + Be16(channels) + Be16(bits) + Be16(0) + Be16(0) + Be32(rate << 16);
    return Be32(uint32_t(16 + body.size())) + format + std::string(6, '\0') + Be16(1) + body;
}

std::string Track(uint32_t id, const char* handler, uint32_t timescale, const std::string& entry,
                  const std::string& tables, bool header = true)
{
    const std::string tkhd = Atom("tkhd", Be32(0) + Be32(0) + Be32(0) + Be32(id) + std::string(68, '\0'));
    const std::string mdhd = Atom("mdhd", Be32(0) + Be32(0) + Be32(0) + Be32(timescale) + Be32(0) + Be32(0));
    const std::string hdlr = Atom("hdlr", Be32(0) + Be32(0) + handler + std::string(12, '\0'));
    const std::string stsd = Atom("stsd", Be32(0) + Be32(1) + entry);
    return Atom("trak", (header ? tkhd : std::string()) +
                            Atom("mdia", mdhd + hdlr + Atom("minf", Atom("stbl", stsd + tables))));
}

// Six frames of sizes 1..6 at 1000, 1001, ..., all in one chunk.
std::string SixFrames(const std::string& extra)
{
    return Table("stts", {1, 6, 1000}) + Table("stsc", {1, 1, 6, 1}) +
           Table("stsz", {0, 6, 1, 2, 3, 4, 5, 6}) + Table("stco", {1, 1000}) + extra;
}

struct Movie
{
    // The samples of the tables below lie in the padding behind the movie;
    // `data` is at its start.
    explicit Movie(const std::string& moov, const std::string& data = std::string())
        : file(Atom("moov", moov) + Atom("free", data + std::string(1200, '\0'))),
          parsed(std::make_shared<CIpeByteStream>(file.Path().c_str(), false))
    {
        parseResult = parsed.Parse();
        mapResult = parsed.ThreadParse();
    }
    TempFile file;
    CZtLumriQTFile parsed;
    int parseResult = -1;
    int mapResult = -1;
};

// The map's frames as "<size><type>" in map order, with their deltas.
std::string MapText(CMediaFile& file)
{
    CLumriFrameMap* map = nullptr;
    if (file.GetFrameMap(&map, 0) != CMediaFile::kOk || !map)
        return "no map";
    std::string text;
    for (uint32_t i = 0; i < map->GetFrameCount(); ++i)
    {
        CLumriFrameIndex index;
        map->GetFrameIndex(i, index);
        text += std::to_string(index.GetFrameSize()) + "IPBK?"[index.GetFrameType() % 5] + "(" +
                std::to_string(int(index.GetDeltaToStream())) + ") ";
    }
    return text;
}

} // namespace

TEST(QtFile, FrameOrderFromSyncAndDependencyTables)
{
    // File order I2 B0 B1 P5 B3 B4 as sizes 1..6: sample 1 syncs, samples
    // 2, 3, 5 and 6 are disposable.
    const std::string sdtp = Atom("sdtp", Be32(0) + std::string("\x00\x08\x08\x00\x08\x08", 6));
    struct Case
    {
        const char* format;
        std::string tables;
        std::string map;
    };
    const Case cases[] = {
        {"hvc1", SixFrames(Table("stss", {1, 1}) + sdtp), "2K(1) 3K(1) 1I(-2) 5B(1) 6B(1) 4P(-2) "},
        {"avc1", SixFrames(Table("stss", {1, 1}) + sdtp), "2K(1) 3K(1) 1I(-2) 4P(0) 5P(0) 6P(0) "},
        {"apch", SixFrames(""), "1I(0) 2I(0) 3I(0) 4I(0) 5I(0) 6I(0) "},
    };
    for (const Case& c : cases)
    {
        Movie movie(Track(7, "vide", 25000, VideoEntry(c.format), c.tables));
        EXPECT_EQ(0, movie.parseResult) << c.format;
        EXPECT_EQ(c.map, MapText(movie.parsed)) << c.format;
        CLumriVideoFormat* video = nullptr;
        ASSERT_EQ(CMediaFile::kOk, movie.parsed.GetVideoFormat(&video, 0));
        EXPECT_EQ(25u, video->GetFPSNumerator() / video->GetFPSDenominator()) << c.format;
        EXPECT_EQ(6u, video->GetFrameCount());
        EXPECT_EQ(16u, video->GetScreenAspectX());
    }
}

TEST(QtFile, ChannelsByHandlerAndBrokenTracks)
{
    const std::string pcm = Table("stts", {1, 48000, 1}) + Table("stsc", {1, 1, 24000, 1}) + Table("stsz", {4, 48000}) +
                            Table("stco", {2, 5000, 101000});
    Movie movie(Track(1, "vide", 25, VideoEntry("apcn"), SixFrames("")) +
                Track(2, "soun", 48000, SoundEntry("twos", 2, 16, 48000), pcm) +
                Track(3, "tmcd", 25, VideoEntry("tmcd"), ""));
    EXPECT_EQ(0, movie.parseResult);
    EXPECT_EQ(2, movie.parsed.GetChannelCount());
    CXMFMetaChannel* channel = nullptr;
    EXPECT_EQ(CMediaFile::kOk, movie.parsed.GetChannelById(&channel, 2));
    CLumriSampleMap* samples = nullptr;
    ASSERT_EQ(CMediaFile::kOk, movie.parsed.GetChannelSampleMap(&samples, channel));
    CLumriAudioFormat* audio = nullptr;
    ASSERT_EQ(CMediaFile::kOk, movie.parsed.GetChannelAudioFormat(&audio, channel));
    EXPECT_EQ(uint64_t(CLumriAudioFormat::kCodecTwos), audio->GetAudioCodecFlag());
    EXPECT_EQ(48000u, audio->GetSampleCount());
    ASSERT_EQ(2u, samples->GetEntryCount()) << "one packet per chunk";
    CLumriPacketIndex packet;
    ASSERT_TRUE(samples->GetPacketForIndex(1, packet));
    EXPECT_EQ(24000, packet.GetSampleNumber());
    EXPECT_EQ(101000, packet.GetPacketStart());
    EXPECT_EQ(96000, packet.GetPacketSize());

    // The second of three tracks has no header: the parse stops there.
    Movie headless(Track(1, "vide", 25, VideoEntry("apcn"), SixFrames("")) +
                   Track(2, "vide", 25, VideoEntry("apcn"), SixFrames(""), false) +
                   Track(3, "soun", 48000, SoundEntry("twos", 2, 16, 48000), pcm));
    EXPECT_EQ(10, headless.parseResult);
    EXPECT_EQ(1, headless.parsed.GetChannelCount());
    EXPECT_FALSE(headless.parsed.IsParsed());
    EXPECT_NE(std::string::npos, headless.parsed.GetParseReport().find("Track has no header atom (tkhd). "));

    // An audio format outside the table still gets its channel and map.
    Movie odd(Track(4, "soun", 48000, SoundEntry("QDM2", 2, 16, 48000), pcm));
    EXPECT_EQ(1, odd.parsed.GetChannelCount());
    EXPECT_NE(std::string::npos, odd.parsed.GetReportText().find("Unsupported Audio Format: 0x51444d32"));

    Movie empty(Table("mvhd", {0, 0, 600, 0}));
    EXPECT_EQ(3, empty.parseResult);
    EXPECT_EQ(0, empty.parsed.GetChannelCount());
}

TEST(QtFile, CountsBeyondTheTablesAndTheFileAreNotTrusted)
{
    // The time-to-sample box claims two billion samples in one chunk of
    // uniform 100-byte samples at 1000: only those within the file's bytes
    // are mapped, and nothing is reserved for the rest.
    const std::string tables = Table("stts", {1, 0x7FFFFFF0u, 1}) + Table("stsc", {1, 1, 0x7FFFFFF0u, 1}) +
                               Table("stsz", {100, 0x7FFFFFF0u}) + Table("stco", {1, 1000});
    Movie movie(Track(7, "vide", 25000, VideoEntry("apch"), tables));
    EXPECT_EQ(0, movie.parseResult);
    CLumriFrameMap* map = nullptr;
    ASSERT_EQ(CMediaFile::kOk, movie.parsed.GetFrameMap(&map, 0));
    const uint64_t fileLength = uint64_t(movie.parsed.GetFileLength());
    EXPECT_EQ((fileLength - 1000) / 100, map->GetFrameCount());
    EXPECT_NE(std::string::npos,
              movie.parsed.GetReportText().find("Samples that lie past the end of the file were left out"));

    // A chunk that starts past the end gives no frames.
    const std::string far = Table("stts", {1, 6, 1000}) + Table("stsc", {1, 1, 6, 1}) +
                            Table("stsz", {0, 6, 1, 2, 3, 4, 5, 6}) + Table("stco", {1, 0x7FFFFFF0u});
    Movie beyond(Track(7, "vide", 25000, VideoEntry("apch"), far));
    ASSERT_EQ(CMediaFile::kOk, beyond.parsed.GetFrameMap(&map, 0));
    EXPECT_EQ(0u, map->GetFrameCount());
}

TEST(QtFile, MapsReserveTheSizesListedAtOnce)
{
    // Varied sizes: the map is reserved for the six sizes listed, not grown
    // step by step (an hour of frames copied its entries dozens of times),
    // and samples the time table claims beyond them are not mapped.
    const std::string tables = Table("stts", {1, 0x7FFFFFF0u, 1}) + Table("stsc", {1, 1, 8, 1}) +
                               Table("stsz", {0, 6, 1, 2, 3, 4, 5, 6, 7, 8}) + Table("stco", {1, 1000});
    Movie movie(Track(7, "vide", 25000, VideoEntry("apch"), tables));
    CLumriFrameMap* map = nullptr;
    ASSERT_EQ(CMediaFile::kOk, movie.parsed.GetFrameMap(&map, 0));
    EXPECT_EQ(6u, map->GetFrameCount());
    auto* entries = dynamic_cast<CLumriVariableFrameSizeMap*>(map);
    ASSERT_TRUE(entries);
    EXPECT_EQ(6u, entries->GetCapacity());
    CLumriFrameIndex last;
    ASSERT_TRUE(map->GetFrameIndex(5, last));
    EXPECT_EQ(1000u + 1 + 2 + 3 + 4 + 5, last.GetFrameStart());
    EXPECT_EQ(6u, last.GetFrameSize());
}

TEST(QtFile, FragmentRunsMapOnlySamplesWithinTheFile)
{
    // A fragment's run of default-sized samples (100 bytes, set in its
    // header) claims two billion of them with no bytes per sample: only
    // those whose data lies in the file are mapped. (The parse then waits
    // its while for a next fragment of a growing file before it returns.)
    const std::string tables = Table("stts", {0}) + Table("stsc", {0}) + Table("stsz", {0, 0}) + Table("stco", {0});
    const std::string trex = Atom("trex", Be32(0) + Be32(7) + Be32(1) + Be32(0) + Be32(0) + Be32(0));
    const std::string moov = Track(7, "vide", 25000, VideoEntry("apch"), tables) + Atom("mvex", trex);
    const std::string tfhd = Atom("tfhd", Be32(0x10) + Be32(7) + Be32(100));
    const std::string trun = Atom("trun", Be32(0) + Be32(0x7FFFFFF0u));
    const std::string moof = Atom("moof", Atom("mfhd", Be32(0) + Be32(1)) + Atom("traf", tfhd + trun));
    TempFile file(Atom("ftyp", "iso5") + Atom("moov", moov) + moof + Atom("mdat", std::string(1000, '\0')));
    CZtLumriQTFile parsed(std::make_shared<CIpeByteStream>(file.Path().c_str(), false));
    ASSERT_EQ(0, parsed.Parse());
    parsed.ThreadParse();
    CLumriFrameMap* map = nullptr;
    ASSERT_EQ(CMediaFile::kOk, parsed.GetFrameMap(&map, 0));
    EXPECT_GT(map->GetFrameCount(), 0u);
    EXPECT_LE(uint64_t(map->GetFrameCount()) * 100, uint64_t(parsed.GetFileLength()));
}

namespace {

std::string Local(uint16_t tag, const std::string& value)
{
    return Be16(tag) + Be16(uint16_t(value.size())) + value;
}

// An acquisition metadata set (kind 02 camera, 7F user) with a BER length.
std::string AcquisitionSet(char kind, const std::string& items)
{
    return std::string("\x06\x0E\x2B\x34\x02\x53\x01\x01\x0C\x02\x01", 11) + kind + std::string(4, '\0') + "\x83" +
           std::string(1, '\0') + Be16(uint16_t(items.size())) + items;
}

// One real-time metadata sample: a time code item, then the sets.
std::string RealTimeSample(const std::string& sets)
{
    const std::string items = Be16(0xF001) + Be16(16) + std::string(16, '\x01');
    return Be16(uint16_t(8 + items.size())) + Be16(0) + Be16(uint16_t(sets.size())) + Be16(0) + items + sets;
}

std::string MetaEntry(const char* format)
{
    return Be32(16) + format + std::string(6, '\0') + Be16(1);
}

// A timed metadata track of one sample at `offset`, all samples `size` bytes.
std::string MetaTrack(const char* format, uint32_t offset, uint32_t size)
{
    return Track(9, "meta", 25, MetaEntry(format),
                 Table("stts", {1, 1, 1}) + Table("stsc", {1, 1, 1, 1}) + Table("stsz", {size, 1}) +
                     Table("stco", {1, offset}));
}

} // namespace

TEST(QtFile, RealTimeMetadataTrackGivesTheVideoChannelCameraValues)
{
    const std::string m7("\x96\x69\x08\x00\x46\x78\x03\x1C\x20\x50\x00\x01\xF0\xC0\x11\x81", 16);
    const std::string sample = RealTimeSample(
        AcquisitionSet('\x02', Local(0x8118, Be16(3200))) +
        AcquisitionSet('\x7F', Local(0xE000, m7) + Local(0xE105, Be16(64))) +
        AcquisitionSet('\x02', Local(0x8118, Be16(5600)) + Local(zarkit::kTagGammaForCDL, "\x05") +
                                   Local(0x8114, Be16(800))));
    const std::string video = Track(1, "vide", 25, VideoEntry("apcn"), SixFrames(""));
    struct Case
    {
        const char* what;
        bool videoFirst;
        const char* format;
        bool withVideo;
        int32_t sizeError;
        bool values;
    };
    const Case cases[] = {
        {"after the video track", true, "rtmd", true, 0, true},
        {"before the video track", false, "rtmd", true, 0, true},
        {"another kind of timed metadata", true, "mebx", true, 0, false},
        {"a sample size that is not the sample's", true, "rtmd", true, 1, false},
        {"no video track", true, "rtmd", false, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The movie's length does not depend on the offset it lists.
        const auto moovAt = [&](uint32_t offset) {
            const std::string meta = MetaTrack(c.format, offset, uint32_t(sample.size() + c.sizeError));
            return !c.withVideo ? meta : c.videoFirst ? video + meta : meta + video;
        };
        Movie movie(moovAt(uint32_t(8 + moovAt(0).size() + 8)), sample);
        EXPECT_EQ(0, movie.parseResult);
        const std::list<boost::any> items = movie.parsed.GetMetadataItems();
        if (c.values || !c.withVideo)
        {
            // The last camera set, then the user set with its own E105 item.
            ASSERT_EQ(2u, items.size());
            const auto* user = boost::any_cast<std::shared_ptr<zarkit::AcquisitionMetadataObject>>(&items.back());
            ASSERT_TRUE(user);
            const auto set = std::dynamic_pointer_cast<zarkit::UserDefinedAcquisitionMetadata>(*user);
            ASSERT_TRUE(set);
            EXPECT_EQ((std::vector<uint8_t>{0x00, 0x40}), set->getDarkProperty(zarkit::DarkPropertyKey(0xE105)));
        }
        else
        {
            EXPECT_TRUE(items.empty());
        }
        CameraMetadata* camera = nullptr;
        if (!c.withVideo)
        {
            EXPECT_EQ(0, movie.parsed.GetChannelCount());
            continue;
        }
        ASSERT_EQ(CMediaFile::kOk, movie.parsed.GetCameraMetadataAt(&camera, 0));
        if (!c.values)
        {
            EXPECT_EQ(nullptr, camera);
            continue;
        }
        ASSERT_NE(nullptr, camera);
        EXPECT_EQ(5600, camera->GetWhiteBalance());
        EXPECT_EQ(5, camera->GetGammaForCDL());
        EXPECT_EQ(800, camera->GetISOSensitivity());
        EXPECT_FALSE(camera->Has("dummy"));
    }
}
