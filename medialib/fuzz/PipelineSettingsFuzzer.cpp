// The decoding pipeline's settings files of any bytes: each loader either
// refuses the file or leaves a record whose values lie in their ranges,
// and printing a file fails only by its answer or, for a missing or
// invalid key, by the property tree's error, as the settings loader does.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <boost/property_tree/exceptions.hpp>
#include <unistd.h>

#include "pipeline/VideoDecoderPool.h"
#include "pipeline/providers/FrameProviderSettings.h"
#include "pipeline/providers/SampleProvider.h"

namespace {

const std::string& FilePath()
{
    static const std::string path = "/tmp/pipeline-settings-" + std::to_string(getpid()) + ".xml";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(FilePath().c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    FrameProviderSettings frames;
    if (frames.Load(FilePath())) {
        const double t = frames.fast_previews_threshold;
        if (!(t >= 0 && t <= 100))
            std::abort();
    }
    try {
        FrameProviderSettings::PrintFile(FilePath());
    } catch (const boost::property_tree::ptree_error&) {
    }

    SampleProviderSettings samples;
    if (samples.Load(FilePath())) {
        if (!std::isfinite(samples.maxReadOverhead) || samples.maxReadOverhead < 0 ||
            samples.mergeDistance > 64u * 1024 * 1024)
            std::abort();
    }

    VideoDecoderPoolSettings pool;
    if (pool.Load(FilePath()) && (pool.max_RAW_decoders < 0 || pool.max_RAW_decoders > 64))
        std::abort();
    try {
        VideoDecoderPoolSettings::PrintFile(FilePath());
    } catch (const boost::property_tree::ptree_error&) {
    }
    return 0;
}
