// XAVC Intra files wider than 1920 samples per line (2048 x 1080, 3840 x
// 2160, 4096 x 2160): frames of varying size, the index table in an area
// reserved right after the header metadata, BT.2020 primaries when the
// render settings ask for "rec2020".
#pragma once

#include "mxfwriter/ZarkitMxfMuxer.h"

class XavcVBRRenderSource : public RenderSource
{
public:
    using RenderSource::RenderSource;
    bool isConstantEditUnitSize() const override { return false; }

protected:
    bool configureFormat(const VideoStreamFormat* video) override;
    void describePicture(zarkit::PictureTrackDescription& picture) const override;
    void describeLayout(zarkit::ZarkitDriverConfiguration& configuration) const override;
};

class XavcVBRMuxer : public ZarkitMxfMuxer
{
public:
    // Always a seekable output: the index area is filled at the end.
    explicit XavcVBRMuxer(int64_t durationEditUnits) : ZarkitMxfMuxer(durationEditUnits, 1) {}
    ~XavcVBRMuxer() override = default;

protected:
    std::shared_ptr<RenderSource> createRenderSource(const VideoStreamFormat* video, int32_t pictureCount,
                                                     const KuAudioStreamDesc* audio, int32_t soundCount) override;
    std::shared_ptr<zarkit::ZarkitWriter> createWriter(std::shared_ptr<std::ostream> output) override;
};
