// Picture attributes, host buffers and images, the pools and their two
// caches, and the process-wide counters and free lists.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "imaging/GpuResources.h"
#include "imaging/ImageAttributes.h"
#include "imaging/Pools.h"

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

// Keys unique to each test, so that cache contents of earlier tests in the
// same process do not meet.
int64_t NextKey()
{
    static int64_t key = 1000;
    return ++key;
}

} // namespace

TEST(ImageAttributes, RowAndPictureBytesByPixelType)
{
    struct Case
    {
        uint32_t pixelType;
        int32_t width, height;
        uint32_t rowBytes, imageBytes;
    };
    const Case cases[] = {
        {256, 1920, 1080, 7680, 7680u * 1080},
        {257, 10, 2, 80, 160}, {258, 10, 2, 80, 160}, {259, 10, 2, 80, 160}, {260, 10, 2, 160, 320},
        {1024, 10, 2, 30, 60}, {1025, 10, 2, 30, 60}, {1026, 10, 2, 60, 120}, {1027, 10, 2, 60, 120},
        {1028, 10, 2, 120, 240}, {1029, 10, 2, 40, 80}, {1030, 10, 2, 80, 160}, {1031, 10, 2, 80, 160},
        {4096, 10, 2, 20, 40}, {4097, 10, 2, 20, 40}, {4099, 10, 2, 40, 80}, {4100, 10, 2, 80, 160},
        {65536, 10, 2, 80, 160},
        // v210: 128 bytes for every started group of 48 pixels.
        {4098, 1920, 1080, 5120, 5529600}, {4098, 1280, 720, 3456, 3456u * 720}, {4098, 1, 1, 128, 128},
        // Planar: no row bytes; 4:2:0 sizes from sizes rounded up to even.
        {8192, 1920, 1080, 0, 3110400}, {8192, 1919, 1079, 0, 3110400}, {8193, 1920, 1080, 0, 3110400},
        {8194, 1920, 1080, 0, 3110400}, {8195, 1920, 1080, 0, 4147200}, {8196, 1920, 1080, 0, 6220800},
        {8197, 1920, 1080, 0, 6220800}, {8198, 1920, 1080, 0, 8294400}, {8199, 1920, 1080, 0, 8294400},
        {512, 1920, 1080, 0, 12441600}, {513, 1920, 1080, 0, 12441600},
        // Unknown codes.
        {0, 1920, 1080, 0, 0}, {261, 1920, 1080, 0, 0}, {1032, 1920, 1080, 0, 0},
        // A picture beyond 32 bits of bytes has no size rather than a
        // wrapped one.
        {260, 16384, 16384, 262144, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.pixelType << " " << c.width << "x" << c.height);
        auto a = MakeImageAttributes(c.width, c.height, c.pixelType);
        EXPECT_EQ(c.rowBytes, a->GetRowBytes());
        EXPECT_EQ(c.imageBytes, a->GetImageSize());
        // The display rectangle never changes the byte sizes.
        auto shown = MakeImageAttributes(c.width, c.height, 8, 4, c.width / 2, c.height / 2, true, c.pixelType);
        EXPECT_EQ(a->GetRowBytes(), shown->GetRowBytes());
        EXPECT_EQ(a->GetImageSize(), shown->GetImageSize());
    }
}

TEST(ImageAttributes, FlagDisplayRectangleAndGpuFormats)
{
    auto rgba = MakeImageAttributes(64, 32, 256);
    EXPECT_FALSE(rgba->GetFlag());
    EXPECT_TRUE(MakeImageAttributes(64, 32, 1024)->GetFlag());
    EXPECT_EQ(0, rgba->GetDisplayOffsetX());
    EXPECT_EQ(0, rgba->GetDisplayOffsetY());
    EXPECT_EQ(64, rgba->GetDisplayWidth());
    EXPECT_EQ(32, rgba->GetDisplayHeight());
    auto full = MakeImageAttributes(1920, 1088, 8, 0, 1920, 1080, false, 8192);
    EXPECT_EQ(8, full->GetDisplayOffsetY());
    EXPECT_EQ(1080, full->GetDisplayHeight());
    EXPECT_FALSE(full->GetFlag());

    struct Row
    {
        uint32_t pixelType, cl, glInternal, glType;
        bool group;
    } rows[] = {
        {256, 0x10D2, 0x8058, 0x1401, true}, {257, 0x10D3, 0x805B, 0x1403, true},
        {258, 0x10D8, 0x805B, 0x1402, true}, {259, 0x10DD, 0x881A, 0x140B, true},
        {260, 0x10DE, 0x8814, 0x1406, true},
        // In the group by its bits, yet without GPU formats.
        {261, 0, 0, 0, true}, {8192, 0, 0, 0, false}, {1024, 0, 0, 0, false},
    };
    for (const Row& r : rows)
    {
        ImageAttributes a(4, 4, r.pixelType);
        EXPECT_EQ(r.cl, a.GetCLChannelType()) << r.pixelType;
        EXPECT_EQ(r.glInternal, a.GetGLInternalFormat()) << r.pixelType;
        EXPECT_EQ(r.glType, a.GetGLPixelType()) << r.pixelType;
        EXPECT_EQ(r.group, IsRgbaPixelType(r.pixelType)) << r.pixelType;
    }
}

TEST(Buffers, ReadersShareOneMappingAndAWriterWaitsForTheLast)
{
    auto buffer = MakeBufferPool()->Allocate(64);
    ASSERT_EQ(64u, buffer->GetSize());
    void* first = buffer->Map(kMapRead);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, buffer->Map(kMapRead));
    EXPECT_TRUE(buffer->IsMapped());

    std::atomic<bool> written{false};
    std::thread writer([&] {
        void* p = buffer->Map(kMapWrite);
        static_cast<uint8_t*>(p)[0] = 7;
        written = true;
        buffer->Unmap();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(written) << "two readers hold the mapping";
    buffer->Unmap();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(written) << "one reader still holds it";
    EXPECT_TRUE(buffer->IsMapped());
    buffer->Unmap();
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_FALSE(buffer->IsMapped());
    // An unmap nobody asked for changes nothing.
    buffer->Unmap();
    EXPECT_EQ(7, static_cast<uint8_t*>(buffer->Map(kMapRead))[0]);
    buffer->Unmap();
}

TEST(Buffers, AccessOutsideTheTableIsExclusive)
{
    auto buffer = MakeBufferPool()->Allocate(16);
    ASSERT_NE(nullptr, buffer->Map(99));
    std::atomic<bool> read{false};
    std::thread reader([&] {
        buffer->Map(kMapRead);
        read = true;
        buffer->Unmap();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(read);
    buffer->Unmap();
    reader.join();
    EXPECT_TRUE(read);
}

TEST(Buffers, ReleasedHostBlocksWaitForTheNextBufferOfTheirSize)
{
    auto pool = MakeBufferPool();
    void* remembered = nullptr;
    {
        auto buffer = pool->Allocate(12345);
        remembered = buffer->Map(kMapWrite);
        buffer->Unmap();
    }
    auto again = pool->Allocate(12345);
    EXPECT_EQ(remembered, again->Map(kMapRead)) << "the released block came back";
    again->Unmap();
    // At most four wait; a fifth pushes the oldest out.
    for (uint32_t size = 1; size <= 6; ++size)
        pool->Allocate(size);
    EXPECT_EQ(4u, FreeMemoryCount());
    EXPECT_EQ(pool, again->GetPool());
}

TEST(Buffers, APoolGoneLeavesItsBuffersWithoutOne)
{
    std::shared_ptr<IBuffer> buffer;
    {
        auto pool = MakeBufferPool();
        buffer = pool->Allocate(8);
        EXPECT_EQ(pool, buffer->GetPool());
    }
    EXPECT_EQ(nullptr, buffer->GetPool());
}

TEST(Images, HostImagesAndTheirMapGuard)
{
    auto pool = MakeImagePool();
    auto image = pool->CreateImage(MakeImageAttributes(1920, 1080, 4098));
    ASSERT_TRUE(image);
    EXPECT_EQ(1920, image->GetWidth());
    EXPECT_EQ(4098u, image->GetPixelType());
    EXPECT_FALSE(image->HasGLInterop());
    EXPECT_EQ(0u, image->GetRowBytes()) << "not mapped";
    EXPECT_EQ(5529600u, image->GetSize());
    EXPECT_FLOAT_EQ(1.0f, image->GetUserFloat());
    EXPECT_EQ(0u, image->MapForGL(0)) << "no GPU";
    {
        ImageMapGuard guard(image, kMapWrite);
        ASSERT_NE(nullptr, guard.Data());
        EXPECT_EQ(5120u, guard.RowBytes());
        static_cast<uint8_t*>(guard.Data())[5] = 42;
    }
    // The guard unmapped exactly once: a writer gets in at once.
    {
        ImageMapGuard guard(image, kMapReadWrite);
        EXPECT_EQ(42, static_cast<uint8_t*>(guard.Data())[5]);
    }
    auto like = pool->CreateImageLike(image);
    ASSERT_TRUE(like);
    EXPECT_EQ(1080, like->GetHeight());
    EXPECT_EQ(pool, image->GetPool());
    EXPECT_EQ(nullptr, pool->CreateImage(nullptr));
}

TEST(Caches, LeastRecentlyUsedLeavesFirst)
{
    auto pool = MakeBufferPool();
    const int64_t a = NextKey(), b = NextKey(), c = NextKey();
    const uint64_t before = GetBufferCacheTotal(0);
    SetBufferCacheLimit(static_cast<int32_t>(before + 200 * kMiB));
    pool->Put(pool->Allocate(80 * kMiB), &a);
    pool->Put(pool->Allocate(80 * kMiB), &b);
    pool->Put(pool->Allocate(80 * kMiB), &c);
    EXPECT_FALSE(pool->Get(&a)) << "the first went";
    EXPECT_TRUE(pool->Get(&b));
    EXPECT_TRUE(pool->Get(&c));
    EXPECT_EQ(before + 160 * kMiB, GetBufferCacheTotal(0));

    // Fetched between the puts, the first stays and the second goes.
    const int64_t d = NextKey(), e = NextKey(), f = NextKey();
    SetBufferCacheLimit(0);
    SetBufferCacheLimit(200 * kMiB);
    pool->Put(pool->Allocate(80 * kMiB), &d);
    pool->Put(pool->Allocate(80 * kMiB), &e);
    EXPECT_TRUE(pool->Get(&d));
    pool->Put(pool->Allocate(80 * kMiB), &f);
    EXPECT_TRUE(pool->Get(&d));
    EXPECT_FALSE(pool->Get(&e));
    SetBufferCacheLimit(0xC800000);
    EXPECT_EQ(0xC800000u, GetBufferCacheLimit());
}

TEST(Caches, ASecondPutKeepsTheFirstBufferAndCorrectsTheSize)
{
    auto pool = MakeBufferPool();
    const int64_t key = NextKey();
    auto first = pool->Allocate(100);
    pool->Put(first, &key);
    const uint64_t total = GetBufferCacheTotal(0);
    pool->Put(pool->Allocate(300), &key);
    EXPECT_EQ(first, pool->Get(&key));
    EXPECT_EQ(total + 200, GetBufferCacheTotal(0));
}

TEST(Caches, LimitsPoolsAndKeys)
{
    // 150 MiB fits the primary cache only.
    auto primary = MakeImagePool();
    std::shared_ptr<IImagePool> secondary = MakeImagePool(nullptr, false);
    EXPECT_FALSE(primary->UsesSecondaryCache());
    EXPECT_TRUE(secondary->UsesSecondaryCache());
    EXPECT_EQ(0x6400000u, GetBufferCacheLimit(1));
    const int64_t key = NextKey();
    auto big = MakeImageAttributes(150 * 1024 * 1024 / 4, 1, 256);
    primary->Put(primary->CreateImage(big), &key);
    secondary->Put(secondary->CreateImage(big), &key);
    EXPECT_TRUE(primary->Get(&key));
    EXPECT_FALSE(secondary->Get(&key));

    // Two pools with one caller key never meet.
    auto one = MakeBufferPool(), two = MakeBufferPool();
    const int64_t shared = NextKey();
    one->Put(one->Allocate(10), &shared);
    EXPECT_TRUE(one->Get(&shared));
    EXPECT_FALSE(two->Get(&shared));
    auto* a = dynamic_cast<BufferPool*>(one.get());
    auto* b = dynamic_cast<BufferPool*>(two.get());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetPoolNumber() + 1, b->GetPoolNumber());

    // A pool gone leaves its entries counted until they are pushed out.
    uint64_t total = 0;
    {
        auto gone = MakeBufferPool();
        const int64_t k = NextKey();
        total = GetBufferCacheTotal(0);
        gone->Put(gone->Allocate(4096), &k);
    }
    EXPECT_EQ(total + 4096, GetBufferCacheTotal(0));
}

TEST(Pools, MaxImageSizeAndSharedContexts)
{
    auto plain = MakeImagePool();
    uint32_t w = 0, h = 0;
    for (bool halve : {false, true})
        for (double aspect : {0.0, 16.0 / 9})
        {
            plain->GetMaxImageSize(halve, aspect, &w, &h);
            EXPECT_EQ(4096u, w);
            EXPECT_EQ(4096u, h);
        }
    auto record = [](uint32_t side) {
        return MakeGPUInfo(nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, false, 0, 0, side, side, 67108864);
    };
    auto gpu = MakeImagePool(record(16384), true);
    gpu->GetMaxImageSize(false, 16.0 / 9, &w, &h);
    EXPECT_EQ(10923u, w);
    EXPECT_EQ(6144u, h);
    gpu->GetMaxImageSize(true, 0, &w, &h);
    EXPECT_EQ(8192u, w);
    EXPECT_EQ(8192u, h);
    MakeImagePool(record(6000), true)->GetMaxImageSize(true, 0, &w, &h);
    EXPECT_EQ(4096u, w);
    EXPECT_EQ(4096u, h);

    EXPECT_TRUE(plain->SharesContextWith(MakeImagePool()));
    // A record without context, upload and download queues is no device:
    // its images are host memory.
    auto image = gpu->CreateImage(MakeImageAttributes(8, 8, 256));
    ASSERT_TRUE(image);
    EXPECT_EQ(256u, image->GetSize());
    EXPECT_FALSE(gpu->UseGLInterop());
    EXPECT_EQ(0u, gpu->GetFlags());
}

TEST(GpuInfoRecords, InteropNeedsTheSwitchAndTheBit)
{
    auto make = [](uint32_t flags, bool interop) {
        return MakeGPUInfo(nullptr, 7, nullptr, nullptr, nullptr, nullptr, flags, interop, 1, 0, 1, 1, 1);
    };
    EXPECT_FALSE(make(0x10, true)->UseGLInterop());
    EXPECT_FALSE(make(0x20, false)->UseGLInterop());
    EXPECT_TRUE(make(0x20, true)->UseGLInterop());
    EXPECT_EQ(1, make(0, false)->GetBufferHostMode()) << "modes other than 2 are kept as given";
    EXPECT_EQ(7u, make(0, false)->GetAuxHandle());
    EXPECT_EQ(-3, MakeGPUInfo(nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, false, -3, 0, 1, 1, 1)
                      ->GetBufferHostMode());
    EXPECT_FALSE(IsUsableGpu(make(0, false)));
}

TEST(GpuCounters, AddRemoveAndPeaks)
{
    EXPECT_EQ(5, GpuObjectStatsCount());
    GpuObjectStats stats(u"Test", true);
    const int32_t totals = GpuObjectTotals().count;
    stats.Add(1000);
    stats.Add(500);
    stats.Remove(1000);
    EXPECT_EQ(1, stats.Count());
    EXPECT_EQ(500, stats.Bytes());
    EXPECT_EQ(2, stats.PeakCount());
    EXPECT_EQ(1500, stats.PeakBytes());
    EXPECT_EQ(totals + 1, GpuObjectTotals().count);
    EXPECT_EQ(u"Test 1/500 [2/1500]", stats.Describe());
    stats.Remove(500);
    // A host block counts on "Memory" only, which is no GPU memory.
    const int32_t memory = MemoryStats().Count();
    const int32_t gpuTotals = GpuObjectTotals().count;
    {
        auto buffer = MakeBufferPool()->Allocate(987654);
        EXPECT_EQ(memory + 1, MemoryStats().Count());
        EXPECT_EQ(gpuTotals, GpuObjectTotals().count);
    }
}

TEST(GpuCounters, TheFiveKindsTheirListsCachesAndLocks)
{
    struct Kind
    {
        GpuObjectStats& stats;
        const char16_t* name;
        bool towardGpu;
    };
    const Kind kinds[] = {
        {ClBufferStats(), u"CLBuffer", true},   {ClGlInteropImageStats(), u"CLGLInteropImage", true},
        {ClImageStats(), u"CLImage", true},     {GlTextureStats(), u"GLTexture", true},
        {MemoryStats(), u"Memory", false},
    };
    for (const Kind& kind : kinds)
    {
        EXPECT_EQ(std::u16string(kind.name), kind.stats.Name());
        EXPECT_EQ(kind.towardGpu, kind.stats.Enabled()) << std::string(kind.name, kind.name + 3);
        // Only the GPU kinds move the totals; a release keeps the peaks.
        const int64_t bytes = GpuObjectTotals().bytes;
        const int32_t count = kind.stats.Count();
        kind.stats.Add(1000);
        EXPECT_EQ(bytes + (kind.towardGpu ? 1000 : 0), GpuObjectTotals().bytes);
        EXPECT_EQ(count + 1, kind.stats.Count());
        const int64_t peak = kind.stats.PeakBytes();
        kind.stats.Remove(1000);
        EXPECT_EQ(bytes, GpuObjectTotals().bytes);
        EXPECT_EQ(peak, kind.stats.PeakBytes());
        EXPECT_GE(GpuObjectTotals().peakBytes, kind.towardGpu ? 1000 : 0);
    }

    EXPECT_STREQ("FreeMemorys", FreeMemorys().Name());
    EXPECT_STREQ("FreeCLBuffers", FreeCLBuffers().Name());
    EXPECT_STREQ("FreeCLImages", FreeCLImages().Name());
    EXPECT_STREQ("FreeCLGLInteropImages", FreeCLGLInteropImages().Name());
    EXPECT_STREQ("FreeGLTextures", FreeGLTextures().Name());
    EXPECT_STREQ("KuCache", BufferCacheSlot(1).lock.Name());
    EXPECT_EQ(209715200u, GetBufferCacheLimit(0));
    EXPECT_EQ(104857600u, GetBufferCacheLimit(1));
    EXPECT_STREQ("Image::clCreateImage", CreateImageMutex().Name());
}

TEST(GpuCounters, ManyThreadsAllocateAndReleaseAtOnce)
{
    // Every host block alive is either in use or waiting in its free list,
    // so once the threads are done the two have moved alike.
    const int32_t liveBefore = MemoryStats().Count();
    const int64_t freeBefore = static_cast<int64_t>(FreeMemoryCount());
    const int32_t clBuffers = ClBufferStats().Count();
    const int64_t gpuBytes = GpuObjectTotals().bytes;
    auto pool = MakeBufferPool();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&pool, t] {
            for (int i = 0; i < 500; ++i)
            {
                ClBufferStats().Add(64);
                pool->Allocate(4096 + 64 * ((t + i) % 3));
                ClBufferStats().Remove(64);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(static_cast<int64_t>(FreeMemoryCount()) - freeBefore, MemoryStats().Count() - liveBefore);
    EXPECT_EQ(clBuffers, ClBufferStats().Count());
    EXPECT_EQ(gpuBytes, GpuObjectTotals().bytes);
    EXPECT_GE(ClBufferStats().PeakCount(), 1);
}
