// Writer filters over the kit's writer: events pass through unchanged, and
// the footer-partition rewriter patches every partition pack at the end.
#include <gtest/gtest.h>

#include <sstream>

#include "core/util/Assert.h"
#include "mxfwriter/WriterFilters.h"

namespace {

zarkit::PartitionPack Pack(zarkit::PartitionKind kind)
{
    zarkit::PartitionPack p;
    p.key = zarkit::partitionKey(kind, 0x04);
    p.majorVersion = 1;
    p.minorVersion = 3;
    p.kagSize = 1;
    p.footerPartition = 0x1111111111111111ull; // what the rewriter replaces
    return p;
}

uint64_t FooterField(const std::string& bytes, size_t packStart)
{
    uint64_t v = 0;
    for (size_t i = 0; i < 8; ++i)
        v = v << 8 | uint8_t(bytes.at(packStart + 44 + i));
    return v;
}

} // namespace

TEST(WriterFilters, DefaultFilterWritesWhatTheWriterWrites)
{
    auto direct = std::make_shared<std::stringstream>();
    auto filtered = std::make_shared<std::stringstream>();
    const auto write = [](zarkit::ZarkitWriter& w) {
        w.startFile();
        w.writePartitionPack(Pack(zarkit::PartitionKind::Header));
        const uint8_t value[3] = {1, 2, 3};
        w.writeKLV(zarkit::labels::fill, value, 3);
        w.fillToKAG(0, 64);
        w.writeRandomIndexPack({{0, 0}});
        w.endFile();
    };
    zarkit::ZarkitWriter plain(direct);
    write(plain);
    ZarkitDefaultWriterFilter filter(zarkit::createZarkitWriter(filtered));
    write(filter);
    EXPECT_EQ(filtered->str(), direct->str());
    EXPECT_EQ(filter.position(), plain.position());
}

TEST(WriterFilters, FooterOffsetGoesIntoEveryPackCountedFromTheFileStart)
{
    auto stream = std::make_shared<std::stringstream>();
    *stream << "RUN-IN"; // bytes before the file do not count
    auto rewriter = std::make_shared<ZarkitFooterPartitionOffsetRewriter>(stream, zarkit::createZarkitWriter(stream));
    rewriter->startFile();
    rewriter->writePartitionPack(Pack(zarkit::PartitionKind::Header));
    rewriter->fillToKAG(6, 512);
    const uint64_t body = rewriter->position();
    rewriter->writePartitionPack(Pack(zarkit::PartitionKind::Body));
    rewriter->fillToKAG(body, 512);
    const uint64_t footer = rewriter->position();
    rewriter->writePartitionPack(Pack(zarkit::PartitionKind::Footer));
    rewriter->endFile();
    ASSERT_EQ(rewriter->PartitionOffsets(), (std::vector<uint64_t>{0, body - 6, footer - 6}));
    const std::string bytes = stream->str();
    for (uint64_t at : {uint64_t(6), body, footer})
        EXPECT_EQ(FooterField(bytes, at), footer - 6) << at;
    EXPECT_EQ(bytes.substr(0, 6), "RUN-IN");
}

TEST(WriterFilters, RewriterWithoutPacksOrWithAFailingStream)
{
    // No partition pack: the stream is left as the wrapped writer left it.
    auto stream = std::make_shared<std::stringstream>();
    ZarkitFooterPartitionOffsetRewriter quiet(stream, zarkit::createZarkitWriter(stream));
    quiet.startFile();
    const uint8_t value[2] = {7, 7};
    quiet.writeKLV(zarkit::labels::fill, value, 2);
    const std::string before = stream->str();
    quiet.endFile();
    EXPECT_EQ(stream->str(), before);

    // A stream whose seek fails: the check names it after the wrapped writer
    // has finished.
    auto failing = std::make_shared<std::stringstream>();
    ZarkitFooterPartitionOffsetRewriter rewriter(failing, zarkit::createZarkitWriter(failing));
    rewriter.startFile();
    rewriter.writePartitionPack(Pack(zarkit::PartitionKind::Header));
    failing->setstate(std::ios::failbit);
    try {
        rewriter.endFile();
        ADD_FAILURE() << "no failure reported";
    } catch (const util::assertion_failure& e) {
        EXPECT_STREQ(e.what(), "assertion failure: successful seekp()");
    }
}
