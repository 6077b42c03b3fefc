// The MXF parser's own rules, without fixtures: the content test, the
// input stream's window, essence container kinds, frame types, the KLV
// unwrapping of frames, and the reordering of index entries into display
// order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "CLumriFrameIndex.h"
#include "CLumriFrameMap.h"
#include "CLumriVideoFormat.h"
#include "CMediaFile.h"
#include "mxf/CMXFFileParserZarkit.h"
#include "mxf/CZtLumriMXFFileZarkit.h"
#include "mxf/InputStreams.h"
#include "CameraMetadata.h"
#include "core/util/Assert.h"
#include "imaging/ImageAttributes.h"
#include "mxfwriter/Rdd18Meta.h"
#include "params/IParameterList.h"
#include "params/ParamTypes.h"

namespace {

class TempFile
{
public:
    explicit TempFile(const std::vector<uint8_t>& bytes)
    {
        char name[] = "/tmp/mxfparserXXXXXX";
        const int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        close(fd);
        m_path = name;
        std::ofstream(m_path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                      static_cast<std::streamsize>(bytes.size()));
    }
    ~TempFile() { std::remove(m_path.c_str()); }
    std::u16string Path() const { return std::u16string(m_path.begin(), m_path.end()); }

private:
    std::string m_path;
};

// Counts the reads that reach the byte stream.
class CountingStream : public CIpeByteStream
{
public:
    explicit CountingStream(const std::u16string& path) : CIpeByteStream(path.c_str(), false) {}
    void read(uint8_t* buffer, int64_t count, bool bypassCache) override
    {
        ++reads;
        CIpeByteStream::read(buffer, count, bypassCache);
    }
    int reads = 0;
};

std::vector<uint8_t> BytesWithPrefixAt(size_t size, size_t at)
{
    std::vector<uint8_t> bytes(size, 0x11);
    const uint8_t prefix[] = {0x06, 0x0E, 0x2B, 0x34};
    for (size_t i = 0; i < 4 && at + i < size; ++i)
        bytes[at + i] = prefix[i];
    return bytes;
}

zarkit::KLVKey Key(std::initializer_list<uint8_t> bytes) { return zarkit::KLVKey(bytes); }

// A frame-wrapped picture element (key, four-byte length, value) at a place.
void PutPictureElement(std::vector<uint8_t>& bytes, size_t at, uint32_t length)
{
    const uint8_t key[16] = {6, 0x0E, 0x2B, 0x34, 1, 2, 1, 1, 0x0D, 1, 3, 1, 0x15, 1, 5, 0};
    std::copy(key, key + 16, bytes.begin() + static_cast<std::ptrdiff_t>(at));
    bytes[at + 16] = 0x83;
    bytes[at + 17] = static_cast<uint8_t>(length >> 16);
    bytes[at + 18] = static_cast<uint8_t>(length >> 8);
    bytes[at + 19] = static_cast<uint8_t>(length);
}

} // namespace

TEST(MxfContentTest, LabelPrefixInsideTheFirst4096BytesOnly)
{
    struct Case
    {
        size_t size;
        size_t at;
        bool accepted;
    } cases[] = {
        {8192, 4092, true},  // the last offset the window holds whole
        {8192, 4093, false}, // three bytes inside the window
        {100, 0, true},
        {3, 0, false},
    };
    for (const Case& c : cases)
    {
        TempFile file(BytesWithPrefixAt(c.size, c.at));
        auto stream = std::make_shared<CIpeByteStream>(file.Path().c_str(), false);
        const int64_t position = std::min<int64_t>(7, static_cast<int64_t>(c.size));
        stream->seekg(position);
        EXPECT_EQ(c.accepted, IsMxfStream(stream)) << c.size << " " << c.at;
        EXPECT_EQ(position, stream->tellg()) << "the position is kept";
    }
    TempFile empty({});
    EXPECT_FALSE(IsMxfStream(std::make_shared<CIpeByteStream>(empty.Path().c_str(), false)));
    EXPECT_FALSE(IsMxfStream(nullptr));
}

TEST(MxfInputStreamTest, WindowServesSmallReadsAndSeeksStayInTheStream)
{
    std::vector<uint8_t> bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    TempFile file(bytes);
    auto stream = std::make_shared<CountingStream>(file.Path());
    StreamWrapper in(stream);

    in.seekg(700);
    EXPECT_EQ(bytes[700], static_cast<uint8_t>(in.get()));
    const int afterFirst = stream->reads;
    for (size_t i = 701; i < 1000; ++i)
        ASSERT_EQ(bytes[i], static_cast<uint8_t>(in.get())) << i;
    EXPECT_EQ(afterFirst, stream->reads) << "[512, 1000) came in one window";
    EXPECT_EQ(std::char_traits<char>::eof(), in.get());

    // A bulk read goes straight to the byte stream.
    in.clear();
    in.seekg(10);
    std::vector<char> block(600);
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    EXPECT_EQ(600, in.gcount());
    EXPECT_EQ(static_cast<char>(bytes[609]), block[599]);
    EXPECT_EQ(610, static_cast<int>(in.tellg()));

    in.clear();
    in.seekg(1000);
    EXPECT_TRUE(in.good()) << "the stream's end is a valid position";
    EXPECT_EQ(std::char_traits<char>::eof(), in.get());
    in.clear();
    in.seekg(10);
    in.seekg(1001);
    EXPECT_TRUE(in.fail());
    in.clear();
    EXPECT_EQ(10, static_cast<int>(in.tellg())) << "a failed seek keeps the position";
    in.seekg(0);
    in.seekg(-1, std::ios::cur);
    EXPECT_TRUE(in.fail());
}

TEST(MxfEssenceKindTest, ContainerLabelsToKinds)
{
    struct Case
    {
        zarkit::KLVKey label;
        int32_t kind;
    } cases[] = {
        {Key({6, 0x0E, 0x2B, 0x34, 4, 1, 1, 1, 0x0D, 1, 3, 1, 2, 1, 1, 1}), kEssenceD10},
        {Key({6, 0x0E, 0x2B, 0x34, 4, 1, 1, 0, 0x0D, 1, 3, 1, 2, 1, 1, 1}), kEssenceUnknown}, // D-10 wants byte 7
        {Key({6, 0x0E, 0x2B, 0x34, 4, 1, 1, 1, 0x0D, 1, 3, 1, 2, 1, 7, 1}), kEssenceUnknown},
        {Key({6, 0x0E, 0x2B, 0x34, 4, 1, 1, 1, 0x0D, 1, 3, 1, 2, 2, 0x41, 2}), kEssenceDV},
        {Key({6, 0x0E, 0x2B, 0x34, 4, 1, 1, 1, 0x0D, 1, 3, 1, 2, 2, 0x41, 3}), kEssenceUnknown},
        {Key({6, 0x0E, 0x2B, 0x34, 4, 1, 1, 2, 0x0D, 1, 3, 1, 2, 4, 0x62, 1}), kEssenceMpegFrame},
        {Key({6, 0x0E, 0x2B, 0x34, 4, 1, 1, 2, 0x0D, 1, 3, 1, 2, 4, 0x60, 2}), kEssenceUnknown},
        {Key({6, 0x0E, 0x2B, 0x34, 4, 1, 1, 9, 0x0D, 1, 3, 1, 2, 4, 0x61, 7}), kEssenceMpegGop},
        {Key({6, 0x0E, 0x2B, 0x34, 4, 1, 1, 0x0A, 0x0D, 1, 3, 1, 2, 0x10, 0x60, 1}), kEssenceAvc},
        {Key({6, 0x0E, 0x2B, 0x34, 4, 1, 1, 0x01, 0x0D, 1, 3, 1, 2, 0x10, 0x60, 1}), kEssenceAvc}, // byte 7 free
        {Key({6, 0x0E, 0x2B, 0x34, 4, 1, 1, 0x0A, 0x0D, 1, 3, 1, 2, 0x11, 1, 0}), kEssenceVC3},
        {Key({6, 0x0E, 0x2B, 0x34, 4, 1, 1, 0x0A, 0x0D, 1, 3, 1, 2, 0x0F, 0x61, 1}), kEssenceAac15},
        {Key({6, 0x0E, 0x2B, 0x34, 4, 1, 1, 1, 0x0E, 4, 3, 1, 2, 6, 1, 9}), kEssencePrivate16},
        {Key({6, 0x0E, 0x2B, 0x34, 4, 1, 1, 1, 0x0E, 4, 3, 1, 2, 6, 2, 1}), kEssencePrivate19},
        {Key({6, 0x0E, 0x2B, 0x34, 4, 1, 1, 1, 0x0D, 1, 3, 1, 2, 5, 0x7F, 1}), kEssenceUncompressed},
        {Key({6, 0x0E, 0x2B, 0x34, 4, 1, 1, 1, 0x0D, 1, 3, 1, 2, 0x7F, 1, 0}), kEssenceUnknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.kind, EssenceKindOfLabel(c.label)) << c.label.toString();
    EXPECT_TRUE(IsOpAtom(Key({6, 0x0E, 0x2B, 0x34, 4, 1, 1, 2, 0x0D, 1, 2, 1, 0x10, 3, 0x11, 0})));
    EXPECT_FALSE(IsOpAtom(Key({6, 0x0E, 0x2B, 0x34, 4, 1, 1, 1, 0x0D, 1, 2, 1, 1, 1, 9, 0})));
}

TEST(MxfIndexTest, FrameTypesFromIndexFlags)
{
    EXPECT_EQ(CLumriFrameIndex::kI, CMXFFileParserZarkit::FrameTypeOfFlags(0xC0));
    EXPECT_EQ(CLumriFrameIndex::kP, CMXFFileParserZarkit::FrameTypeOfFlags(0x22));
    EXPECT_EQ(CLumriFrameIndex::kB, CMXFFileParserZarkit::FrameTypeOfFlags(0x33));
    EXPECT_EQ(CLumriFrameIndex::kB, CMXFFileParserZarkit::FrameTypeOfFlags(0x01));
    EXPECT_EQ(CLumriFrameIndex::kBB, CMXFFileParserZarkit::FrameTypeOfFlags(0x13));
}

TEST(MxfFrameHookTest, UnwrapsKeyAndLengthOfAFrame)
{
    std::vector<uint8_t> klv(16, 0x06);
    klv.insert(klv.end(), {0x83, 0x00, 0x00, 0x03, 'a', 'b', 'c', 'x'});
    const uint8_t* data = klv.data();
    int32_t size = static_cast<int32_t>(klv.size());
    ASSERT_TRUE(UnwrapKlvFrame(nullptr, &data, &size));
    EXPECT_EQ(klv.data() + 20, data);
    EXPECT_EQ(3, size);

    std::vector<uint8_t> shortForm(16, 0x06);
    shortForm.insert(shortForm.end(), {0x02, 'a', 'b'});
    data = shortForm.data();
    size = static_cast<int32_t>(shortForm.size());
    ASSERT_TRUE(UnwrapKlvFrame(nullptr, &data, &size));
    EXPECT_EQ(shortForm.data() + 17, data);
    EXPECT_EQ(2, size);

    // A value longer than the bytes, a length form of nine bytes, a null
    // cursor: refused, nothing moved.
    std::vector<uint8_t> longer(16, 0x06);
    longer.insert(longer.end(), {0x81, 0x10, 'a'});
    std::vector<uint8_t> nine(16, 0x06);
    nine.insert(nine.end(), {0x89, 0, 0, 0, 0, 0, 0, 0, 0, 1, 'a'});
    for (auto* bytes : {&longer, &nine})
    {
        data = bytes->data();
        size = static_cast<int32_t>(bytes->size());
        EXPECT_FALSE(UnwrapKlvFrame(nullptr, &data, &size));
        EXPECT_EQ(bytes->data(), data);
    }
    const uint8_t* none = nullptr;
    EXPECT_FALSE(UnwrapKlvFrame(nullptr, &none, &size));
}

TEST(MxfIdentificationTest, CameraMakersByName)
{
    EXPECT_EQ(1, CameraMakerFromName("KUVO Corporation"));
    EXPECT_EQ(2, CameraMakerFromName("canon inc."));
    EXPECT_EQ(4, CameraMakerFromName("Panasonic"));
    EXPECT_EQ(5, CameraMakerFromName("JVC Kenwood"));
    EXPECT_EQ(0, CameraMakerFromName("FFmpeg"));
}

// Stream order I P B B P B B becomes display order I B B P B B, the last P
// held until the next anchor or the end of the read.
TEST(MxfIndexTest, EntriesReorderIntoDisplayOrderAndTheLastAnchorWaits)
{
    CMediaFile file;
    CXMFMetaChannel* video = file.AddChannel();
    ASSERT_TRUE(video);
    file.SetChannelId(0, video);
    auto* map = new CLumriVariableFrameSizeMap(8);
    ASSERT_EQ(0u, file.SetChannelFrameMap(map, video));

    auto parser = std::make_shared<CMXFFileParserZarkit>();
    parser->Reset(&file);
    // Edit units of 10000 bytes: a system item, at 100 a picture element
    // of 3000 + i bytes and its fill, at the sound's slice the sound.
    std::vector<uint8_t> essence(70000, 0);
    for (size_t i = 0; i < 7; ++i)
        PutPictureElement(essence, 10000 * i + 100, 3000 + i);
    TempFile bytes(essence);
    parser->SetInput(OpenInputStream(std::make_shared<CIpeByteStream>(bytes.Path().c_str(), false)));

    zarkit::IndexTableSegment segment;
    segment.indexDuration = 7;
    // System item, picture (slice 0), sound (slice 1).
    segment.deltaEntries = {{0, 0, 0}, {0, 0, 100}, {0, 1, 0}};
    const uint8_t flags[] = {0x00, 0x22, 0x33, 0x33, 0x22, 0x33, 0x33};
    for (size_t i = 0; i < 7; ++i)
    {
        zarkit::IndexEntry entry;
        entry.flags = flags[i];
        entry.streamOffset = 10000 * i;
        entry.sliceOffset = {static_cast<uint32_t>(5000 + i)};
        segment.indexEntries.push_back(entry);
    }
    // The picture is found by its key: the delta entry after the system
    // item.
    parser->BuildVariableIndex(segment, map, {});
    ASSERT_EQ(6u, map->GetFrameCount());
    parser->FlushPendingFrame();
    ASSERT_EQ(7u, map->GetFrameCount());

    const struct
    {
        uint64_t start;
        uint8_t type;
        int8_t delta;
    } expected[] = {{100, CLumriFrameIndex::kI, 0},     {20100, CLumriFrameIndex::kB, 1},
                    {30100, CLumriFrameIndex::kB, 1},   {10100, CLumriFrameIndex::kP, -2},
                    {50100, CLumriFrameIndex::kB, 1},   {60100, CLumriFrameIndex::kB, 1},
                    {40100, CLumriFrameIndex::kP, -2}};
    for (uint32_t i = 0; i < 7; ++i)
    {
        CLumriFrameIndex index;
        ASSERT_TRUE(map->GetFrameIndex(i, index)) << i;
        EXPECT_EQ(expected[i].start, index.GetFrameStart()) << i;
        EXPECT_EQ(expected[i].type, index.GetFrameType()) << i;
        EXPECT_EQ(expected[i].delta, index.GetDeltaToStream()) << i;
    }
    CLumriFrameIndex second;
    ASSERT_TRUE(map->GetFrameIndex(1, second));
    EXPECT_EQ(16u + 4 + 3002, second.GetFrameSize()) << "the picture element without the fill after it";

    // The same segment again changes nothing: its units are in the map.
    parser->BuildVariableIndex(segment, map, {});
    parser->FlushPendingFrame();
    EXPECT_EQ(7u, map->GetFrameCount());
}

TEST(MxfIndexTest, SliceNumbersBeyondTheEntryEndTheSegmentWithoutReadingPastIt)
{
    CMediaFile file;
    CXMFMetaChannel* video = file.AddChannel();
    file.SetChannelId(0, video);
    auto* map = new CLumriVariableFrameSizeMap(4);
    file.SetChannelFrameMap(map, video);
    auto parser = std::make_shared<CMXFFileParserZarkit>();
    parser->Reset(&file);

    zarkit::IndexTableSegment segment;
    segment.indexDuration = 2;
    segment.deltaEntries = {{0, 0, 0}, {0, 0, 0}, {0, 5, 0}}; // slice 5 of entries with one slice offset
    for (int i = 0; i < 2; ++i)
    {
        zarkit::IndexEntry entry;
        entry.sliceOffset = {100};
        segment.indexEntries.push_back(entry);
    }
    parser->BuildVariableIndex(segment, map, {});
    parser->FlushPendingFrame();
    EXPECT_EQ(0u, map->GetFrameCount());
}

// A picture element whose length runs past the room its index entry gives
// it: index and essence disagree, and the index read ends with a report.
TEST(MxfIndexTest, APictureLongerThanItsSliceEndsTheSegment)
{
    CMediaFile file;
    CXMFMetaChannel* video = file.AddChannel();
    file.SetChannelId(0, video);
    auto* map = new CLumriVariableFrameSizeMap(2);
    file.SetChannelFrameMap(map, video);
    auto parser = std::make_shared<CMXFFileParserZarkit>();
    parser->Reset(&file);
    std::vector<uint8_t> essence(1000, 0);
    PutPictureElement(essence, 0, 600);
    TempFile bytes(essence);
    parser->SetInput(OpenInputStream(std::make_shared<CIpeByteStream>(bytes.Path().c_str(), false)));

    zarkit::IndexTableSegment segment;
    segment.indexDuration = 1;
    segment.deltaEntries = {{0, 0, 0}, {0, 1, 0}}; // picture, sound after 500 bytes
    zarkit::IndexEntry entry;
    entry.sliceOffset = {500};
    segment.indexEntries.push_back(entry);
    try
    {
        parser->BuildVariableIndex(segment, map, {});
        FAIL() << "no error";
    }
    catch (int code)
    {
        EXPECT_EQ(8, code);
    }
    EXPECT_NE(std::string::npos, file.GetParseReport().find("Unable to determine delta entries(c) "));
    parser->FlushPendingFrame();
    EXPECT_EQ(0u, map->GetFrameCount());
}

// A DV clip shot at 23.98 and recorded at 29.97 with 2:3 pull-down: the
// repeated frames (number mod 5 = 2) go, and the rate is the capture rate.
TEST(MxfPullDownTest, CaptureRateAndRepeatedFramesFromTheClipText)
{
    struct Case
    {
        const char* text;
        uint32_t frames;
        uint32_t numerator, denominator;
        uint64_t scan;
    } cases[] = {
        {R"(<VideoFrame captureFps="23.98p" pullDownKind="2-3"/>)", 8, 24000, 1001, CLumriVideoFormat::kScanProgressive},
        {R"(<VideoFrame captureFps="25p" pullDownKind="2-2"/>)", 10, 25000, 1000, CLumriVideoFormat::kScanProgressive},
        {R"(<VideoFrame captureFps="29.97i" pullDownKind=""/>)", 8, 30000, 1001, CLumriVideoFormat::kScanUpperFirst},
    };
    for (const Case& c : cases)
    {
        CMediaFile file;
        CXMFMetaChannel* video = file.AddChannel();
        file.SetChannelId(0, video);
        auto* format = new CLumriVideoFormat();
        format->SetFPSNumerator(30000);
        format->SetFPSDenominator(1001);
        file.SetChannelVideoFormat(format, video);
        auto* map = new CLumriVariableFrameSizeMap(10);
        for (uint32_t i = 0; i < 10; ++i)
            map->AddFrame(1000 * i, 100, CLumriFrameIndex::kI, 0, 0);
        file.SetChannelFrameMap(map, video);
        file.SetNRTMetadata(c.text);

        auto parser = std::make_shared<CMXFFileParserZarkit>();
        parser->Reset(&file);
        CLumriFrameMap* current = map;
        parser->ApplyPullDown(video, format, current);
        EXPECT_EQ(c.frames, current->GetFrameCount()) << c.text;
        EXPECT_EQ(current, video->GetFrameMap());
        EXPECT_EQ(c.numerator, format->GetFPSNumerator()) << c.text;
        EXPECT_EQ(c.denominator, format->GetFPSDenominator()) << c.text;
        EXPECT_EQ(c.scan, format->GetScan()) << c.text;
        if (c.frames == 8)
        {
            CLumriFrameIndex third;
            ASSERT_TRUE(current->GetStreamIndex(2, third));
            EXPECT_EQ(3000u, third.GetFrameStart()) << "frame 2 was dropped";
            EXPECT_EQ(8u, format->GetFrameCount());
        }
    }
}

// A GOP stored as one unit: its frames point at the unit until the bytes
// are split at the picture start codes, never past the unit's frames.
TEST(MxfGopUnitTest, UnitsSplitAtPictureStartCodes)
{
    std::vector<uint8_t> unit(400, 0x55);
    auto code = [&unit](size_t at, uint8_t last) {
        unit[at] = 0, unit[at + 1] = 0, unit[at + 2] = 1, unit[at + 3] = last;
    };
    code(0, 0xB3);   // sequence header
    code(12, 0xB8);  // group of pictures: not a picture
    code(20, 0x00);  // the I-picture, still in the sequence header's entry
    code(24, 0x01);  // a slice
    code(100, 0x00);
    code(200, 0x00);
    code(300, 0x00);
    for (size_t i = 380; i < 400; ++i)
        unit[i] = 0x7F;

    for (uint32_t framesInUnit : {4u, 2u, 6u})
    {
        CLumriVariableFrameSizeMap map(8);
        map.AddFrame(100, 50, CLumriFrameIndex::kI, 0, 0); // a frame of another unit
        for (uint32_t i = 0; i < framesInUnit; ++i)
            map.AddFrame(5000, 400, CLumriFrameIndex::kNeedsRefine, 0, 0);
        map.AddFrame(9000, 400, CLumriFrameIndex::kNeedsRefine, 0, 0); // the next unit

        uint64_t start = 0;
        int32_t size = 0;
        ASSERT_TRUE(GetGopUnit(&map, 0, 2, &start, &size));
        EXPECT_EQ(5000u, start);
        EXPECT_EQ(400, size);
        EXPECT_FALSE(GetGopUnit(&map, 0, 0, &start, &size)) << "an I-frame is no unit";

        ASSERT_TRUE(SplitGopFrames(&map, 0, 2, unit.data(), static_cast<uint32_t>(unit.size())));
        const struct
        {
            uint64_t start;
            uint32_t size;
            uint8_t type;
        } expected[] = {{5000, 100, CLumriFrameIndex::kI},
                        {5100, 100, CLumriFrameIndex::kP},
                        {5200, 100, CLumriFrameIndex::kP},
                        {5300, 80, CLumriFrameIndex::kP}};
        for (uint32_t i = 0; i < framesInUnit; ++i)
        {
            CLumriFrameIndex index;
            ASSERT_TRUE(map.GetStreamIndex(1 + i, index));
            if (i < 4)
            {
                EXPECT_EQ(expected[i].start, index.GetFrameStart()) << framesInUnit << " " << i;
                EXPECT_EQ(expected[i].size, index.GetFrameSize()) << framesInUnit << " " << i;
                EXPECT_EQ(expected[i].type, index.GetFrameType()) << framesInUnit << " " << i;
            }
            else
            {
                EXPECT_EQ(CLumriFrameIndex::kNeedsRefine, index.GetFrameType()) << "no picture left for it";
            }
        }
        CLumriFrameIndex next;
        ASSERT_TRUE(map.GetStreamIndex(1 + framesInUnit, next));
        EXPECT_EQ(9000u, next.GetFrameStart()) << "the next unit is untouched";
        EXPECT_EQ(CLumriFrameIndex::kNeedsRefine, next.GetFrameType());
    }
    CLumriVariableFrameSizeMap empty(1);
    EXPECT_FALSE(SplitGopFrames(&empty, 0, 0, unit.data(), 400));
}

namespace {

// The ANC element of a rendered frame: the camera metadata of a RAW camera
// at some white balance and sensitivity.
std::vector<uint8_t> CameraAncElement(int32_t whiteBalance, int32_t iso)
{
    auto settings = CreateParameterList();
    ParameterHandle p = nullptr;
    settings->AddParameter(kParameterTypeString, u"VideoCodec", &p);
    settings->SetStringValue(p, u"M7RAW");
    for (const auto& value : {std::make_pair(u"WhiteBalance", whiteBalance), std::make_pair(u"ISOSensitivity", iso)})
    {
        settings->AddParameter(kParameterTypeInt, value.first, &p);
        settings->SetIntValue(p, value.second);
    }
    VideoStreamFormat format;
    format.SetTiming(25.0, 0, 1.0);
    format.imageAttributes = MakeImageAttributes(1920, 1080, 4098);
    XavcRDD18Meta meta;
    EXPECT_TRUE(meta.Prepare(settings, format));
    meta.Set(0x1000);
    std::vector<uint8_t> element;
    meta.AppendTo(element);
    return element;
}

const zarkit::KLVKey kAncElement{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                                 0x0D, 0x01, 0x03, 0x01, 0x17, 0x01, 0x02, 0x01};

} // namespace

TEST(MxfAcquisitionTest, AncElementsGiveCameraValuesAndMetadataItems)
{
    CMediaFile file;
    CXMFMetaChannel* video = file.AddChannel();
    file.SetChannelId(0, video);
    auto* format = new CLumriVideoFormat();
    format->SetCodec(CLumriVideoFormat::kCodecRawM70);
    file.SetChannelVideoFormat(format, video);
    auto* camera = new CameraMetadata();
    camera->SetISOSensitivity(100);
    file.SetChannelCameraMetadata(camera, video);
    auto parser = std::make_shared<CMXFFileParserZarkit>();
    parser->Reset(&file);

    const std::vector<uint8_t> first = CameraAncElement(5600, 800);
    parser->dataElement(kAncElement, first.data(), first.size());
    EXPECT_EQ(5600, camera->GetWhiteBalance());
    EXPECT_EQ(4, camera->GetGammaForCDL());
    EXPECT_EQ(100, camera->GetISOSensitivity()) << "a value already there stays";
    EXPECT_EQ(0xD8u, format->GetCodec()) << "the user set names the RAW camera";
    ASSERT_EQ(2u, file.GetMetadataItems().size());

    // Later frames add their sets; values already taken stay. Elements of
    // other keys are not read.
    const std::vector<uint8_t> second = CameraAncElement(3200, 800);
    parser->dataElement(kAncElement, second.data(), second.size());
    zarkit::KLVKey picture = kAncElement;
    picture[12] = 0x15;
    parser->dataElement(picture, second.data(), second.size());
    EXPECT_EQ(5600, camera->GetWhiteBalance());
    EXPECT_EQ(4u, file.GetMetadataItems().size());

    // A broken packet sequence ends the frame's read.
    std::vector<uint8_t> broken = first;
    broken[2 + 14 + 3] = 2; // the first packet's sequence number: count, packet header, DID, SDID, DC
    EXPECT_THROW(parser->dataElement(kAncElement, broken.data(), broken.size()), util::assertion_failure);
    EXPECT_EQ(4u, file.GetMetadataItems().size());

    // System item metadata: its sets join the items, camera values stay.
    std::vector<AncPacket> packets;
    DecodeAncPacketList(first, packets);
    zarkit::MXFMetadataItem sets{zarkit::MXFAcquisitionMetadataModelParser::kSetsItemTag, {}};
    for (const AncPacket& packet : packets)
        sets.value.insert(sets.value.end(), packet.payload.begin() + 4, packet.payload.begin() + 3 + packet.payload[2]);
    parser->pictureMetadata({sets});
    EXPECT_EQ(6u, file.GetMetadataItems().size());
}
