// The NRT poker between the chain's head and the kit's writer: what it hands
// on at the end of the header metadata, and what it keeps back.
#include <gtest/gtest.h>

#include <sstream>

#include "mxfwriter/RenderXMLPoker.h"

namespace {

// The end of a chain: records the metadata events it receives.
class MetadataRecorder : public zarkit::ZarkitWriter
{
public:
    explicit MetadataRecorder(std::shared_ptr<std::ostream> out) : zarkit::ZarkitWriter(std::move(out)) {}
    void metadataBytes(const uint8_t* data, size_t length) override
    {
        events.push_back("bytes:" + std::string(reinterpret_cast<const char*>(data), length));
    }
    void startMetadata() override { events.push_back("start"); }
    void endMetadata() override { events.push_back("end"); }
    void writePartitionPack(const zarkit::PartitionPack& pack) override
    {
        events.push_back("pack:" + std::to_string(pack.headerByteCount));
    }
    std::vector<std::string> events;
};

} // namespace

TEST(RenderXMLPoker, HandsOnTheTextCutToTheRoomBeforeTheHeaderByteCount)
{
    struct Case
    {
        const char* name;
        std::string text;
        uint64_t headerByteCount;
        size_t position; // bytes in the stream when the metadata ends
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"room for all", "<xml/>", 100, 40, {"pack:100", "start", "bytes:<xml/>", "end"}},
        {"room exactly", "<xml/>", 46, 40, {"pack:46", "start", "bytes:<xml/>", "end"}},
        {"cut to the room", "<xml/>", 43, 40, {"pack:43", "start", "bytes:<xm", "end"}},
        {"no room", "<xml/>", 40, 40, {"pack:40", "start", "bytes:", "end"}},
        {"past the count: all", "<xml/>", 30, 40, {"pack:30", "start", "bytes:<xml/>", "end"}},
        {"no text", "", 100, 40, {"pack:100", "start", "end"}},
    };
    for (const Case& c : cases) {
        auto stream = std::make_shared<std::stringstream>();
        auto recorder = std::make_shared<MetadataRecorder>(stream);
        RenderXMLPoker poker(c.text, stream, recorder);
        zarkit::PartitionPack pack;
        pack.headerByteCount = c.headerByteCount;
        poker.writePartitionPack(pack);
        poker.startMetadata();
        *stream << std::string(c.position, 'x');
        const uint8_t own[] = {'k', 'i', 't'};
        poker.metadataBytes(own, sizeof own); // the chain's own bytes never arrive
        poker.endMetadata();
        EXPECT_EQ(recorder->events, c.events) << c.name;
    }
}

TEST(RenderXMLPoker, StreamWithoutPositionGetsNoTextButTheEventGoesOn)
{
    auto stream = std::make_shared<std::stringstream>();
    auto recorder = std::make_shared<MetadataRecorder>(stream);
    RenderXMLPoker poker("<xml/>", stream, recorder);
    zarkit::PartitionPack pack;
    pack.headerByteCount = 1000;
    poker.writePartitionPack(pack);
    stream->setstate(std::ios::failbit); // tellp answers -1
    testing::internal::CaptureStderr();
    poker.endMetadata();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "seek disable\n");
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"pack:1000", "end"}));
}
