// The text and CSV reports of a parsed media file.
#include "CMediaFile.h"

#include <boost/format.hpp>

#include "core/Utf8Text.h"
#include "model/ClipMetadataScanners.h"
#include "model/FormatNames.h"
#include "CLumriAudioFormat.h"
#include "CLumriFrameMap.h"
#include "CLumriSampleMap.h"
#include "CLumriVideoFormat.h"

namespace {

std::string Cell(const std::string& text)
{
    return (boost::format(", %s") % text).str();
}

// The next channel of the type from index on; index is moved past it.
CXMFMetaChannel* NextOfType(const CMediaFile& file, uint16_t& index, int16_t type)
{
    CXMFMetaChannel* channel = nullptr;
    while (index < file.GetChannelCount()) {
        file.GetChannel(&channel, index++);
        if (channel && channel->GetType() == type)
            return channel;
    }
    return nullptr;
}

} // namespace

std::string CMediaFile::toString()
{
    std::string text = ToUtf8(m_path) + "\r\n";
    text += (boost::format("StartTimecode      : %d\r\n") % m_startTimecode).str();
    text += (boost::format("Overall Bitrate    : %d\r\n") % m_overallBitRate).str();
    text += (boost::format("Total Audio Bitrate: %d\r\n") % m_totalAudioBitRate).str();
    if (m_channelCount == 0)
        return text + "Detailed display not available.\r\n";

    for (uint16_t i = 0; i < m_channelCount; ++i) {
        const CXMFMetaChannel& channel = m_channels[i];
        const uint16_t subCount = channel.GetSubChannelCount();
        if (channel.IsVideo()) {
            text += (boost::format("\r\nChannel %d [Video]:\r\n") % i).str();
            const CLumriVideoFormat* format = channel.GetVideoFormat();
            text += format ? format->toString() : "NO VIDEO FORMAT AVAILABLE\r\n";
            const CLumriFrameMap* map = channel.GetFrameMap();
            if (!map) {
                text += "NO FRAME MAP AVAILABLE\r\n";
                continue;
            }
            text += map->toString();
            for (uint16_t j = 0; subCount >= 2 && j < subCount; ++j) {
                text += (boost::format("\r\nSubchannel %d.%d :\r\n") % i % j).str();
                if (const CLumriVideoFormat* sub = channel.GetSubChannel(j)->GetVideoFormat())
                    text += sub->toString();
            }
        } else if (channel.IsAudio()) {
            text += (boost::format("\r\nChannel %d [Audio]:\r\n") % i).str();
            const CLumriAudioFormat* format = channel.GetAudioFormat();
            if (!format)
                text += "NO AUDIO FORMAT AVAILABLE\r\n";
            const CLumriSampleMap* map = channel.GetSampleMap();
            if (!map) {
                text += "NO SAMPLE MAP AVAILABLE\r\n";
                continue;
            }
            text += map->toString();
            if (format)
                text += format->toString();
            for (uint16_t j = 0; subCount >= 2 && j < subCount; ++j) {
                text += (boost::format("\r\nSubchannel %d.%d :\r\n") % i % j).str();
                if (const CLumriAudioFormat* sub = channel.GetSubChannel(j)->GetAudioFormat())
                    text += sub->toString();
            }
        } else {
            text += (boost::format("\r\nChannel %d [Unknown]:\r\n") % i).str();
        }
    }
    return text;
}

std::string CMediaFile::toCsvString(bool withTitle, bool allRows) const
{
    std::string text;
    if (withTitle) {
        for (const char* title : {"File Path", "File Name", "Mb", "Type", "Created", "Modified", "Accessed", "#V", "#A"})
            text += Cell(title);
        text += CLumriVideoFormat::toCsvTitleString() + CLumriAudioFormat::toCsvTitleString() + "\r\n";
    }

    const std::string path = ToUtf8(m_path);
    // Both separators: paths here may be of either system.
    const size_t slash = path.find_last_of("\\/");
    const size_t dot = path.rfind('.');
    text += Cell(path);
    text += Cell(slash == std::string::npos ? std::string() : path.substr(slash + 1));
    text += (boost::format(", %01.3f") % (static_cast<double>(GetStreamSize()) / 1024000.0 + 0.0005)).str();
    text += Cell(dot == std::string::npos ? std::string() : path.substr(dot + 1));
    for (int i = 0; i < 3; ++i)
        text += Cell(" ");
    const uint16_t videoCount = GetVideoChannelCount();
    const uint16_t audioCount = GetAudioChannelCount();
    text += (boost::format(", %d, %d") % videoCount % audioCount).str();

    if (m_channelCount == 0)
        return text + "Format not supported.  Video/Audio not found.\r\n";

    uint16_t nextVideo = 0;
    uint16_t nextAudio = 0;
    for (uint16_t line = 0; line < videoCount || line < audioCount; ++line) {
        if (line > 0) {
            if (!allRows)
                break;
            for (int i = 0; i < 9; ++i)
                text += Cell(" ");
        }
        const CXMFMetaChannel* video = NextOfType(*this, nextVideo, CXMFMetaChannel::kVideo);
        const CLumriVideoFormat* videoFormat = video ? video->GetVideoFormat() : nullptr;
        text += videoFormat ? videoFormat->toCsvString() : CLumriVideoFormat::toCsvEmptyString();
        const CXMFMetaChannel* audio = NextOfType(*this, nextAudio, CXMFMetaChannel::kAudio);
        const CLumriAudioFormat* audioFormat = audio ? audio->GetAudioFormat() : nullptr;
        text += audioFormat ? audioFormat->toCsvString() : CLumriAudioFormat::toCsvEmptyString();
        text += "\r\n";
    }
    return text;
}

namespace {

struct DisplayNames
{
    std::string format;
    std::string codec;
    std::string bitRate;
};

// "4096x2160" and the other resolutions with a name of their own.
std::string XavcSizeName(const std::string& resolution)
{
    if (resolution == "4096x2160")
        return "4K";
    if (resolution == "3840x2160")
        return "QFHD";
    if (resolution == "2048x1080")
        return "2K";
    if (resolution == "1920x1080" || resolution == "1440x1080" || resolution == "1280x720")
        return "HD";
    return std::string();
}

DisplayNames XavcNames(const CLumriVideoFormat& format, const CLumriFrameMap* map, bool cbg,
                       const std::string& videoCodec, const std::string& mbps)
{
    DisplayNames names;
    const bool intra = map && map->GetMaxGOPLength() == 1;
    const std::string size = XavcSizeName(format.GetResolutionString());
    names.format = std::string(intra ? "XAVC Intra" : "XAVC Long") + (size.empty() ? "" : " " + size);
    if (!intra) {
        names.codec = "AVC Long";
        names.bitRate = videoCodec.empty() ? mbps : XavcBitRateText(videoCodec);
    } else if (!cbg) {
        names.codec = "AVC Intra VBR";
    } else if (videoCodec.empty()) {
        names.codec = "AVC Intra CBG";
        names.bitRate = mbps;
    } else {
        names.bitRate = XavcBitRateText(videoCodec);
        names.codec = "AVC Intra CBG" + (names.bitRate.empty() ? std::string() : " Class " + names.bitRate);
    }
    return names;
}

} // namespace

void CMediaFile::MediaFormatDisplayNames(std::string& formatName, std::string& codecName, std::string& bitRate,
                                         std::string& colour) const
{
    uint16_t index = 0;
    const CXMFMetaChannel* channel = NextOfType(*this, index, CXMFMetaChannel::kVideo);
    const CLumriVideoFormat* format = channel ? channel->GetVideoFormat() : nullptr;
    if (!format)
        return;

    const std::string videoCodec = ReadVideoCodecAttribute(m_nrtMetadata);
    const std::string mbps = std::to_string(format->GetMaxBitRate() / 1000000);
    std::string fourCC;
    format->GetFourCCstring(fourCC);
    const uint64_t codec = format->GetCodec();

    DisplayNames names;
    switch (codec) {
    case 8:
        names = {"Uncompressed", fourCC == "zrkt" ? "Uncompressed" : fourCC, ""};
        break;
    case 16:
    case 24:
    case 32: {
        const char* rate = (videoCodec == "Plenar30" || codec == 16) ? "30"
                           : (videoCodec == "Plenar40" || codec == 24) ? "40"
                                                                       : "50";
        names = {"Borlix MPEG Plenar", "MPEG-2 Intra", rate};
        break;
    }
    case 40: {
        std::string name = "DV";
        if (videoCodec == "DV25DATA_411" || videoCodec == "DV25DATA_420") {
            if (IsAviPath(m_path))
                name = "Borlix EX DV-AVI";
            else if (IsMxfPath(m_path))
                name = "Borlix DV";
        }
        names = {name, "DV " + format->GetSubsamplingStringExt(), "25"};
        break;
    }
    case 56:
    case 64:
        names = {"HDV", "MPEG-2 Long GOP", "25"};
        break;
    case 96:
        names = {IsQuickTimePath(m_path) ? "Borlix EX MP4" : "Borlix HD/HD422", "MPEG-2 Long GOP",
                 videoCodec.empty() ? std::string() : Mpeg2HdBitRateText(videoCodec)};
        break;
    case 112:
        names = {fourCC == "zrkt" ? "Borlix Quenmar Proxy" : "MPEG-4", "MPEG-4 Part 2", fourCC == "zrkt" ? "1.5" : mbps};
        break;
    case 144: {
        std::string name = "AVC";
        if (videoCodec.find("AVC_Proxy") != std::string::npos)
            name = fourCC == "xavc" ? "XAVC Proxy" : "AVC Proxy";
        names = {name, "AVC Long", mbps};
        break;
    }
    case 152:
        names = {"Strova SR", "MPEG4 Zelt", ""};
        break;
    case 160:
        names = XavcNames(*format, channel->GetFrameMap(), m_cbg, videoCodec, mbps);
        break;
    case 168:
        names = {"XAVC S", "AVC Long", mbps};
        break;
    case 176:
        names = {"Avid DNxHD", "DNxHD", ""};
        break;
    case 184:
        names = {"ProRes", "ProRes", mbps};
        break;
    case 192:
    case 200:
        names = {"Kuvo RAW", "Kuvo M80 RAW", ""};
        break;
    case 208:
        names = {"Kuvo RAW", "Kuvo M70 RAW", ""};
        break;
    case 216:
        names = {"Kuvo RAW", "Kuvo M7 RAW", ""};
        break;
    case 224:
        names = {"Kuvo RAW", "Kuvo MX900 RAW", ""};
        break;
    case 240:
        names = {"HEVC", "HEVC", mbps};
        break;
    default:
        names = {"<Unknown IPE Format>", "<Unknown IPE Codec>", "<Unknown IPE Bitrate>"};
        break;
    }
    formatName = names.format;
    codecName = names.codec;
    bitRate = names.bitRate;
    if (format->GetColorspace() != 0 && format->GetSubsampling() != 0 && format->GetBitDepth() != 0)
        colour = format->GetColorspaceString() + " " + format->GetSubsamplingStringExt() + " " +
                 std::to_string(format->GetBitDepth());
    else
        colour.clear();
}
