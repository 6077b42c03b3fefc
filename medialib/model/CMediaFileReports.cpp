// The text and CSV reports of a parsed media file.
#include "CMediaFile.h"

#include <boost/format.hpp>

#include "core/Utf8Text.h"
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
