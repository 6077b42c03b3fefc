// Sample descriptions built byte by byte: video and sound records, entry
// extensions, codec configurations and the esds walk.
#include <cstring>
#include <vector>

#include "model/quicktime/QtSampleDescription.h"
#include "model/quicktime/QtSampleTables.h"
#include "model/quicktime/tests/QtTestFiles.h"

using namespace qttest;

namespace {

std::string Be16(uint16_t v) { return Be32(v).substr(2); }

std::string Entry(const char* format, const std::string& body)
{
    return Be32(uint32_t(16 + body.size())) + format + std::string(6, '\0') + Be16(1) + body;
}

// A video entry's 70 bytes of fixed fields (1920x1080), then extensions.
std::string VideoEntry(const char* format, const std::string& extensions = std::string())
{
    std::string fixed = Be16(0) + Be16(0) + "appl" + Be32(0) + Be32(0) + Be16(1920) + Be16(1080) + Be32(0x480000) +
                        Be32(0x480000) + Be32(0) + Be16(1) + std::string(32, '\0') + Be16(24) + Be16(0xFFFF);
    return Entry(format, fixed + extensions);
}

std::string Stsd(std::initializer_list<std::string> entries)
{
    std::string body = Be32(0) + Be32(uint32_t(entries.size()));
    for (const std::string& e : entries)
        body += e;
    return Atom("stsd", body);
}

std::string Esds(const std::string& info, bool longLengths)
{
    const std::string len = longLengths ? std::string("\x80\x80\x80", 3) : std::string();
    auto sized = [&](uint8_t tag, const std::string& body) {
        return std::string(1, char(tag)) + len + std::string(1, char(body.size())) + body;
    };
    const std::string decoderSpecific = sized(5, info);
    const std::string decoderConfig = sized(4, std::string("\x40\x15", 2) + std::string("\x00\x01\x00", 3) +
                                                   Be32(128000) + Be32(96000) + decoderSpecific);
    return Atom("esds", Be32(0) + sized(3, Be16(1) + std::string(1, '\0') + decoderConfig));
}

struct Fixture
{
    explicit Fixture(const std::string& stsd)
        : tree(Atom("moov", Atom("trak", Atom("mdia", Atom("minf", Atom("stbl", stsd)))))),
          track(dynamic_cast<CZtLumriQTTrack*>(CZtLumriQTFileElement::FindChild(
              CZtLumriQTFileElement::FindChild(&tree.root, QtType("moov")), QtType("trak")))),
          desc(dynamic_cast<CZtLumriQTSampleDesc*>(track ? track->GetSampleDesc() : nullptr))
    {
    }
    Tree tree;
    CZtLumriQTTrack* track;
    CZtLumriQTSampleDesc* desc;
};

template <typename T>
T As(const std::vector<uint8_t>& record)
{
    T value{};
    std::memcpy(&value, record.data(), std::min(sizeof value, record.size()));
    return value;
}

} // namespace

TEST(QtSampleDescription, VideoRecordAndItsExtensions)
{
    const std::string stsd = Stsd({VideoEntry("avc1", Atom("avcC", std::string("\x01\x64\x00\x28\xFF", 5)) +
                                                          Atom("pasp", Be32(4) + Be32(3)) +
                                                          Atom("fiel", std::string("\x02\x01", 2)))});
    Fixture f(stsd);
    ASSERT_TRUE(f.desc);
    std::vector<uint8_t> record;
    ASSERT_TRUE(f.desc->ReadVideoSampleDescription(record));
    const auto video = As<QtVideoSampleDescription>(record);
    EXPECT_EQ(QtType("avc1"), video.format);
    EXPECT_EQ(1920, video.width);
    EXPECT_EQ(1080, video.height);
    EXPECT_EQ(24, video.depth);
    EXPECT_EQ(1, video.dataReferenceIndex);
    uint32_t h = 9, v = 9;
    f.desc->GetPixelAspect(h, v);
    EXPECT_EQ(4u, h);
    EXPECT_EQ(3u, v);
    bool two = false, top = false;
    EXPECT_TRUE(f.desc->GetFieldInfo(two, top));
    EXPECT_TRUE(two && top);
    const std::string dump = f.desc->GetDataText();
    EXPECT_NE(std::string::npos, dump.find("AVC decoder configuration record (avc1)\r\n")) << dump;
    EXPECT_NE(std::string::npos, dump.find("  AVCProfileIndication = 100\r\n")) << dump;
    EXPECT_NE(std::string::npos, dump.find("  NAL unit size = 4\r\n")) << dump;

    // The whole stsd is the configuration of an AVC track.
    uint32_t length = 0;
    ASSERT_TRUE(f.track->GetCodecConfig(length, nullptr));
    EXPECT_EQ(stsd.size(), length);
    std::vector<uint8_t> copy(length);
    EXPECT_TRUE(f.track->GetCodecConfig(length, copy.data()));
    EXPECT_EQ(stsd, std::string(copy.begin(), copy.end()));
    uint32_t shortLength = length - 1;
    EXPECT_FALSE(f.track->GetCodecConfig(shortLength, copy.data()));

    struct FieldCase
    {
        std::string payload;
        bool answer, two, top;
    };
    const FieldCase fields[] = {{std::string("\x02\x06", 2), true, true, false},
                                {std::string("\x01\x09", 2), true, false, true},
                                {std::string("\x02\x01\x00", 3), false, false, false}};
    for (const FieldCase& c : fields)
    {
        Fixture g(Stsd({VideoEntry("mp4v", Atom("fiel", c.payload))}));
        EXPECT_EQ(c.answer, g.desc->GetFieldInfo(two, top)) << c.payload.size();
        EXPECT_EQ(c.two, two);
        EXPECT_EQ(c.top, top);
    }
}

TEST(QtSampleDescription, EntriesTooShortOrWithoutExtensions)
{
    Fixture plain(Stsd({VideoEntry("apch")}));
    uint32_t h = 9, v = 9;
    plain.desc->GetPixelAspect(h, v);
    EXPECT_EQ(0u, h + v) << "an 86-byte entry has no extensions";
    bool two = true, top = true;
    EXPECT_FALSE(plain.desc->GetFieldInfo(two, top));
    uint32_t length = 0;
    EXPECT_FALSE(plain.track->GetCodecConfig(length, nullptr)) << "no avcC and no esds";

    // Two avc1 entries, one avcC: no configuration.
    Fixture two1(Stsd({VideoEntry("avc1", Atom("avcC", std::string(5, '\1'))), VideoEntry("avc1")}));
    EXPECT_FALSE(two1.track->GetCodecConfig(length, nullptr));

    // An entry that claims more bytes than the box holds is not converted.
    std::string longEntry = VideoEntry("avc1");
    longEntry.replace(0, 4, Be32(4000));
    Fixture cut(Stsd({longEntry}));
    std::vector<uint8_t> record;
    EXPECT_FALSE(cut.desc->ReadVideoSampleDescription(record));
    EXPECT_FALSE(cut.desc->ReadSoundSampleDescription(record));
    Fixture small(Stsd({Entry("avc1", std::string(20, '\0'))}));
    EXPECT_FALSE(small.desc->ReadVideoSampleDescription(record));
}

TEST(QtSampleDescription, SoundRecordsOfEachVersion)
{
    const std::string common = Be16(0) + "appl" + Be16(2) + Be16(16) + Be16(0xFFFE) + Be16(0) + Be32(48000u << 16);
    Fixture v1(Stsd({Entry("lpcm", Be16(1) + common + Be32(1) + Be32(2) + Be32(4) + Be32(2))}));
    std::vector<uint8_t> record;
    ASSERT_TRUE(v1.desc->ReadSoundSampleDescription(record));
    auto sound = As<QtSoundSampleDescription>(record);
    EXPECT_EQ(1, sound.version);
    EXPECT_EQ(2, sound.channels);
    EXPECT_EQ(16, sound.sampleSize);
    EXPECT_EQ(48000u, sound.sampleRate & 0xFFFF);
    EXPECT_EQ(1u, sound.word36);
    EXPECT_EQ(2u, sound.word40);
    EXPECT_EQ(4u, sound.word44);
    EXPECT_EQ(2u, sound.word48);

    double rate = 96000.0;
    uint64_t bits = 0;
    std::memcpy(&bits, &rate, 8);
    const std::string v2Body = Be16(2) + Be16(0) + "appl" + Be16(3) + Be16(16) + Be16(0xFFFE) + Be16(0) +
                               Be32(65536) + Be32(72) + Be64(bits) + Be32(6) + Be32(0x7F000000) + Be32(24) + Be32(12) +
                               Be32(18) + Be32(1);
    Fixture v2(Stsd({Entry("lpcm", v2Body)}));
    ASSERT_TRUE(v2.desc->ReadSoundSampleDescription(record));
    sound = As<QtSoundSampleDescription>(record);
    EXPECT_EQ(96000.0, CZtLumriQTSampleDesc::SoundRecordRate64(record));
    EXPECT_EQ(6u, sound.word48) << "channels";
    EXPECT_EQ(24u, sound.bitsPerChannel);
    EXPECT_EQ(18u, sound.bytesPerAudioPacket);

    Fixture v3(Stsd({Entry("lpcm", Be16(3) + common)}));
    EXPECT_TRUE(v3.desc->ReadSoundSampleDescription(record));
    EXPECT_EQ("ERROR REPORT:  Undefined Sound Description version (not 0,1,2) for audio track.\r\n",
              v3.tree.root.GetReportText());
    Fixture shortV1(Stsd({Entry("lpcm", Be16(1) + common)}));
    EXPECT_FALSE(shortV1.desc->ReadSoundSampleDescription(record)) << "version 1 needs 52 bytes";
}

TEST(QtSampleDescription, EsdsDecoderSpecificInformation)
{
    const std::string asc("\x11\x90", 2);
    for (bool longLengths : {false, true})
    {
        const std::string sound =
            Entry("mp4a", Be16(0) + Be16(0) + "    " + Be16(2) + Be16(16) + Be16(0) + Be16(0) + Be32(48000u << 16) +
                              Esds(asc, longLengths));
        Fixture f(Stsd({sound}));
        uint32_t length = 0;
        ASSERT_TRUE(f.track->GetCodecConfig(length, nullptr)) << longLengths;
        EXPECT_EQ(2u, length);
        uint8_t copy[2] = {};
        EXPECT_TRUE(f.track->GetCodecConfig(length, copy));
        EXPECT_EQ(asc, std::string(reinterpret_cast<char*>(copy), 2));

        const std::string& stsd = *f.track->GetSampleDescData();
        const uint8_t* esds = FindEsdsBox(stsd);
        ASSERT_TRUE(esds);
        uint32_t info = 0, buffer = 0, maxRate = 0, averageRate = 0;
        const auto* end = reinterpret_cast<const uint8_t*>(stsd.data()) + stsd.size();
        EXPECT_TRUE(ParseEsdsBox(esds, end, info, buffer, maxRate, averageRate));
        EXPECT_EQ(256u, buffer);
        EXPECT_EQ(128000u, maxRate);
        EXPECT_EQ(96000u, averageRate);
        // Cut anywhere inside, the walk answers none and reads nothing past the cut.
        for (const uint8_t* cut = esds; cut < end; ++cut)
        {
            EXPECT_FALSE(ParseEsdsBox(esds, cut, info, buffer, maxRate, averageRate)) << (cut - esds) << " bytes";
        }
    }
}
