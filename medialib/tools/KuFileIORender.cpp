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

// A decoded I420 stream given as v210 pictures of the same size: samples
// widened to 10 bits, each chroma row serving two picture rows.
class V210FromI420 : public IKuReadVideoStream
{
public:
    V210FromI420(std::shared_ptr<IKuReadVideoStream> source, std::shared_ptr<IImagePool> pool)
        : m_source(std::move(source)), m_pool(std::move(pool))
    {
    }
    std::shared_ptr<IKuReadFile> GetFile() override { return m_source->GetFile(); }
    int32_t GetMediaType() override { return m_source->GetMediaType(); }
    int32_t GetStreamId() override { return m_source->GetStreamId(); }
    int64_t GetDuration() override { return m_source->GetDuration(); }
    HRESULT GetMetadata(KuPropertyMap* m) override { return m_source->GetMetadata(m); }
    HRESULT GetStreamInfo(KuPropertyMap* i) override { return m_source->GetStreamInfo(i); }
    int64_t GetFrameCount() override { return m_source->GetFrameCount(); }
    HRESULT GetFormat(VideoStreamFormat* format) override
    {
        const HRESULT hr = m_source->GetFormat(format);
        if (hr >= 0 && format->imageAttributes)
            format->imageAttributes = MakeImageAttributes(format->imageAttributes->GetWidth(),
                                                          format->imageAttributes->GetHeight(), 4098);
        return hr;
    }
    HRESULT GetCodecData(KuCodecData* d) override { return m_source->GetCodecData(d); }
    HRESULT PrefetchFrame(int64_t f) override { return m_source->PrefetchFrame(f); }
    HRESULT CancelPrefetch(int64_t f) override { return m_source->CancelPrefetch(f); }
    HRESULT GetFrame(int64_t frame, std::shared_ptr<IImage>* image) override
    {
        std::shared_ptr<IImage> planar;
        HRESULT hr = m_source->GetFrame(frame, &planar);
        if (hr < 0 || !planar)
            return hr < 0 ? hr : KU_E_UNEXPECTED;
        VideoStreamFormat format;
        GetFormat(&format);
        const uint32_t w = uint32_t(format.imageAttributes->GetWidth());
        const uint32_t h = uint32_t(format.imageAttributes->GetHeight());
        *image = m_pool->CreateImage(MakeImageAttributes(int32_t(w), int32_t(h), 4098));
        if (!*image)
            return KU_E_OUTOFMEMORY;
        const auto* in = static_cast<const uint8_t*>(planar->Map(1));
        auto* out = static_cast<uint8_t*>((*image)->Map(2));
        if (!in || !out || planar->GetSize() < w * h * 3 / 2) {
            planar->Unmap();
            (*image)->Unmap();
            return KU_E_UNEXPECTED;
        }
        const uint32_t pitch = (*image)->GetSize() / h;
        const uint8_t* cb = in + w * h;
        const uint8_t* cr = cb + (w / 2) * (h / 2);
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* luma = in + y * w;
            const uint8_t* u = cb + (y / 2) * (w / 2);
            const uint8_t* v = cr + (y / 2) * (w / 2);
            auto* row = reinterpret_cast<uint32_t*>(out + y * pitch);
            std::memset(row, 0, pitch);
            // Six pixels in four words: Cb Y Cr, Y Cb Y, Cr Y Cb, Y Cr Y.
            for (uint32_t x = 0, word = 0; x + 6 <= w; x += 6, word += 4) {
                const auto s = [](uint8_t b) { return uint32_t(b) << 2; };
                const uint32_t c = x / 2;
                row[word] = s(u[c]) | s(luma[x]) << 10 | s(v[c]) << 20;
                row[word + 1] = s(luma[x + 1]) | s(u[c + 1]) << 10 | s(luma[x + 2]) << 20;
                row[word + 2] = s(v[c + 1]) | s(luma[x + 3]) << 10 | s(u[c + 2]) << 20;
                row[word + 3] = s(luma[x + 4]) | s(v[c + 2]) << 10 | s(luma[x + 5]) << 20;
            }
        }
        planar->Unmap();
        (*image)->Unmap();
        return 0;
    }
    HRESULT GetFrameWithMetadata(int64_t frame, std::shared_ptr<IImage>* image,
                                 std::shared_ptr<IParameterList>*) override
    {
        return GetFrame(frame, image);
    }
    HRESULT GetFrameAtPosition(int64_t, int64_t*, std::shared_ptr<IImage>*) override { return KU_E_NOTIMPL; }
    HRESULT ReadFrameData(int64_t f, uint8_t s, std::shared_ptr<IBuffer>* d, KuFrameDataInfo* i) override
    {
        return m_source->ReadFrameData(f, s, d, i);
    }
    HRESULT GetFrameDataInfo(int64_t f, uint8_t s, KuFrameDataInfo* i) override
    {
        return m_source->GetFrameDataInfo(f, s, i);
    }
    HRESULT GetDecodeOptions(StreamDecodeOptions* o) override { return m_source->GetDecodeOptions(o); }

private:
    std::shared_ptr<IKuReadVideoStream> m_source;
    std::shared_ptr<IImagePool> m_pool;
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
                    video = std::make_shared<V210FromI420>(video, pool);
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
