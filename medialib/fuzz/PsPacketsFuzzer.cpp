// Program-stream files of any bytes: the reader class's content test, then
// the file opened through the import module, a few pictures decoded at
// either end and samples read from the start and the middle.
#include <cstdint>
#include <vector>

#include "fuzz/FuzzMemoryFile.h"
#include "imaging/ImageBuffers.h"
#include "imaging/Pools.h"
#include "pipeline/mpegps/MpegPsDemux.h"
#include "pipeline/mpegps/MpegPsReadFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The module stays loaded for the run, as the reader class keeps it:
    // its coverage counters must not be unmapped between inputs.
    static MCMFImportHandler keeper;
    static const int32_t loaded = keeper.Load();
    (void)loaded;
    MPEGPSReadFileClass::IsMpegContent(data, uint32_t(size));
    FuzzMemoryFile file("ps-packets", data, size);
    if (!file.IsOpen())
        return 0;
    MpegPsDemuxContext context;
    if (context.Open(file.Path()) < 0)
        return 0;
    Mpeg2SequenceHeader video;
    context.GetVideoInfo(&video);
    if (video.width > 0 && video.height > 0 && video.width <= 4096 && video.height <= 4096)
    {
        auto pool = MakeImagePool();
        for (uint64_t f : {uint64_t(0), uint64_t(1), video.frameCount ? video.frameCount - 1 : 0})
        {
            auto image = pool->CreateImage(MakeImageAttributes(int32_t(video.width), int32_t(video.height), 8192));
            if (image)
                context.DecodeFrame(f, image);
        }
    }
    MpegAudioInfo audio;
    context.GetAudioInfo(&audio);
    std::vector<int16_t> samples(2 * 4096);
    int64_t delivered = 0;
    context.ReadSamples(0, samples.data(), 4096, &delivered);
    context.ReadSamples(int64_t(audio.sampleCount / 2), samples.data(), 4096, &delivered);
    return 0;
}
