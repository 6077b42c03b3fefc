#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "imaging/ImageAttributes.h"
#include "imaging/Pools.h"

TEST(ImageAttributes, RowBytesByPixelType)
{
    struct Case { uint32_t pixelType; uint32_t width; uint32_t rowBytes; };
    const Case cases[] = {
        {256, 1920, 7680}, {1029, 10, 40}, {4099, 10, 40},
        {257, 10, 80}, {258, 10, 80}, {259, 10, 80}, {1030, 10, 80}, {1031, 10, 80}, {4100, 10, 80}, {65536, 10, 80},
        {260, 10, 160},
        {1024, 10, 30}, {1025, 10, 30},
        {1026, 10, 60}, {1027, 10, 60},
        {1028, 10, 120},
        {4096, 10, 20}, {4097, 10, 20},
        // v210: rows padded to whole groups of 48 pixels, 128 bytes each.
        {4098, 1, 128}, {4098, 48, 128}, {4098, 49, 256}, {4098, 1920, 5120},
        // Planar and unknown types have no row bytes.
        {8192, 1920, 0}, {0, 1920, 0}, {12345, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.pixelType << " width " << c.width);
        EXPECT_EQ(MakeImageAttributes(c.width, 4, c.pixelType)->GetRowBytes(), c.rowBytes);
    }
}

TEST(ImageAttributes, ActiveAreaIsTheFullPictureUntilNarrowed)
{
    auto attributes = MakeImageAttributes(1920, 1080, 256);
    EXPECT_EQ(attributes->GetActiveTop(), 0u);
    EXPECT_EQ(attributes->GetActiveLeft(), 0u);
    EXPECT_EQ(attributes->GetActiveWidth(), 1920u);
    EXPECT_EQ(attributes->GetActiveHeight(), 1080u);
    attributes->SetActiveArea(8, 0, 1920, 1072);
    EXPECT_EQ(attributes->GetActiveTop(), 8u);
    EXPECT_EQ(attributes->GetActiveHeight(), 1072u);
    EXPECT_EQ(attributes->GetHeight(), 1080u);
}

TEST(ImagePool, PicturesHaveTheMemoryOfTheirLayout)
{
    struct Case { uint32_t width, height, pixelType; uint64_t size; };
    const Case cases[] = {
        {1920, 1080, 256, 1920ull * 1080 * 4},
        {1920, 1080, 4098, 5120ull * 1080},
        // I420 with odd sizes rounds the chroma planes up.
        {3, 3, 8192, 9 + 2 * 4},
        {1920, 1080, 8192, 1920ull * 1080 * 3 / 2},
    };
    auto pool = MakeImagePool();
    for (const Case& c : cases) {
        std::shared_ptr<IImage> image;
        ASSERT_EQ(pool->GetImage(image, MakeImageAttributes(c.width, c.height, c.pixelType)), 0);
        EXPECT_EQ(image->GetSize(), c.size);
        EXPECT_EQ(image->GetWidth(), c.width);
        EXPECT_EQ(image->GetPixelType(), c.pixelType);
    }
    std::shared_ptr<IImage> image;
    EXPECT_EQ(pool->GetImage(image, nullptr), static_cast<int32_t>(0x80070057));
    EXPECT_EQ(image, nullptr);
}

TEST(ImagePool, UnknownLayoutCannotBeMapped)
{
    std::shared_ptr<IImage> image;
    ASSERT_EQ(MakeImagePool()->GetImage(image, MakeImageAttributes(16, 16, 12345)), 0);
    EXPECT_EQ(image->Map(kMapRead), nullptr);
}

TEST(ImagePool, KeepsPicturesUnderTheirKey)
{
    auto pool = MakeImagePool();
    std::shared_ptr<IImage> a, b, found;
    pool->GetImage(a, MakeImageAttributes(2, 2, 256));
    pool->GetImage(b, MakeImageAttributes(2, 2, 256));
    const int64_t key5 = 5, key6 = 6, key7 = 7;
    pool->StoreImage(a, &key5);
    pool->StoreImage(b, &key6);
    pool->FindImage(found, &key5);
    EXPECT_EQ(found, a);
    pool->FindImage(found, &key6);
    EXPECT_EQ(found, b);
    pool->FindImage(found, &key7);
    EXPECT_EQ(found, nullptr);
}

TEST(ImageMapping, WriterWaitsForTheReaderToUnmap)
{
    std::shared_ptr<IImage> image;
    ASSERT_EQ(MakeImagePool()->GetImage(image, MakeImageAttributes(4, 4, 256)), 0);
    uint8_t* pixels = image->Map(kMapRead);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(image->GetRowBytes(), 16u);

    std::atomic<bool> written{false};
    std::thread writer([&] {
        uint8_t* out = image->Map(kMapWrite);
        out[0] = 0x5A;
        written = true;
        image->Unmap();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(written.load());
    EXPECT_EQ(pixels[0], 0);
    image->Unmap();
    writer.join();
    EXPECT_TRUE(written.load());
    // After the writer is gone a reader maps again and sees its byte.
    EXPECT_EQ(image->Map(kMapRead)[0], 0x5A);
    image->Unmap();
}

TEST(ImageMapping, ReadersShareTheMapping)
{
    std::shared_ptr<IImage> image;
    ASSERT_EQ(MakeImagePool()->GetImage(image, MakeImageAttributes(4, 4, 256)), 0);
    ASSERT_NE(image->Map(kMapRead), nullptr);
    std::atomic<bool> mapped{false};
    std::thread reader([&] {
        mapped = image->Map(kMapRead) != nullptr;
        image->Unmap();
    });
    reader.join();
    EXPECT_TRUE(mapped.load());
    image->Unmap();
}

TEST(BufferPool, NumberedFromOneCounterAndGivesBuffersOfTheSize)
{
    auto first = MakeBufferPool();
    auto second = MakeBufferPool();
    EXPECT_GT(second->GetPoolNumber(), first->GetPoolNumber());
    std::shared_ptr<IBuffer> buffer;
    ASSERT_EQ(first->GetBuffer(buffer, 4096), 0);
    EXPECT_EQ(buffer->GetSize(), 4096u);
    uint8_t* data = buffer->Map(kMapWrite);
    ASSERT_NE(data, nullptr);
    data[4095] = 1;
    buffer->Unmap();
    EXPECT_EQ(buffer->Map(kMapRead)[4095], 1);
    buffer->Unmap();
}
