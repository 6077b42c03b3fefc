// Buffers and images on an OpenCL device (the CPU device of pocl in tests):
// the three ways the host reaches device buffers, image objects copied or
// mapped in place, the free lists of device allocations, and the failing
// OpenGL interop of a runtime that shares no OpenGL context.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/KuAsyncErrorQueue.h"
#include "imaging/GpuResources.h"
#include "imaging/Pools.h"

namespace {

class OpenClDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cl_platform_id platform = nullptr;
        cl_uint count = 0;
        if (clGetPlatformIDs(1, &platform, &count) != CL_SUCCESS || count == 0 ||
            clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &m_device, nullptr) != CL_SUCCESS)
            GTEST_SKIP() << "no OpenCL device";
        cl_int status = 0;
        m_context = clCreateContext(nullptr, 1, &m_device, nullptr, nullptr, &status);
        ASSERT_EQ(CL_SUCCESS, status);
        for (cl_command_queue* queue : {&m_upload, &m_image, &m_download})
        {
            *queue = clCreateCommandQueue(m_context, m_device, 0, &status);
            ASSERT_EQ(CL_SUCCESS, status);
        }
    }
    void TearDown() override
    {
        for (cl_command_queue queue : {m_upload, m_image, m_download})
            if (queue)
                clReleaseCommandQueue(queue);
        if (m_context)
            clReleaseContext(m_context);
    }
    std::shared_ptr<IGPUInfo> Gpu(int32_t bufferMode, int32_t imageMode = 0, uint32_t flags = 0, bool interop = false)
    {
        return MakeGPUInfo(m_device, 0, m_context, m_upload, m_image, m_download, flags, interop, bufferMode,
                           imageMode, 8192, 8192, uint64_t(1) << 30);
    }
    // The device buffer's bytes, read past the buffer's own maps.
    std::vector<uint8_t> DeviceBytes(const std::shared_ptr<IBuffer>& buffer, size_t size)
    {
        std::vector<uint8_t> bytes(size);
        cl_mem memory = buffer->MapForDevice();
        EXPECT_TRUE(memory);
        if (memory)
        {
            EXPECT_EQ(CL_SUCCESS,
                      clEnqueueReadBuffer(m_download, memory, CL_TRUE, 0, size, bytes.data(), 0, nullptr, nullptr));
        }
        buffer->Unmap();
        return bytes;
    }

    cl_device_id m_device = nullptr;
    cl_context m_context = nullptr;
    cl_command_queue m_upload = nullptr, m_image = nullptr, m_download = nullptr;
};

} // namespace

TEST_F(OpenClDevice, EachHostModeCarriesBytesToTheDeviceAndBack)
{
    for (int32_t mode : {0, 1, 2})
    {
        SCOPED_TRACE(mode);
        auto gpu = Gpu(mode);
        EXPECT_EQ(mode, gpu->GetBufferHostMode()) << "this device shares the host's memory";
        auto pool = MakeBufferPool(gpu);
        auto buffer = pool->Allocate(4096);
        EXPECT_EQ(4096u, buffer->GetSize());
        auto* bytes = static_cast<uint8_t*>(buffer->Map(kMapWrite));
        ASSERT_NE(nullptr, bytes);
        for (int i = 0; i < 4096; ++i)
            bytes[i] = static_cast<uint8_t>(i * 7 + mode);
        buffer->Unmap();
        const std::vector<uint8_t> device = DeviceBytes(buffer, 4096);
        for (int i = 0; i < 4096; i += 511)
            EXPECT_EQ(static_cast<uint8_t>(i * 7 + mode), device[static_cast<size_t>(i)]) << i;
        // A read map brings the device's bytes back.
        cl_mem memory = buffer->MapForDevice();
        const uint8_t pattern = 0x5A;
        ASSERT_EQ(CL_SUCCESS, clEnqueueFillBuffer(m_upload, memory, &pattern, 1, 0, 4096, 0, nullptr, nullptr));
        clFinish(m_upload);
        buffer->Unmap();
        const auto* read = static_cast<const uint8_t*>(buffer->Map(kMapRead));
        ASSERT_NE(nullptr, read);
        EXPECT_EQ(0x5A, read[100]);
        EXPECT_EQ(0x5A, read[4095]);
        buffer->Unmap();
    }
}

TEST_F(OpenClDevice, WithoutHostAccessMapsAreNullYetHeld)
{
    auto buffer = MakeBufferPool(Gpu(-1))->Allocate(64);
    EXPECT_EQ(nullptr, buffer->Map(kMapRead));
    EXPECT_TRUE(buffer->IsMapped());
    EXPECT_EQ(nullptr, buffer->Map(kMapRead)) << "a second reader joins";
    buffer->Unmap();
    buffer->Unmap();
    EXPECT_FALSE(buffer->IsMapped());
    // The last reader gave up a shared hold: a writer gets in.
    EXPECT_EQ(nullptr, buffer->Map(kMapWrite));
    buffer->Unmap();
}

TEST_F(OpenClDevice, DeviceBuffersReturnToTheirFreeListWithTheirEvent)
{
    auto pool = MakeBufferPool(Gpu(0));
    // Handed to the device without an event: not reused.
    {
        auto buffer = pool->Allocate(3000);
        buffer->MapForDevice();
        buffer->Unmap();
    }
    const size_t before = FreeCLBufferCount();
    {
        auto buffer = pool->Allocate(3000);
        EXPECT_EQ(before, FreeCLBufferCount()) << "nothing to take";
        buffer->MapForDevice();
        buffer->Unmap();
        cl_event event = clCreateUserEvent(m_context, nullptr);
        buffer->SetDeviceEvent(event);
        clReleaseEvent(event);
        // The list skips it until its event completes.
        auto other = pool->Allocate(3000);
        clSetUserEventStatus(event, CL_COMPLETE);
    }
    EXPECT_GE(FreeCLBufferCount(), 1u);
    // Eleven released: the ten newest wait.
    {
        std::vector<std::shared_ptr<IBuffer>> buffers;
        for (int i = 0; i < 11; ++i)
            buffers.push_back(pool->Allocate(1000 + static_cast<uint32_t>(i)));
    }
    EXPECT_EQ(10u, FreeCLBufferCount());
    // Another context's or other flags' buffers are never taken.
    cl_int status = 0;
    cl_context other = clCreateContext(nullptr, 1, &m_device, nullptr, nullptr, &status);
    auto foreign = TakeCLBuffer(other, m_upload, 1005, CL_MEM_READ_WRITE);
    cl_context owner = nullptr;
    clGetMemObjectInfo(foreign->memory, CL_MEM_CONTEXT, sizeof owner, &owner, nullptr);
    EXPECT_EQ(other, owner);
    EXPECT_EQ(10u, FreeCLBufferCount());
    auto flagged = TakeCLBuffer(m_context, m_upload, 1006, CL_MEM_READ_ONLY);
    EXPECT_EQ(10u, FreeCLBufferCount());
    auto same = TakeCLBuffer(m_context, m_upload, 1007, CL_MEM_READ_WRITE);
    EXPECT_EQ(9u, FreeCLBufferCount());
    foreign.reset();
    clReleaseContext(other);
}

TEST_F(OpenClDevice, FourChannelImagesAreOpenClImagesOthersBuffers)
{
    for (int32_t mode : {0, 1})
    {
        SCOPED_TRACE(mode);
        auto pool = MakeImagePool(Gpu(0, mode), true);
        auto image = pool->CreateImage(MakeImageAttributes(64, 16, 256));
        ASSERT_TRUE(image);
        EXPECT_EQ(0u, image->GetSize()) << "an image object has no size until mapped";
        auto* pixels = static_cast<uint8_t*>(image->Map(kMapWrite));
        ASSERT_NE(nullptr, pixels);
        const uint32_t row = image->GetRowBytes();
        EXPECT_GE(row, 256u);
        EXPECT_EQ(16 * row, image->GetSize());
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 256; ++x)
                pixels[y * row + x] = static_cast<uint8_t>(x + y);
        image->Unmap();
        EXPECT_EQ(0u, image->GetRowBytes());
        {
            ImageMapGuard guard(image, kMapRead);
            const auto* back = static_cast<const uint8_t*>(guard.Data());
            ASSERT_NE(nullptr, back);
            EXPECT_EQ(static_cast<uint8_t>(17 + 3), back[3 * guard.RowBytes() + 17]);
        }
        EXPECT_TRUE(image->MapForDevice(0));
        image->Unmap();
        // Another pixel type keeps its pixels in a device buffer.
        auto planar = pool->CreateImage(MakeImageAttributes(64, 16, 8192));
        EXPECT_EQ(1536u, planar->GetSize());
        EXPECT_TRUE(planar->MapForDevice(0));
        planar->Unmap();
    }
}

TEST_F(OpenClDevice, AStartedReadIsCompletedByTheNextMap)
{
    auto pool = MakeImagePool(Gpu(0, 0), true);
    auto image = pool->CreateImage(MakeImageAttributes(32, 8, 256));
    {
        ImageMapGuard guard(image, kMapWrite);
        std::memset(guard.Data(), 0x33, 32 * 8 * 4);
    }
    void* started = image->Map(kMapReadStart);
    ASSERT_NE(nullptr, started);
    EXPECT_EQ(started, image->Map(kMapRead)) << "the same pointer, no second lock";
    EXPECT_EQ(0x33, static_cast<uint8_t*>(started)[100]);
    image->Unmap();
    // The lock is free again.
    EXPECT_NE(nullptr, image->Map(kMapWrite));
    image->Unmap();
}

TEST_F(OpenClDevice, ReleasedImagesWaitInTheirList)
{
    auto pool = MakeImagePool(Gpu(0, 0), true);
    {
        std::vector<std::shared_ptr<IImage>> images;
        for (int i = 0; i < 6; ++i)
            images.push_back(pool->CreateImage(MakeImageAttributes(16, 16, 256)));
    }
    EXPECT_EQ(5u, FreeCLImageCount());
    // Filed in a cache, an image object counts with its picture size.
    const int64_t key = 777001;
    const uint64_t before = GetBufferCacheTotal(0);
    pool->Put(pool->CreateImage(MakeImageAttributes(16, 16, 256)), &key);
    EXPECT_EQ(before + 16 * 16 * 4, GetBufferCacheTotal(0));
    EXPECT_TRUE(pool->Get(&key));
}

TEST_F(OpenClDevice, InteropWithoutAnOpenGlContextFailsAndIsReported)
{
    auto pool = MakeImagePool(Gpu(0, 0, kGpuGLInterop, true), true);
    EXPECT_TRUE(pool->UseGLInterop());
    const int64_t failures = OpenClFailureCount();
    auto image = pool->CreateImage(MakeImageAttributes(16, 16, 256));
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->HasGLInterop());
    EXPECT_GT(OpenClFailureCount(), failures) << "the acquire of a missing object is a failure";
    EXPECT_EQ(nullptr, image->Map(kMapRead));
    image->Unmap();
    // The first failure of the process went to the error queue.
    auto queue = KuAsyncErrorQueue::GetInstance();
    int32_t a = 0, b = 0, c = 0, d = 0;
    bool found = false;
    while (queue->Pop(&a, &b, &c, &d))
        found = found || (a == 3 && b == 2 && d == 0);
    EXPECT_TRUE(found);
    // Later failures are counted, not posted again.
    pool->CreateImage(MakeImageAttributes(32, 16, 256));
    EXPECT_EQ(0, queue->GetCount());
}
