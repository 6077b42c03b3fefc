// XAVC Intra HD files: AVC intra pictures of at most 1920 samples per line,
// every frame of a byte count fixed by the picture size and frame rate.
#pragma once

#include "mxfwriter/ZarkitMxfMuxer.h"

struct XavcIntraFormat
{
    uint32_t frameBytes = 0;
    uint8_t level = 0;
};

// By display size (field height when interlaced) and integer frame rate;
// false when the combination has no row.
bool LookUpXavcIntraFormat(uint32_t width, uint32_t height, uint32_t integerRate, XavcIntraFormat* format);

class XavcCBGRenderSource : public RenderSource
{
public:
    using RenderSource::RenderSource;
    bool isConstantEditUnitSize() const override { return true; }

protected:
    bool configureFormat(const VideoStreamFormat* video) override;
    void describePicture(zarkit::PictureTrackDescription& picture) const override;
};

class XavcCBGMuxer : public ZarkitMxfMuxer
{
public:
    XavcCBGMuxer(int64_t durationEditUnits, bool seekable) : ZarkitMxfMuxer(durationEditUnits, seekable ? 1 : 0) {}
    ~XavcCBGMuxer() override = default;

protected:
    std::shared_ptr<RenderSource> createRenderSource(const VideoStreamFormat* video, int32_t pictureCount,
                                                     const KuAudioStreamDesc* audio, int32_t soundCount) override;
    std::shared_ptr<zarkit::ZarkitWriter> createWriter(std::shared_ptr<std::ostream> output) override;
};
