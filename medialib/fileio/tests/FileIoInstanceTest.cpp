#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "KuFileIo.h"
#include "fileio/CKuFileIo.h"
#include "platform/SharedLibrary.h"

using namespace ku_fileio;

namespace {

struct Instance
{
    IKuFileIo* io = nullptr;
    Instance() { EXPECT_EQ(GetFileIOInstance(&io), 0); }
    ~Instance() { EXPECT_EQ(ReleaseFileIOInstance(io), 0); }
};

} // namespace

TEST(FileIoInstance, EntryPointsRefuseNullPointers)
{
    EXPECT_EQ(GetFileIOInstance(nullptr), -1);
    EXPECT_EQ(ReleaseFileIOInstance(nullptr), -1);
}

TEST(FileIoInstance, FreshInstanceHasNothingOpen)
{
    Instance instance;
    IKuFileIo* io = instance.io;
    ASSERT_NE(io, nullptr);

    KuFileIoFrameDesc desc;
    std::memset(&desc, 0xAB, sizeof(desc));
    KuFileIoAudioInfo audioInfo{};
    KuFileIoVideoInfo videoInfo{};
    int16_t samples[64] = {};
    int64_t produced = 0;
    IKuFileIo_BufferPtr* buffer = nullptr;

    EXPECT_EQ(io->ReadFrame(0, 1, &desc, nullptr, nullptr, nullptr), -2);
    // A failed read leaves the descriptor cleared.
    EXPECT_EQ(desc.buffer, nullptr);
    EXPECT_EQ(desc.data, nullptr);
    EXPECT_EQ(desc.byteSize, 0u);
    EXPECT_EQ(io->GetAudioInfo(&audioInfo), -2);
    EXPECT_EQ(io->ReadAudio(samples, sizeof(samples), 0, 4, nullptr), -2);
    EXPECT_EQ(io->ReadAudioForFrame(0, samples, 64), -2);
    EXPECT_EQ(io->ReadAudioBuffer(0, 4, &buffer), -2);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(io->ReadAudioBufferForFrame(0, &buffer), -2);
    EXPECT_EQ(io->ReadAudioChannelsForFrame(0, samples, sizeof(samples), &produced, 2, true), -2);
    EXPECT_EQ(io->ReadAudioChannels(samples, sizeof(samples), 0, 4, 2, true), -2);
    EXPECT_EQ(io->GetVideoInfo(&videoInfo), -1);
    EXPECT_EQ(io->GetVideoInfo(nullptr), -1);

    const KuFileIoTimecode timecode = io->GetTimecode(0);
    EXPECT_EQ(timecode.dropFrame, 0);
    EXPECT_EQ(timecode.hours + timecode.minutes + timecode.seconds + timecode.frames, 0u);
}

TEST(FileIoInstance, BadArgumentsComeBeforeTheMissingStream)
{
    Instance instance;
    IKuFileIo* io = instance.io;
    KuFileIoFrameDesc desc{};
    int16_t samples[8] = {};
    IKuFileIo_BufferPtr* buffer = nullptr;
    EXPECT_EQ(io->ReadFrame(-1, 0, &desc, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(io->ReadFrame(0, 0, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(io->GetAudioInfo(nullptr), -1);
    EXPECT_EQ(io->ReadAudio(nullptr, 16, 0, 4, nullptr), -1);
    EXPECT_EQ(io->ReadAudio(samples, 16, 0, 0, nullptr), -1);
    EXPECT_EQ(io->ReadAudioForFrame(-1, samples, 8), -1);
    EXPECT_EQ(io->ReadAudioBuffer(-1, 4, &buffer), -1);
    EXPECT_EQ(io->ReadAudioBuffer(0, -1, &buffer), -1);
    EXPECT_EQ(io->ReadAudioBuffer(0, 4, nullptr), -1);
    EXPECT_EQ(io->ReadAudioBufferForFrame(-1, &buffer), -1);
    EXPECT_EQ(io->ReadAudioChannelsForFrame(0, nullptr, 16, nullptr, 2, true), -1);
    EXPECT_EQ(io->ReadAudioChannels(samples, 16, 0, 0, 2, true), -1);
}

TEST(FileIoInstance, NullPathOrListClosesAndFails)
{
    Instance instance;
    EXPECT_EQ(instance.io->Open(nullptr, 256), -1);
    EXPECT_EQ(instance.io->OpenList(nullptr, 3, 256), -1);
    KuFileIoFrameDesc desc{};
    EXPECT_EQ(instance.io->ReadFrame(0, 1, &desc, nullptr, nullptr, nullptr), -2);
}

TEST(FileIoInstance, RendererProxyNeedsAnOutPointerAndARegisteredClass)
{
    Instance instance;
    RenderRequest request{};
    EXPECT_EQ(instance.io->CreateRendererProxy(request, nullptr, nullptr, 0, nullptr),
              static_cast<int32_t>(0x8000FFFF));
    // No class named: a proxy that renders nothing.
    IRendererProxy* proxy = nullptr;
    ASSERT_EQ(instance.io->CreateRendererProxy(request, nullptr, nullptr, 0, &proxy), 0);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->Start(true), 0);
    int32_t result = -1;
    EXPECT_FALSE(proxy->GetResult(&result));
    instance.io->ReleaseRendererProxy(proxy);
    // A class that is not registered (and nothing open): refused.
    const std::u16string id = u"00000000-0000-0000-0000-0000000000ff";
    std::copy(id.begin(), id.end(), request.renderClassId);
    IRendererProxy* refused = nullptr;
    EXPECT_EQ(instance.io->CreateRendererProxy(request, nullptr, nullptr, 0, &refused),
              static_cast<int32_t>(0x8004E003));
    EXPECT_EQ(refused, nullptr);
    // Releasing no proxy does nothing.
    instance.io->ReleaseRendererProxy(nullptr);
}

// The shared library as an application loads it: by file name at run time.
TEST(FileIoInstance, LoadedLibraryHandsOutAndReleasesInstances)
{
    platform::SharedLibrary library;
    ASSERT_TRUE(library.load(KUFILEIO_LIBRARY_PATH)) << library.lastError();
    using GetFn = int (*)(IKuFileIo**);
    using ReleaseFn = int (*)(IKuFileIo*);
    auto get = library.function<GetFn>("GetFileIOInstance");
    auto release = library.function<ReleaseFn>("ReleaseFileIOInstance");
    ASSERT_NE(get, nullptr);
    ASSERT_NE(release, nullptr);

    const std::filesystem::path text =
        std::filesystem::temp_directory_path() / ("kufileio-text-" + std::to_string(::getpid()) + ".txt");
    std::ofstream(text) << "not a media file\n";
    const std::u16string widePath = text.u16string();

    IKuFileIo* io = nullptr;
    ASSERT_EQ(get(&io), 0);
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->Open(widePath.c_str(), 256), -1);
    KuFileIoFrameDesc desc{};
    EXPECT_EQ(io->ReadFrame(0, 1, &desc, nullptr, nullptr, nullptr), -2);
    EXPECT_EQ(release(io), 0);
    EXPECT_EQ(get(nullptr), -1);
    EXPECT_EQ(release(nullptr), -1);
    std::filesystem::remove(text);
}
