// kufileio-render SRC OUT --preset NAME: renders a media file into an XAVC
// Intra MXF of the named preset, with progress. The XAVC library codes
// through the plain libx264 library put in its core's place (a copy of both
// beside each other in a temporary folder); --real-core uses the core as
// built.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/KuGuids.h"
#include "core/KuSharedLibrary.h"
#include "core/Utf8Text.h"
#include "constants/RenderPresets.h"
#include "fileio/ConvertAudioStream.h"
#include "fileio/ConvertVideoStreams.h"
#include "fileio/FIOHost.h"
#include "fileio/V210FromI420Stream.h"
#include "imaging/Pools.h"
#include "params/IParameterList.h"
#include "render/XavcRenderFileClass.h"

namespace fs = std::filesystem;

namespace {

class PrintProgress : public IKuProgress
{
public:
    explicit PrintProgress(int64_t total) : m_total(total) {}
    HRESULT ReservedSlot0() override { return 0; }
    uint64_t GetPosition() override { return m_position; }
    HRESULT Cancel() override { return 0; }
    HRESULT SetPosition(uint64_t position) override
    {
        m_position = position;
        std::fprintf(stderr, "\rframe %llu of %lld", static_cast<unsigned long long>(position + 1),
                     static_cast<long long>(m_total));
        return 0;
    }
    HRESULT ReservedSlot4() override { return 0; }
    HRESULT ReservedSlot5() override { return 0; }
    HRESULT ReservedSlot6() override { return 0; }

private:
    int64_t m_total;
    uint64_t m_position = 0;
};

int Usage()
{
    std::fprintf(stderr, "usage: kufileio-render SRC OUT --preset NAME [--real-core]\n"
                         "  NAME: an XAVC Intra preset of the XAVC library, such as \"XAVC Intra 1920x1080-25p\"\n");
    return 2;
}

// The folder of this program's build: bin/ beside lib/.
fs::path LibraryFolder()
{
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "lib";
}

} // namespace

int main(int argc, char** argv)
{
    std::string source, output, preset;
    bool realCore = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--preset" && i + 1 < argc)
            preset = argv[++i];
        else if (a == "--real-core")
            realCore = true;
        else if (source.empty())
            source = a;
        else if (output.empty())
            output = a;
        else
            return Usage();
    }
    if (source.empty() || output.empty() || preset.empty())
        return Usage();

    const RenderPresetEntry* row = nullptr;
    for (const RenderPresetEntry& r : XavcIntraRenderPresets().rows) {
        const std::string name = ToUtf8(r.displayName);
        if ((name == preset || name + ToUtf8(XavcIntraEncoderSuffix(r.video.pixelType)) == preset) &&
            (r.video.pixelType == 4098 || r.video.pixelType == 8192))
            row = &r;
    }
    if (!row) {
        std::fprintf(stderr, "no XAVC Intra preset of the XAVC library named \"%s\"; these are:\n", preset.c_str());
        for (const RenderPresetEntry& r : XavcIntraRenderPresets().rows)
            if (r.video.pixelType == 4098 || r.video.pixelType == 8192)
                std::fprintf(stderr, "  %s\n", ToUtf8(r.displayName).c_str());
        return 2;
    }

    const fs::path built = LibraryFolder();
    fs::path folder;
    if (!realCore) {
        folder = fs::temp_directory_path() / ("kufileio-render-" + std::to_string(::getpid()));
        std::error_code ec;
        fs::create_directories(folder, ec);
        fs::copy_file(built / "libKuvoXAVCEncoder.so", folder / "libKuvoXAVCEncoder.so", ec);
        if (!ec)
            fs::copy_file(built / "libtvenc.so", folder / "libtvenc.so", ec);
        if (!ec)
            fs::copy_file(built / "libtvenc.so", folder / "libtvcore.so", ec);
        // The decoders' modules load from the same folder.
        for (const auto& entry : fs::directory_iterator(built, ec)) {
            const fs::path name = entry.path().filename();
            if (!fs::exists(folder / name))
                fs::create_symlink(entry.path(), folder / name, ec);
        }
        if (ec) {
            std::fprintf(stderr, "cannot stage the encoder libraries from %s: %s\n", built.c_str(),
                         ec.message().c_str());
            fs::remove_all(folder, ec);
            return 1;
        }
        KuSharedLibrary::SetPathMode(2, folder.string());
    } else {
        KuSharedLibrary::SetPathMode(2, built.string());
    }

    int rc = 1;
    {
        auto host = std::make_shared<FIOHost>();
        std::shared_ptr<IKuReadFile> reader;
        HRESULT hr = host->OpenFileWithPool(reader, FromUtf8(source), MakeBufferPool());
        std::shared_ptr<IKuReadVideoStream> video;
        std::shared_ptr<IKuReadAudioStream> audio;
        auto pool = MakeImagePool();
        if (hr >= 0 && reader) {
            StreamDecodeOptions options;
            options.outputPixelType = row->video.pixelType;
            hr = reader->GetVideoStream(video, 0, &options, pool);
            if ((hr < 0 || !video) && row->video.pixelType == 4098) {
                // Decoders without v210 output give I420, packed here.
                StreamDecodeOptions planar;
                planar.outputPixelType = 8192;
                hr = reader->GetVideoStream(video, 0, &planar, pool);
                if (hr >= 0 && video)
                    video = MakeV210FromI420Stream(video, pool);
            }
            reader->GetAudioStream(audio, 0);
        }
        if (hr < 0 || !video) {
            std::fprintf(stderr, "cannot open the video of %s (0x%08X)\n", source.c_str(), unsigned(hr));
        } else {
            auto settings = CreateParameterList();
            GUID classId = CLSID_XavcRenderClass;
            hr = WriteRenderPresetSettings(settings, classId, RenderPresetEntryEx(*row), row->displayName);
            std::vector<std::shared_ptr<IKuReadVideoStream>> videoOut;
            std::vector<std::shared_ptr<IKuReadAudioStream>> audioOut;
            // The decoders give the preset's pixel type; a picture of the
            // preset's size goes in as it is, others through the converter.
            VideoStreamFormat given;
            if (hr >= 0)
                hr = video->GetFormat(&given);
            const bool asIs = hr >= 0 && given.imageAttributes &&
                              given.imageAttributes->GetWidth() == row->video.width &&
                              given.imageAttributes->GetHeight() == row->video.height &&
                              int32_t(given.imageAttributes->GetPixelType()) == row->video.pixelType;
            if (asIs) {
                videoOut.push_back(video);
            } else if (hr >= 0 && CanConvertVideoStream(video, settings)) {
                hr = MakeConvertVideoStreams(nullptr, pool, video, {settings}, &videoOut);
            } else if (hr >= 0) {
                std::fprintf(stderr, "the video of %s (%dx%d, pixel type %u) cannot be converted to the preset's\n",
                             source.c_str(), given.imageAttributes ? given.imageAttributes->GetWidth() : 0,
                             given.imageAttributes ? given.imageAttributes->GetHeight() : 0,
                             given.imageAttributes ? given.imageAttributes->GetPixelType() : 0u);
                hr = KU_E_FAIL;
            }
            if (hr >= 0 && audio && CanConvertAudioStream(audio, settings))
                hr = MakeConvertAudioStreams(audio, {settings}, &audioOut);
            std::shared_ptr<IKuRenderFileClass> renderClass;
            std::shared_ptr<IKuRenderFile> file;
            if (hr >= 0)
                hr = host->GetRenderFileClass(renderClass, &classId);
            if (hr >= 0 && renderClass)
                hr = renderClass->CreateRenderFile(file, {KuRenderTarget{FromUtf8(output), settings}}, audioOut,
                                                   videoOut);
            if (hr >= 0 && file) {
                PrintProgress progress(videoOut.empty() ? 0 : videoOut.front()->GetFrameCount());
                hr = file->Render(&progress);
                std::fprintf(stderr, "\n");
            }
            if (hr < 0 || !file)
                std::fprintf(stderr, "render failed: 0x%08X\n", unsigned(hr));
            else {
                std::printf("%s: %s\n", output.c_str(), ToUtf8(row->displayName).c_str());
                rc = 0;
            }
        }
    }
    if (!folder.empty()) {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    return rc;
}
