#include "mxfwriter/XavcCBGMuxer.h"

#include "mxfwriter/NrtXml.h"
#include "mxfwriter/RenderXMLPoker.h"
#include "mxfwriter/PreIndex.h"
#include "mxfwriter/WriterFilters.h"

namespace {

struct Row
{
    uint32_t width, height, rate, frameBytes;
    uint8_t level;
};

constexpr Row kRows[] = {
    {1920, 1080, 24, 462848, 41}, {1920, 1080, 25, 559104, 41}, {1920, 1080, 30, 462848, 41},
    {1920, 1080, 50, 559104, 42}, {1920, 1080, 60, 462848, 42}, {1440, 1080, 24, 223232, 40},
    {1440, 1080, 25, 271360, 40}, {1440, 1080, 30, 223232, 40}, {1280, 720, 24, 230912, 41},
    {1280, 720, 25, 279040, 41},  {1280, 720, 30, 230912, 41},  {1280, 720, 50, 279040, 41},
    {1280, 720, 60, 230912, 41},  {1920, 540, 25, 559104, 41},  {1920, 540, 30, 462848, 41},
    {1440, 540, 25, 271360, 40},  {1440, 540, 30, 223232, 40},
};



} // namespace

bool LookUpXavcIntraFormat(uint32_t width, uint32_t height, uint32_t integerRate, XavcIntraFormat* format)
{
    for (const Row& r : kRows) {
        if (r.width == width && r.height == height && r.rate == integerRate) {
            if (format)
                *format = {r.frameBytes, r.level};
            return true;
        }
    }
    return false;
}

bool XavcCBGRenderSource::configureFormat(const VideoStreamFormat*)
{
    RenderMetadata& m = m_metadata;
    const uint32_t rate = uint32_t(double(m.editRate.numerator) / double(m.editRate.denominator) + 0.5);
    XavcIntraFormat format;
    if (!LookUpXavcIntraFormat(m.displayWidth, m.displayHeight, rate, &format))
        return false;
    m.essenceFormat = kEssenceFormatAvc;
    m.frameBytes = format.frameBytes;
    m.bitRate = format.frameBytes * rate * 8;
    const uint16_t profile = m.displayWidth == 1440 ? 110 : 122;
    m.profileAndLevel = uint16_t(profile << 8 | format.level);
    if (m.displayWidth == 1440) { // 10-bit 4:2:0
        m.componentDepth = 10;
        m.horizontalSubsampling = 2;
        m.verticalSubsampling = 2;
    }
    return true;
}

void XavcCBGRenderSource::describePicture(zarkit::PictureTrackDescription& p) const
{
    const RenderMetadata& m = m_metadata;
    p.essenceContainer = zarkit::labels::avcFrameWrapped;
    // AVC intra coding label: byte 14 names the profile (High 10 Intra,
    // High 4:2:2 Intra).
    const bool high10 = (m.profileAndLevel >> 8) == 110;
    p.pictureEssenceCoding = zarkit::KLVKey({6, 0x0E, 0x2B, 0x34, 4, 1, 1, 0x0A, 4, 1, 2, 2, 1, 0x32,
                                             uint8_t(high10 ? 0x20 : 0x21), 0x01});
    p.storedWidth = p.displayWidth = m.displayWidth;
    p.storedHeight = p.displayHeight = m.displayHeight;
    p.frameLayout = m.interlaced ? 1 : 0;
    p.aspectRatio = {16, 9};
    p.videoLineMap = m.displayHeight == 720 ? std::vector<int32_t>{26, 0} : std::vector<int32_t>{21, 584};
    p.componentDepth = m.componentDepth;
    p.horizontalSubsampling = m.horizontalSubsampling;
    p.verticalSubsampling = m.verticalSubsampling;
}

std::shared_ptr<RenderSource> XavcCBGMuxer::createRenderSource(const VideoStreamFormat* video, int32_t pictureCount,
                                                               const KuAudioStreamDesc* audio, int32_t soundCount)
{
    auto source = std::make_shared<XavcCBGRenderSource>(m_durationEditUnits);
    if (!source->initialise(video, pictureCount, audio, soundCount, m_parameters))
        return nullptr; // no row for this size and rate: open fails
    return source;
}

std::shared_ptr<zarkit::ZarkitWriter> XavcCBGMuxer::createWriter(std::shared_ptr<std::ostream> output)
{
    std::shared_ptr<zarkit::ZarkitWriter> writer = zarkit::createZarkitWriter(output);
    if (!writer)
        return writer;
    if (m_seekableOutput)
        writer = std::make_shared<ZarkitFooterPartitionOffsetRewriter>(output, std::move(writer));
    if (!m_renderSource)
        return writer;
    // The document made at open, with the planned duration.
    RenderMetadata& m = m_renderSource->getMetadata();
    std::string text = BuildNrtXml(m, true);
    // The kit places the text behind the header metadata sets only within the
    // room reserved for it; the poker measures that room from the file start,
    // so a KAG and the partition pack more keep the text whole.
    m.headerMetadataRoom = text.empty() ? 0 : text.size() + 1024;
    return std::make_shared<RenderXMLPoker>(std::move(text), std::move(output), std::move(writer));
}
