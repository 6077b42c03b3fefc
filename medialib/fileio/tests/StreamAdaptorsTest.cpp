#include <gtest/gtest.h>

#include "fileio/StreamAdaptors.h"
#include "fileio/tests/TestStreams.h"

namespace {

int FirstPixel(const std::shared_ptr<IImage>& image)
{
    const int value = static_cast<const uint8_t*>(image->Map(kMapRead))[0];
    image->Unmap();
    return value;
}

} // namespace

TEST(TrimmedStreams, RangesOfTheWrappedStream)
{
    auto source = std::make_shared<TestVideoStream>(100);
    struct Case { int64_t first, end; HRESULT result; };
    const Case cases[] = {{0, 100, KU_S_OK}, {10, 10, KU_S_OK}, {0, 101, KU_E_OUT_OF_RANGE},
                          {-1, 5, KU_E_OUT_OF_RANGE}, {6, 5, KU_E_OUT_OF_RANGE}};
    for (const Case& c : cases) {
        std::shared_ptr<IKuReadVideoStream> out = source;
        EXPECT_EQ(MakeTrimmedVideoStream(source, out, &c.first, &c.end), c.result) << c.first << ".." << c.end;
        if (c.result == KU_S_OK)
            EXPECT_EQ(out->GetFrameCount(), c.end - c.first);
        else
            EXPECT_EQ(out, source) << "a failed make leaves the pointer";
    }
    std::shared_ptr<IKuReadVideoStream> out;
    const int64_t first = 40, end = 50;
    EXPECT_EQ(MakeTrimmedVideoStream(nullptr, out, &first, &end), KU_E_NOT_OFFERED);
    ASSERT_EQ(MakeTrimmedVideoStream(source, out, &first, &end), KU_S_OK);
    std::shared_ptr<IImage> image;
    ASSERT_EQ(out->GetFrame(3, &image), KU_S_OK);
    EXPECT_EQ(FirstPixel(image), 43);
    EXPECT_EQ(out->PrefetchFrame(3), KU_E_NOTIMPL);
    // The wrapped stream's whole duration.
    EXPECT_EQ(out->GetDuration(), source->GetDuration());

    auto audio = std::make_shared<TestAudioStream>(1000);
    std::shared_ptr<IKuReadAudioStream> trimmed;
    const int64_t from = 100, to = 300;
    EXPECT_EQ(MakeTrimmedAudioStream(nullptr, trimmed, &from, &to), KU_E_NO_STREAM);
    ASSERT_EQ(MakeTrimmedAudioStream(audio, trimmed, &from, &to), KU_S_OK);
    EXPECT_EQ(trimmed->GetSampleCount(), 200);
    float samples[4];
    uint64_t delivered = 0;
    ASSERT_EQ(trimmed->ReadSamples(5, samples, 2, &delivered), KU_S_OK);
    EXPECT_EQ(samples[0], TestAudioStream::Value(105, 0));
}

TEST(JoinedStreams, FramesOfTheMembersInTurn)
{
    auto ten = std::make_shared<TestVideoStream>(10);
    auto five = std::make_shared<TestVideoStream>(5);
    std::shared_ptr<IKuReadVideoStream> joined;
    ASSERT_EQ(MakeSynthesizedVideoStream({ten, nullptr, five}, joined), KU_S_OK);
    EXPECT_EQ(joined->GetFrameCount(), 15);
    std::shared_ptr<IImage> image;
    ASSERT_EQ(joined->GetFrame(10, &image), KU_S_OK);
    EXPECT_EQ(five->asked, std::vector<int64_t>{0});
    ASSERT_EQ(joined->GetFrame(9, &image), KU_S_OK);
    EXPECT_EQ(FirstPixel(image), 9);
    EXPECT_EQ(joined->GetFrame(15, &image), KU_E_OUT_OF_RANGE);
    EXPECT_EQ(joined->PrefetchFrame(12), KU_S_OK);
    EXPECT_EQ(five->prefetched, std::vector<int64_t>{2});

    std::shared_ptr<IKuReadVideoStream> none;
    EXPECT_EQ(MakeSynthesizedVideoStream({}, none), KU_E_NOT_OFFERED);
    EXPECT_EQ(MakeSynthesizedVideoStream({nullptr, ten}, none), KU_E_NOT_OFFERED);
    EXPECT_EQ(none, nullptr);
}

TEST(JoinedStreams, AudioReadStopsAtTheMembersEnd)
{
    auto first = std::make_shared<TestAudioStream>(100);
    auto second = std::make_shared<TestAudioStream>(50);
    std::shared_ptr<IKuReadAudioStream> joined;
    ASSERT_EQ(MakeSynthesizedAudioStream({first, second}, joined), KU_S_OK);
    EXPECT_EQ(joined->GetSampleCount(), 150);
    std::vector<float> samples(20);
    uint64_t delivered = 0;
    ASSERT_EQ(joined->ReadSamples(98, samples.data(), 10, &delivered), KU_S_OK);
    EXPECT_EQ(delivered, 2u);
    ASSERT_EQ(joined->ReadSamples(100, samples.data(), 10, &delivered), KU_S_OK);
    EXPECT_EQ(second->reads.back(), (std::pair<int64_t, int64_t>{0, 10}));
    EXPECT_EQ(joined->ReadSamples(150, samples.data(), 1, &delivered), KU_E_OUT_OF_RANGE);
    std::shared_ptr<IKuReadAudioStream> none;
    EXPECT_EQ(MakeSynthesizedAudioStream({nullptr, first}, none), KU_E_NO_STREAM);
}
