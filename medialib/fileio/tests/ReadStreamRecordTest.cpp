#include <gtest/gtest.h>

#include "fileio/KuFileClasses.h"
#include "fileio/KuReadStream.h"

TEST(VideoStreamFormat, DefaultsAreThoseOfAnUnknownStream)
{
    VideoStreamFormat format;
    ASSERT_NE(format.imageAttributes, nullptr);
    EXPECT_EQ(format.imageAttributes->GetWidth(), 0u);
    EXPECT_EQ(format.imageAttributes->GetHeight(), 0u);
    EXPECT_EQ(format.imageAttributes->GetPixelType(), 0u);
    EXPECT_EQ(format.rateNumerator, 0u);
    EXPECT_EQ(format.rateDenominator, 0u);
    EXPECT_EQ(format.interlaceType, 0);
    EXPECT_EQ(format.pixelAspectRatio, 1.0);
    EXPECT_EQ(format.frameRate, 0.0);
    EXPECT_EQ(format.startTime, 0);
    EXPECT_EQ(format.timeFormat, -1);
    EXPECT_EQ(format.transferFlags, 0u);
}

TEST(VideoStreamFormat, CopySharesAttributesAndSetTimingReplacesThem)
{
    VideoStreamFormat format;
    format.imageAttributes = MakeImageAttributes(1920, 1080, 8192);
    format.bitRate = 50000000;
    VideoStreamFormat copy = format;
    EXPECT_EQ(copy.imageAttributes, format.imageAttributes);
    EXPECT_EQ(copy.bitRate, 50000000);

    copy.SetTiming(25.0, 1, 4.0 / 3.0);
    EXPECT_NE(copy.imageAttributes, format.imageAttributes);
    EXPECT_EQ(copy.imageAttributes->GetWidth(), 0u);
    EXPECT_EQ(copy.frameRate, 25.0);
    EXPECT_EQ(copy.interlaceType, 1);
    EXPECT_DOUBLE_EQ(copy.pixelAspectRatio, 4.0 / 3.0);
    // The rest is left as it was.
    EXPECT_EQ(copy.bitRate, 50000000);
    EXPECT_EQ(format.imageAttributes->GetWidth(), 1920u);
}

TEST(StreamDecodeOptions, DefaultsAskForI420AtFullQuality)
{
    StreamDecodeOptions options;
    EXPECT_EQ(options.quality, 1.0);
    EXPECT_EQ(options.sizeFactor, 1.0);
    EXPECT_EQ(options.keepNativePixelType, 0);
    EXPECT_EQ(options.outputPixelType, 8192);
    EXPECT_EQ(options.reserved[0], 0);
    EXPECT_EQ(options.reserved[1], 0);
    EXPECT_DOUBLE_EQ(options.defaultFrameRate, 23.976);
}

namespace {

class TestCollection : public KuFileIOHandlerCollectionImpl
{
public:
    using KuFileIOHandlerCollectionImpl::KuFileIOHandlerCollectionImpl;
    HRESULT CreateReadClass(std::shared_ptr<IKuReadFileClass>& out, const GUID& id) override
    {
        out.reset();
        return OffersReadClass(id) ? KU_E_NOTIMPL : KU_E_INVALIDARG;
    }
    HRESULT CreateRenderClass(std::shared_ptr<IKuRenderFileClass>& out, const GUID& id) override
    {
        out.reset();
        return OffersRenderClass(id) ? KU_E_NOTIMPL : KU_E_INVALIDARG;
    }
};

} // namespace

TEST(HandlerCollection, AnswersItsIdNameAndClassesInOrder)
{
    const GUID collectionId{0xE20F70B4, 0xDCB1, 0x4690, {0x9B, 0x2F, 0x8E, 0x28, 0x92, 0xB0, 0x99, 0x20}};
    const GUID readA{1, 0, 0, {}}, readB{2, 0, 0, {}}, render{3, 0, 0, {}}, other{4, 0, 0, {}};
    TestCollection collection(collectionId, u"Kuvo Wave File I/O Handler Collection", {readB, readA}, {render});

    GUID id{};
    EXPECT_EQ(collection.GetCollectionID(&id), KU_S_OK);
    EXPECT_EQ(id, collectionId);
    EXPECT_EQ(collection.GetCollectionID(nullptr), KU_E_POINTER);
    _KuString name;
    collection.GetName(name);
    EXPECT_EQ(name, u"Kuvo Wave File I/O Handler Collection");
    std::vector<GUID> ids;
    collection.GetReadClassIDs(ids);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], readB);
    EXPECT_EQ(ids[1], readA);
    collection.GetRenderClassIDs(ids);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0], render);

    std::shared_ptr<IKuReadFileClass> readClass;
    EXPECT_EQ(collection.CreateReadClass(readClass, other), KU_E_INVALIDARG);
    std::shared_ptr<IKuRenderFileClass> renderClass;
    EXPECT_EQ(collection.CreateRenderClass(renderClass, readA), KU_E_INVALIDARG);
}
