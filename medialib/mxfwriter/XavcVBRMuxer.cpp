#include "mxfwriter/XavcVBRMuxer.h"

#include "mxfwriter/ColorPrimariesWriter.h"
#include "mxfwriter/MetadataFactories.h"
#include "mxfwriter/NrtXml.h"
#include "mxfwriter/PreIndex.h"
#include "mxfwriter/WriterFilters.h"
#include "mxfwriter/ZarkitPreIndexRewriter.h"
#include "params/IParameterList.h"

namespace {

struct SizeRow
{
    uint32_t width, height, frameBytes;
};
constexpr SizeRow kSizes[] = {{4096, 2160, 1250304}, {3840, 2160, 1250304}, {2048, 1080, 462848}};

struct LevelRow
{
    uint32_t width, height, rate;
    uint8_t level;
};
constexpr LevelRow kLevels[] = {
    {4096, 2160, 24, 51}, {4096, 2160, 25, 51}, {4096, 2160, 30, 52}, {4096, 2160, 50, 52}, {4096, 2160, 60, 52},
    {3840, 2160, 24, 51}, {3840, 2160, 25, 51}, {3840, 2160, 30, 51}, {3840, 2160, 50, 52}, {3840, 2160, 60, 52},
    {2048, 1080, 24, 42}, {2048, 1080, 25, 42}, {2048, 1080, 30, 42}, {2048, 1080, 50, 42}, {2048, 1080, 60, 50},
};

} // namespace

bool XavcVBRRenderSource::configureFormat(const VideoStreamFormat*)
{
    RenderMetadata& m = m_metadata;
    uint32_t frameBytes = 0;
    for (const SizeRow& r : kSizes)
        if (r.width == m.displayWidth && r.height == m.displayHeight)
            frameBytes = r.frameBytes;
    if (!frameBytes)
        return false;
    const uint32_t rate = uint32_t(double(m.editRate.numerator) / double(m.editRate.denominator) + 0.5);
    uint8_t level = 0;
    for (const LevelRow& r : kLevels)
        if (r.width == m.displayWidth && r.height == m.displayHeight && r.rate == rate)
            level = r.level;
    if (!level)
        return false;
    m.essenceFormat = kEssenceFormatAvc;
    m.frameBytes = frameBytes;
    m.bitRate = frameBytes * rate * 8;
    m.profileAndLevel = uint16_t(122 << 8 | level);
    m.maxGOP = 1;
    m.nrtDescriptiveMetadata = BuildNrtXml(m, false);
    return true;
}

void XavcVBRRenderSource::describePicture(zarkit::PictureTrackDescription& p) const
{
    const RenderMetadata& m = m_metadata;
    p.essenceContainer = zarkit::labels::avcFrameWrapped;
    p.pictureEssenceCoding = zarkit::KLVKey({6, 0x0E, 0x2B, 0x34, 4, 1, 1, 0x0A, 4, 1, 2, 2, 1, 0x32, 0x21, 0x01});
    p.storedWidth = p.displayWidth = m.displayWidth;
    p.storedHeight = p.displayHeight = m.displayHeight;
    p.frameLayout = 0;
    p.aspectRatio = m.displayWidth == 3840 ? zarkit::MXFRational{16, 9} : zarkit::MXFRational{256, 135};
    p.videoLineMap = {0, 0};
    p.componentDepth = m.componentDepth;
    p.horizontalSubsampling = m.horizontalSubsampling;
    p.verticalSubsampling = m.verticalSubsampling;
}

void XavcVBRRenderSource::describeLayout(zarkit::ZarkitDriverConfiguration& c) const
{
    // No body partition: the index area follows the header metadata.
    c.essenceInHeaderPartition = true;
}

std::shared_ptr<RenderSource> XavcVBRMuxer::createRenderSource(const VideoStreamFormat* video, int32_t pictureCount,
                                                               const KuAudioStreamDesc* audio, int32_t soundCount)
{
    auto source = std::make_shared<XavcVBRRenderSource>(m_durationEditUnits);
    if (!source->initialise(video, pictureCount, audio, soundCount, m_parameters))
        return nullptr; // no row for this size and rate: open fails
    return source;
}

std::shared_ptr<zarkit::ZarkitWriter> XavcVBRMuxer::createWriter(std::shared_ptr<std::ostream> output)
{
    std::shared_ptr<zarkit::ZarkitWriter> writer = zarkit::createZarkitWriter(output);
    if (!writer)
        return writer;
    writer = std::make_shared<ZarkitFooterPartitionOffsetRewriter>(output, std::move(writer));
    writer = std::make_shared<ZarkitPreIndexRewriter>(m_renderSource, std::move(output), std::move(writer));
    if (m_parameters) {
        if (ParameterHandle h = m_parameters->FindParameter(u"OutputColorSpace")) {
            _KuString text;
            m_parameters->GetStringValue(h, text);
            if (text == u"rec2020") {
                writer = std::make_shared<ColorPrimariesWriter>(std::move(writer));
                writer->setMetadataFactory(MakeDefaultAndMpegFactories());
            }
        }
    }
    return writer;
}
