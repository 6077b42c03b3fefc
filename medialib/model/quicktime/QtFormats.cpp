// Format records of QuickTime tracks from their first sample entry and the
// track's and movie's headers.
#include <cmath>
#include <cstring>
#include <vector>

#include <boost/any.hpp>
#include <boost/format.hpp>

#include "CLumriAudioFormat.h"
#include "CLumriVideoFormat.h"
#include "fileio/_KuString.h"
#include "model/BitstreamReader.h"
#include "model/quicktime/QtFile.h"
#include "model/quicktime/QtHeaderBoxes.h"
#include "model/quicktime/QtSampleDescription.h"
#include "model/quicktime/QtSampleTables.h"

namespace {

constexpr const char* kNoDefaultDuration = "File appears to not have a default sample duration. ";

bool OneOf(uint32_t format, std::initializer_list<const char*> names)
{
    for (const char* name : names)
    {
        const uint32_t type = (uint32_t(uint8_t(name[0])) << 24) | (uint32_t(uint8_t(name[1])) << 16) |
                              (uint32_t(uint8_t(name[2])) << 8) | uint8_t(name[3]);
        if (type == format)
            return true;
    }
    return false;
}

bool IsMpeg2LongGop(uint32_t f)
{
    const uint32_t stem = f >> 8;
    const char last = static_cast<char>(f & 0xFF);
    auto is = [stem](const char (&p)[5]) { return stem == (QtType(p) >> 8); };
    if (is("hdv ") && ((last >= '1' && last <= '9') || last == 'a'))
        return true;
    if (is("xdv ") && ((last >= '1' && last <= '9') || (last >= 'a' && last <= 'c')))
        return true;
    if (is("xd5 ") && (last == '4' || last == '5' || last == '9' || (last >= 'a' && last <= 'f')))
        return true;
    return OneOf(f, {"xdhd", "xdh2"});
}

double FramesPerSecond(const CLumriVideoFormat& format)
{
    return format.GetFPSDenominator() ? double(format.GetFPSNumerator()) / format.GetFPSDenominator() : 0;
}

int64_t RoundHalfAway(double value) { return static_cast<int64_t>(std::round(value)); }

} // namespace

uint32_t CZtLumriQTFile::MakeVideoFormat(CXMFMetaChannel* channel, CZtLumriQTTrack& track, CQtTrackExtendBox* extend)
{
    auto* desc = dynamic_cast<CZtLumriQTSampleDesc*>(track.GetSampleDesc());
    std::vector<uint8_t> record;
    if (!desc)
    {
        AddParseError(1, "Failed to find MP4 sample description atom");
        return kNoSampleDescription;
    }
    QtVideoSampleDescription entry{};
    if (desc->ReadVideoSampleDescription(record))
        std::memcpy(&entry, record.data(), sizeof entry);
    else
        entry.format = desc->DataU32(20);

    auto* format = new CLumriVideoFormat();
    format->SetScan(CLumriVideoFormat::kScanProgressive);
    format->SetColorspace(CLumriVideoFormat::kYCbCr);
    format->SetSubsampling(CLumriVideoFormat::k420);
    format->SetBitDepth(8);
    const uint32_t f = entry.format;
    uint32_t codec = CLumriVideoFormat::kCodecUnknown;
    if (OneOf(f, {"mp4v", "MP4V", "fmp4", "FMP4"}))
        codec = CLumriVideoFormat::kCodecMpeg4;
    else if (IsMpeg2LongGop(f))
        codec = CLumriVideoFormat::kCodecMpeg2Lgop;
    else if (OneOf(f, {"dvcp", "dvc "}))
        codec = CLumriVideoFormat::kCodecDv25;
    else if (OneOf(f, {"mx3n", "mx3p"}))
        codec = CLumriVideoFormat::kCodecPlenar30;
    else if (OneOf(f, {"mx4n", "mx4p"}))
        codec = CLumriVideoFormat::kCodecPlenar40;
    else if (OneOf(f, {"mx5n", "mx5p"}))
        codec = CLumriVideoFormat::kCodecPlenar50;
    else if (OneOf(f, {"avc1", "AVC1", "h264", "H264", "x264", "X264"}))
        codec = CLumriVideoFormat::kCodecAvc;
    else if (OneOf(f, {"hvc1", "hev1"}))
        codec = CLumriVideoFormat::kCodecHevc;
    else if (OneOf(f, {"apco", "apcs", "apcn", "apch"}))
    {
        codec = CLumriVideoFormat::kCodecProRes;
        format->SetSubsampling(CLumriVideoFormat::k422);
        format->SetBitDepth(10);
    }
    else if (OneOf(f, {"ap4c", "ap4h", "ap4x"}))
    {
        codec = CLumriVideoFormat::kCodecProRes;
        format->SetSubsampling(CLumriVideoFormat::k444);
        format->SetBitDepth(12);
    }
    else if (OneOf(f, {"AVdn"}))
        codec = CLumriVideoFormat::kCodecDnxhd;
    else if (OneOf(f, {"v210"}))
    {
        codec = CLumriVideoFormat::kCodecUncompressed;
        format->SetSubsampling(CLumriVideoFormat::k422);
        format->SetBitDepth(10);
    }
    else if (OneOf(f, {"2vuy", "yuv2"}))
    {
        codec = CLumriVideoFormat::kCodecUncompressed;
        format->SetSubsampling(CLumriVideoFormat::k422);
    }
    else if (OneOf(f, {"y420"}))
        codec = CLumriVideoFormat::kCodecUncompressed;
    format->SetCodec(codec);
    format->SetFourCC(f);

    auto* fileType = dynamic_cast<CQtFileTypeBox*>(FindChild(this, QtType("ftyp")));
    if (fileType && fileType->IsXavcFile())
    {
        format->SetFourCC(QtType("xavc"));
        if (entry.width >= 1280 && entry.height >= 720 && m_nrtMetadata.find("AVC_Proxy") == std::string::npos)
            format->SetCodec(CLumriVideoFormat::kCodecXavcS);
    }
    if (const uint8_t* esds = FindEsdsBox(desc->GetData()))
    {
        const auto offset = static_cast<size_t>(esds - reinterpret_cast<const uint8_t*>(desc->GetData().data()));
        if (offset + 19 < desc->GetData().size() && esds[19] >= 0x60 && esds[19] <= 0x65)
            format->SetCodec(CLumriVideoFormat::kCodecMpeg2Lgop);
    }

    // Frame rate: the fragment default, else the time-to-sample table.
    CQtMediaHeader* media = track.GetMediaHeader();
    const uint32_t timescale = media ? media->GetTimeScale() : 0;
    uint32_t numerator = timescale;
    uint32_t denominator = 1;
    CZtLumriQTTimeToSam* times = track.GetTimeToSample();
    if (m_fragmented && extend && extend->GetDefaultSampleDuration() != 0)
        denominator = extend->GetDefaultSampleDuration();
    else if (!times)
        AddParseError(1, kNoDefaultDuration);
    else
    {
        bool varies = false;
        const int32_t duration = times->GetDefaultSampleDuration(varies);
        std::vector<uint32_t> durations;
        int64_t total = 0;
        double average = 0;
        if (varies && times->GetSampleDurations(durations, total, average) && !durations.empty() && average > 0)
        {
            m_metadataList.push_back(durations);
            m_metadataList.push_back(std::pair<_KuString, bool>(u"VFR", true));
            m_metadataList.push_back(std::pair<_KuString, int32_t>(u"TimeScale", static_cast<int32_t>(timescale)));
            m_metadataList.push_back(std::pair<_KuString, int64_t>(u"Samples", total));
            numerator = static_cast<uint32_t>(double(timescale) / average * 1000.0);
            denominator = 1000;
        }
        else if (duration > 0)
            denominator = static_cast<uint32_t>(duration);
        else
            AddParseError(1, kNoDefaultDuration);
    }
    format->SetFPSNumerator(numerator);
    format->SetFPSDenominator(denominator);

    format->SetFrameCount(static_cast<uint32_t>(track.GetSampleCount()));
    const uint32_t width = entry.width, height = entry.height;
    format->SetScreenSizeX(width);
    format->SetScreenSizeY(height);
    format->SetContentSizeX(width);
    format->SetContentSizeY(height);
    format->SetSourceSizeX(width);
    format->SetSourceSizeY(height);
    format->SetDestinationSizeX(width);
    format->SetDestinationSizeY(height);
    const bool dv = format->GetCodec() == CLumriVideoFormat::kCodecDv25;
    if (dv)
    {
        format->SetMaxBitRate(25000000);
        format->SetAvgBitRate(25000000);
        format->SetScan(CLumriVideoFormat::kScanLowerFirst);
        format->SetSubsampling(FramesPerSecond(*format) > 26.0 ? CLumriVideoFormat::k411 : CLumriVideoFormat::k420);
    }
    uint32_t aspectX = 0, aspectY = 0;
    desc->GetPixelAspect(aspectX, aspectY);
    format->SetPixelAspectRatio(aspectX, aspectY);
    if (height == 1080)
    {
        format->SetScreenAspectX(16);
        format->SetScreenAspectY(9);
    }
    else if (dv && (height == 480 || height == 486 || height == 576))
    {
        format->SetScreenAspectX(4);
        format->SetScreenAspectY(3);
    }
    else
    {
        format->SetScreenAspectX(width);
        format->SetScreenAspectY(height);
    }

    const uint32_t rc = SetChannelVideoFormat(format, channel);
    if (rc != kOk)
    {
        delete format;
        return rc;
    }
    format->SetStartOffset(0);
    const uint64_t c = format->GetCodec();
    const bool avcFamily = c == CLumriVideoFormat::kCodecAvc || c == CLumriVideoFormat::kCodecXavc ||
                           c == CLumriVideoFormat::kCodecXavcS;
    CQtEditListAtom* edits = track.GetEditList();
    int64_t startOffset = 0;
    if (!avcFamily && edits && times && times->GetMostCommonDuration() > 0)
    {
        startOffset = edits->GetFirstMediaTime() / times->GetMostCommonDuration();
        format->SetStartOffset(static_cast<int32_t>(startOffset));
    }
    auto* movie = dynamic_cast<CQtMovieHeaderBox*>(FindChild(FindChild(this, QtType("moov")), QtType("mvhd")));
    if (edits && movie && movie->GetTimeScale() != 0)
    {
        const int64_t limit =
            RoundHalfAway(FramesPerSecond(*format) * (double(movie->GetDuration()) / movie->GetTimeScale())) +
            startOffset;
        if (limit >= 0 && limit < int64_t(format->GetFrameCount()))
            format->SetFrameCount(static_cast<uint32_t>(limit));
    }
    bool twoFields = false, topFirst = false;
    if (desc->GetFieldInfo(twoFields, topFirst))
    {
        uint32_t length = 0;
        const uint8_t* fiel = desc->FindEntryExtension(QtType("fiel"), length);
        if (fiel && fiel[0] == 2)
            format->SetScan(topFirst ? CLumriVideoFormat::kScanUpperFirst : CLumriVideoFormat::kScanLowerFirst);
        else if (fiel && fiel[0] == 1)
            format->SetScan(CLumriVideoFormat::kScanProgressive);
    }
    return kOk;
}

uint32_t CZtLumriQTFile::MakeAudioFormat(CXMFMetaChannel* channel, CZtLumriQTTrack& track, CQtTrackExtendBox* extend)
{
    auto* desc = dynamic_cast<CZtLumriQTSampleDesc*>(track.GetSampleDesc());
    if (!desc)
    {
        AddReport("Audio track is missing Description Atom");
        return kOk;
    }
    std::vector<uint8_t> record;
    const bool converted = desc->ReadSoundSampleDescription(record);
    QtSoundSampleDescription entry{};
    if (converted)
        std::memcpy(&entry, record.data(), std::min(sizeof entry, record.size()));
    else
        entry.format = desc->DataU32(20);
    auto* format = new CLumriAudioFormat();
    bool littleEndian = false;
    bool bigEndianIntegerFlags = false;
    if (converted && entry.version <= 1)
    {
        format->SetChannelCount(entry.channels);
        format->SetBitsPerSample(entry.sampleSize);
        format->SetSamplesPerSecond(entry.sampleRate & 0xFFFF);
        if (entry.version == 0)
            format->SetBytesPerPack(entry.channels * entry.sampleSize / 8);
        else
        {
            format->SetSamplesPerPack(entry.word36);
            format->SetBytesPerPack(entry.word44);
            // A "wave" atom after the entry may say the byte order ("enda").
            if (record.size() > 60 && std::memcmp(&record[56], "wave", 4) == 0)
            {
                const uint32_t waveSize = (uint32_t(record[52]) << 24) | (uint32_t(record[53]) << 16) |
                                          (uint32_t(record[54]) << 8) | record[55];
                const size_t waveEnd = std::min<size_t>(record.size(), 52 + size_t(waveSize));
                for (size_t at = 60; at + 8 <= waveEnd;)
                {
                    const uint32_t size = (uint32_t(record[at]) << 24) | (uint32_t(record[at + 1]) << 16) |
                                          (uint32_t(record[at + 2]) << 8) | record[at + 3];
                    if (std::memcmp(&record[at + 4], "enda", 4) == 0 && at + 10 <= waveEnd)
                    {
                        littleEndian = ((record[at + 8] << 8) | record[at + 9]) == 1;
                        break;
                    }
                    if (size < 8)
                        break;
                    at += size;
                }
            }
        }
    }
    else if (converted && entry.version == 2)
    {
        format->SetChannelCount(entry.word48);
        format->SetBitsPerSample(entry.bitsPerChannel);
        format->SetSamplesPerPack(entry.framesPerAudioPacket);
        format->SetBytesPerPack(entry.bytesPerAudioPacket);
        const double rate = CZtLumriQTSampleDesc::SoundRecordRate64(record);
        format->SetSamplesPerSecond(rate > 0 && rate < 4294967296.0 ? static_cast<uint32_t>(rate) : 0);
        bigEndianIntegerFlags = entry.formatFlags == 14;
    }

    const uint32_t f = entry.format;
    uint64_t flag = CLumriAudioFormat::kCodecNone;
    if (OneOf(f, {"aac ", "mp4a"}))
        flag = CLumriAudioFormat::kCodecAac;
    else if (OneOf(f, {"ac-3"}))
        flag = CLumriAudioFormat::kCodecAc3;
    else if (OneOf(f, {"alaw"}))
        flag = CLumriAudioFormat::kCodecALaw;
    else if (OneOf(f, {"ulaw"}))
    {
        flag = CLumriAudioFormat::kCodecMuLaw;
        format->SetBitsPerSample(8);
        format->SetBytesPerPack(2);
        format->SetSamplesPerPack(1);
    }
    else if (OneOf(f, {"fl32", "fl64"}))
    {
        flag = CLumriAudioFormat::kCodecFloat;
        format->SetBitsPerSample(f == QtType("fl32") ? 32 : 64);
    }
    else if (OneOf(f, {"in24", "in32"}))
    {
        flag = littleEndian ? CLumriAudioFormat::kCodecSowt : CLumriAudioFormat::kCodecTwos;
        format->SetBitsPerSample(f == QtType("in24") ? 24 : 32);
    }
    else if (OneOf(f, {"lpcm"}))
    {
        flag = format->GetBitsPerSample() == 32 ? CLumriAudioFormat::kCodecFloat : CLumriAudioFormat::kCodecPcm;
        if (flag == CLumriAudioFormat::kCodecPcm && format->GetBitsPerSample() == 24 && bigEndianIntegerFlags)
            format->SetSampleTypeFlag(0x400);
    }
    else if (OneOf(f, {"raw "}))
        flag = CLumriAudioFormat::kCodecPcm;
    else if (OneOf(f, {"sowt"}))
        flag = CLumriAudioFormat::kCodecSowt;
    else if (OneOf(f, {"twos"}))
        flag = CLumriAudioFormat::kCodecTwos;
    else
        AddReport((boost::format("Unsupported Audio Format: 0x%08x") % f).str());
    format->SetAudioCodecFlag(flag);
    format->SetFourCC(f);

    AacAudioConfig aac;
    bool aacParsed = false;
    if (flag == CLumriAudioFormat::kCodecAac)
    {
        const std::string& stsd = desc->GetData();
        const uint8_t* esds = FindEsdsBox(stsd);
        if (!esds)
        {
            format->SetAudioCodecFlag(CLumriAudioFormat::kCodecNone);
            AddReport((boost::format("AAC audio could not find esds data (b), unsupported Audio Format: 0x%08x") % f)
                          .str());
        }
        else
        {
            uint32_t infoLength = 0, buffer = 0, maxRate = 0, averageRate = 0;
            const auto* end = reinterpret_cast<const uint8_t*>(stsd.data()) + stsd.size();
            const uint8_t* info = ParseEsdsBox(esds, end, infoLength, buffer, maxRate, averageRate);
            format->SetAvgBitRate(averageRate);
            format->SetMaxBitRate(maxRate);
            if (info && ParseAudioSpecificConfig(info, infoLength, aac))
            {
                aacParsed = true;
                format->SetSamplesPerSecond(std::max(aac.samplingFrequency, aac.extensionSamplingFrequency));
                format->SetChannelCount(aac.channelConfiguration * (aac.psPresent ? 2u : 1u));
            }
            else
            {
                format->SetAudioCodecFlag(CLumriAudioFormat::kCodecNone);
                AddReport(
                    (boost::format("ES header code not recognized, unsupported Audio Format: 0x%08x") % f).str());
            }
        }
    }

    const uint32_t pitch = format->GetChannelCount() * format->GetBitsPerSample();
    format->SetSampleBitPitch(pitch);
    if (format->GetBytesPerPack() < pitch / 8)
        format->SetBytesPerPack(pitch / 8);

    // Samples of one sample entry.
    uint64_t duration = 1;
    int64_t total = -1;
    const bool isAac = flag == CLumriAudioFormat::kCodecAac;
    CZtLumriQTTimeToSam* times = track.GetTimeToSample();
    if (isAac)
    {
        m_aacFrameLength = (aacParsed ? aac.frameLength : 1024u) * (aacParsed && aac.sbrPresent ? 2u : 1u);
        duration = m_aacFrameLength;
    }
    else if (m_fragmented && extend && extend->GetDefaultSampleDuration() != 0)
        duration = extend->GetDefaultSampleDuration();
    else if (!times)
        AddParseError(1, kNoDefaultDuration);
    else
    {
        bool varies = false;
        const int32_t common = times->GetDefaultSampleDuration(varies);
        if (varies)
        {
            total = 0;
            const uint32_t entries = times->EntriesHeld(8);
            for (uint32_t i = 0; i < entries; ++i)
                total += int64_t(times->DataU32(16 + 8 * uint64_t(i))) * int32_t(times->DataU32(20 + 8 * uint64_t(i)));
        }
        if (common > 0)
            duration = uint64_t(common);
        else
            AddParseError(1, kNoDefaultDuration);
    }
    const uint64_t trackSamples = static_cast<uint64_t>(track.GetSampleCount());
    if (trackSamples != format->GetSampleCount())
        format->SetSampleCount(total >= 0 ? uint64_t(total) : trackSamples * duration);

    CQtEditListAtom* edits = track.GetEditList();
    auto* movie = dynamic_cast<CQtMovieHeaderBox*>(FindChild(FindChild(this, QtType("moov")), QtType("mvhd")));
    int32_t startOffset = 0;
    if (edits && edits->GetFirstMediaTime() > 0)
        startOffset = static_cast<int32_t>(edits->GetFirstMediaTime());
    else if (edits && movie && movie->GetTimeScale() != 0 && edits->GetFirstSegmentDuration() > movie->GetDuration())
        startOffset = static_cast<int32_t>(uint32_t(edits->GetFirstSegmentDuration() - movie->GetDuration()) *
                                           format->GetSamplesPerSecond() / movie->GetTimeScale());
    if (isAac)
        startOffset += 2112;
    format->SetStartOffset(startOffset);
    if (movie && movie->GetTimeScale() != 0)
    {
        const int64_t limit = RoundHalfAway(double(format->GetSamplesPerSecond()) *
                                            (double(movie->GetDuration()) / movie->GetTimeScale())) +
                              startOffset;
        if (limit >= 0 && uint64_t(limit) < format->GetSampleCount())
            format->SetSampleCount(uint64_t(limit));
    }
    const uint32_t rc = SetChannelAudioFormat(format, channel);
    if (rc != kOk)
        delete format;
    return rc;
}
