// The whole-file operations of the demultiplexer: analysis of a freshly
// opened file, the time code of the private time-code stream, and audio
// seeking and reading.
#include "TsDemuxer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include <iterator>

#include "fileio/KuResultCodes.h"
#include "decoders/AvcDecoder.h"
#include "decoders/Mpeg2Decoder.h"
#include "decoders/VideoDecoder.h"
#include "model/ReadBitStream.h"
#include "model/BitstreamReader.h"
#include "mxf/DvPackMetaSei.h"
#include "streams/DvPackMetaParameters.h"

namespace {

// The user-data message the AVC decoder kept for a picture (UUID and data,
// zero-padded) as a camera-pack record; false when it holds none.
bool ReadDvPackRecord(const uint8_t* data, size_t size, DvPackMetaRecord& record)
{
    std::memset(&record, 0, sizeof record);
    if (size <= 21 || std::all_of(data, data + size, [](uint8_t b) { return b == 0; }))
        return false;
    const size_t length = std::min(size, size_t(21) + size_t(data[20]) * 5);
    std::vector<uint8_t> message{5};
    for (size_t left = length; ; left -= 255)
    {
        message.push_back(uint8_t(std::min<size_t>(left, 255)));
        if (left < 255)
            break;
    }
    message.insert(message.end(), data, data + length);
    BitstreamReader reader(message.data(), message.size(), false);
    try
    {
        return ParseDvPackMetaSei(5, record, reader);
    }
    catch (const std::exception&)
    {
        return false; // a cut or refused record is no record
    }
}


constexpr double kTimeUnits = 9000000.0;
constexpr uint64_t kTimestampWrap = (1ull << 33) * 100;

int64_t Round(double value) { return int64_t(std::floor(value + 0.5)); }

// The time of the last audio unit of a PES packet that may hold several.
uint64_t LastUnitTime(const TsPacketInfo& info, const TsAudioInfo& audio)
{
    if (audio.frameSize == 0 || audio.frameDuration <= 0 || info.pesPayloadLength < audio.frameSize)
        return info.pts;
    return info.pts + uint64_t(info.pesPayloadLength / audio.frameSize - 1) * uint64_t(audio.frameDuration);
}

bool IsAudioKind(int32_t kind)
{
    return kind == kTsKindAc3 || kind == kTsKindMpegAudio || kind == kTsKindLpcm || kind == kTsKindAac;
}

} // namespace

HRESULT TsDemuxer::Analyse()
{
    if (!m_packetFile || m_packetCount == 0 || ConnectInfoHandlers() < 0)
        return kTsNoClass;
    const uint32_t count = m_packetCount;
    // Stream descriptions from the first packets that carry them.
    uint32_t firstInfo = 0;
    bool audioFound = false;
    for (uint32_t i = 0; i < count; ++i)
    {
        TsPacketInfo info{};
        if (ReadAndProcessPacket(info, i) < 0)
            return kTsNoClass;
        bool videoFound = m_avcInfo->GetInfo(&m_video) == 0;
        videoFound = m_mpeg2Info->GetInfo(&m_video) == 0 || videoFound;
        m_dependentInfo->GetInfo(&m_video);
        for (auto& audio : m_audioInfo)
            audioFound = audio->GetInfo(&m_audio) == 0 || audioFound;
        if (videoFound && audioFound)
        {
            firstInfo = i;
            break;
        }
    }
    // A file without a described stream has no times to work from.
    if (m_video.codecKind == 0 && !audioFound)
        return kTsNoClass;
    const int32_t videoKind = m_video.codecKind;
    const int32_t audioKind = audioFound ? int32_t(m_audio.codecKind) : -1;

    // MPEG-2 starts with the smallest PTS of its first GOP.
    if (videoKind == kTsKindMpeg2Video)
    {
        if (ConnectGopHandlers() < 0)
            return kTsNoClass;
        uint32_t i = 0;
        for (; i < count && m_gopInfo->IsStarted() != 0; ++i)
        {
            TsPacketInfo info{};
            if (ReadAndProcessPacket(info, i) < 0)
                return kTsNoClass;
        }
        if (m_gopInfo->IsStarted() != 0)
            return kTsNoClass;
        for (; i < count && m_gopInfo->IsComplete() != 0; ++i)
        {
            TsPacketInfo info{};
            if (ReadAndProcessPacket(info, i) < 0)
                return kTsNoClass;
        }
        m_gopInfo->GetStartTime(&m_video);
    }

    // The last GOP, read backwards: last video time and last audio time.
    if (ConnectGopHandlers() < 0)
        return kTsNoClass;
    uint32_t noSync = 0, videoStarts = 0, lastVideoPacket = 0;
    bool lastAudioKnown = false;
    for (uint32_t i = count; i-- > 0;)
    {
        TsPacketInfo info{};
        const HRESULT hr = ReadAndProcessPacket(info, i);
        if (hr == kBitsUnexpectedByte)
            ++noSync;
        else if (hr < 0)
            return kTsNoClass;
        if (info.IsUnitStartWithPts(videoKind) == 0)
        {
            ++videoStarts;
            if (info.pts > m_video.lastVideoTime)
            {
                m_video.lastVideoTime = info.pts;
                lastVideoPacket = i;
            }
        }
        if (!lastAudioKnown && audioKind >= 0 && info.IsUnitStartWithPts(audioKind) == 0)
        {
            m_audio.callerWord = LastUnitTime(info, m_audio);
            lastAudioKnown = true;
        }
        if (m_gopInfo->IsStarted() == 0 || (videoStarts > 3 && lastAudioKnown))
            break;
    }
    m_packetCount -= std::min(noSync, m_packetCount - 1);
    if (audioFound && !lastAudioKnown)
    {
        for (uint32_t i = m_packetCount; i-- > 0 && !lastAudioKnown;)
        {
            TsPacketInfo info{};
            const HRESULT hr = ReadAndProcessPacket(info, i);
            if (hr < 0 && hr != kBitsUnexpectedByte)
                return kTsNoClass;
            if (info.IsUnitStartWithPts(audioKind) == 0)
            {
                m_audio.callerWord = LastUnitTime(info, m_audio);
                lastAudioKnown = true;
            }
        }
    }

    // Rate, leading pictures and pixel type from a test decode of the
    // first pictures.
    const HRESULT decoded = TestDecode();
    if (decoded == KU_E_MODULE_LOAD || decoded == kTsTransportError)
        return decoded;

    // Time stamps are 33 bits: a last time below the first one wrapped.
    if (m_video.lastVideoTime < m_video.startTime)
        m_video.lastVideoTime += kTimestampWrap;
    if (audioFound && m_audio.callerWord < uint64_t(m_audio.startTime))
        m_audio.callerWord += kTimestampWrap;

    // Durations from the rate.
    const double rate = m_video.frameRate;
    if (rate > 0)
    {
        const int64_t d = Round(kTimeUnits / rate);
        m_video.startTime += uint64_t(d) * m_video.leadingPictures;
        if (m_video.timecodeTimestamp)
            m_video.frameOffset +=
                Round((double(m_video.startTime) - double(m_video.timecodeTimestamp)) / kTimeUnits * rate) - 1;
        const double span = double(m_video.frameDuration) + double(m_video.lastVideoTime) - double(m_video.startTime);
        if (span > 0)
        {
            m_video.frameCount = uint64_t(std::max<int64_t>(0, Round(span / kTimeUnits * rate)));
            const double measured = double(lastVideoPacket > firstInfo ? lastVideoPacket - firstInfo : 0) *
                                        m_packetSize * 8 / (span / kTimeUnits) -
                                    double(m_audio.bitRate); // the decoders give bits per second
            // A nominal rate of 0 is no rate: the measured one stands.
            const bool nominal = m_video.nominalBitRate != 0 &&
                                 (m_video.nominalAuthoritative || double(m_video.nominalBitRate) < measured + 500000);
            m_video.effectiveBitRate = nominal ? int64_t(m_video.nominalBitRate) : int64_t(measured);
        }
    }
    // Audio from the first unit that belongs to the pictures.
    const uint64_t unit = uint64_t(std::max<int64_t>(0, m_audio.frameDuration));
    if (audioFound && unit)
    {
        uint64_t firstAudio = uint64_t(m_audio.startTime);
        if (firstAudio < m_video.startTime && rate > 0)
            firstAudio += unit * ((m_video.startTime - firstAudio) / unit);
        m_audio.startTime = int64_t(firstAudio);
        const double span = double(unit) + double(m_audio.callerWord) - double(firstAudio);
        m_audio.totalSamples = span > 0 ? Round(span / kTimeUnits * m_audio.sampleRate) : 0;
    }
    return decoded < 0 ? decoded : KU_S_OK;
}

HRESULT TsDemuxer::TestDecode()
{
    if (ConnectHandlers() < 0)
        return kTsNoClass;
    if (LoadMpeg2DecoderLibrary() < 0 || LoadAvcDecoderLibrary() < 0)
        return KU_E_MODULE_LOAD;
    const int32_t kind = m_video.codecKind;
    std::unique_ptr<IDecodeVideo> decoder;
    AVCDecoder* avc = nullptr;
    if (kind == kTsKindMpeg2Video)
        decoder = std::make_unique<MPEG2Decoder>();
    else if (kind == kTsKindAvc)
    {
        auto made = std::make_unique<AVCDecoder>();
        made->collect = 1; // per-picture camera data
        avc = made.get();
        decoder = std::move(made);
    }
    if (!decoder)
        return KU_S_OK;
    if (SetDecoder(decoder.get()) < 0)
        return kTsNoClass;
    DecoderFormatSettings options;
    options.quality = 1.0;
    options.scale = 1.0;
    options.nativeOutput = 1;
    options.pixelType = 8192;
    options.optionWord = 0;
    options.hardware = 0;
    options.frameRate = 23.976;
    HRESULT result = decoder->Configure(&options);
    const uint32_t count = m_packetCount;
    uint32_t examined = 0;
    m_video.leadingPictures = 0;
    for (uint32_t i = 0; result >= 0 && i < count; ++i)
    {
        TsPacketInfo info{};
        const HRESULT read = ReadAndProcessPacket(info, i);
        if (read < 0)
        {
            result = read;
            break;
        }
        std::shared_ptr<IImage> none;
        DecodedFrameInfo picture;
        HRESULT got;
        {
            KuCriticalSectionLock lock(m_readingLock);
            got = i + 1 == count ? m_decodeVideo->GetPictureAtEnd(&none, &picture)
                                 : m_decodeVideo->GetPicture(&none, &picture);
        }
        if (got == KU_E_FAIL)
            break;
        if (got == 0 && avc)
        {
            if (m_video.frameRate == 0)
            {
                const uint32_t num = avc->sequenceInformation.frameRateNumerator;
                const uint32_t den = avc->sequenceInformation.frameRateDenominator;
                if (num == 0 || den == 0 || int32_t(num) < 0 || int32_t(den) < 0)
                {
                    result = kTsTransportError;
                    break;
                }
                m_video.frameRateNumerator = num;
                m_video.frameRateDenominator = den;
                m_video.frameDuration = int64_t(uint64_t(den) * 9000000 / num);
                m_video.frameRate = double(num) / den;
            }
            // The camera packs: the first picture's time code, and of the first
            // three pictures the first record of more than two packs as
            // parameters. After three pictures the rate is settled too.
            DvPackMetaRecord record;
            if (ReadDvPackRecord(avc->userData, sizeof avc->userData, record))
            {
                if (examined == 0)
                    SetTimecodeFromDvPack(record);
                if (!m_metadata)
                    WriteDvPackMetaParameters(*this, record, m_metadata);
            }
            if (++examined >= 3)
                break;
        }
        else if (got == 0)
        {
            if (picture.values[0] == 1 || picture.values[1] == 0)
            {
                ApplyPulldown(picture);
                break;
            }
            ++m_video.leadingPictures;
            if (picture.values[3] != 0 && picture.values[4] != 0)
                ++m_video.fieldPictureCount;
        }
        if (read > 0)
            break;
    }
    m_sink->ClearDecoder();
    m_video.outputPixelType = decoder->GetPixelType();
    return result;
}

void TsDemuxer::ParseTimecodePacket(ReadBitStream& reader)
{
    // Read from a copy of the payload: a mismatch leaves everything alone.
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    if (reader.GetRemainingBuffer(&data, &size) < 0)
        return;
    MemoryReadBitStream r;
    if (r.Attach(data, size) < 0)
        return;
    uint32_t word = 0;
    if (r.ReadUInt32BE(&word) < 0 || word != 0x000001BF || r.SkipBytes(2) < 0 || r.ReadBits(&word, 16) < 0 ||
        word != 0x4439 || r.SkipBytes(8) < 0)
        return;
    uint8_t stamp[5];
    uint32_t read = 0;
    if (r.ReadBytes(stamp, sizeof stamp, sizeof stamp, &read) < 0 || read != sizeof stamp)
        return;
    uint64_t timestamp = 0;
    for (int i = 4; i >= 0; --i)
        timestamp = timestamp << 8 | stamp[i];
    if (r.SkipBytes(2) < 0 || r.SkipBits(16 + 16 + 8 + 24) < 0 || r.SkipBytes(5) < 0 || r.SkipBits(7) < 0)
        return;
    uint32_t marker = 0, code = 0;
    if (r.ReadBits(&marker, 1) < 0 || marker != 1 || r.ReadBits(&code, 32) < 0)
        return;
    m_video.timecode = code & 0x7F7F7F3F;
    m_video.timecodeTimestamp = timestamp * 100;
    m_video.frameOffset = 0;
}

HRESULT TsDemuxer::SeekAudio(uint64_t t)
{
    // Walk from a proportional estimate to the unit that holds the time.
    ConnectHandlerSet({});
    const uint64_t first = uint64_t(m_audio.startTime), unit = uint64_t(std::max<int64_t>(0, m_audio.frameDuration));
    const uint64_t span = unit + m_audio.callerWord - std::min(first, m_audio.callerWord);
    uint64_t estimate = t > first && span ? (t - first) * m_packetCount / span : 0;
    if (estimate >= m_packetCount)
        estimate = m_packetCount ? m_packetCount - 1 : 0;
    int64_t i = int64_t(estimate);
    int direction = 1, reversals = 0;
    bool below = false;
    HRESULT failure = KU_S_OK;
    const int32_t audioKind = int32_t(m_audio.codecKind);
    // Bounded: a full pass each way at most per reversal.
    for (uint64_t steps = 0; steps < 4ull * m_packetCount + 4; ++steps)
    {
        TsPacketInfo info{};
        const HRESULT hr = ReadAndProcessPacket(info, uint32_t(i));
        if (hr < 0 && hr != kBitsUnexpectedByte)
        {
            failure = hr;
            break;
        }
        if (info.IsUnitStartWithPts(audioKind) == 0)
        {
            const uint64_t x = info.pts;
            if (x == t)
            {
                m_audioPosition = x;
                break;
            }
            if (x > t)
                direction = -1;
            else if (below)
            {
                m_audioPosition = x;
                break;
            }
            else
            {
                direction = 1;
                below = true;
            }
        }
        if (i == 0 && direction < 0)
        {
            direction = 1;
            below = true;
            if (++reversals > 2)
                break;
        }
        else if (uint32_t(i) + 1 >= m_packetCount && direction > 0)
        {
            direction = -1;
            below = true;
            if (++reversals > 2)
                break;
        }
        i += direction;
    }
    m_audioPacketIndex = uint32_t(i);
    if (failure < 0)
        return m_audioPacketIndex >= m_packetCount ? KU_S_FALSE : failure;
    const HRESULT wired = ConnectAudioDecodeHandlers();
    if (wired < 0)
        return wired;
    return m_decodeAudio->Reset();
}

HRESULT TsDemuxer::ReadAudio(uint64_t t, float* out, uint32_t capacity, uint32_t* delivered)
{
    KuCriticalSectionLock lock(m_audioLock);
    if (!out || !m_decodeAudio)
        return KU_E_INVALIDARG;
    if (delivered)
        *delivered = 0;
    const uint64_t unit = uint64_t(std::max<int64_t>(0, m_audio.frameDuration));
    if (t < m_audioPosition || t > m_audioPosition + 5 * unit)
    {
        const HRESULT hr = SeekAudio(t);
        if (hr != 0)
            return hr;
    }
    while (m_audioPacketIndex < m_packetCount)
    {
        if (cancel.load())
            return KU_E_CANCELLED;
        uint32_t values = 0;
        const HRESULT got = m_decodeAudio->GetSamples(t, out, capacity, &values);
        if (got < 0)
            return got;
        if (got == 0)
        {
            if (m_audio.channelCount && m_audio.sampleRate)
                m_audioPosition = t + uint64_t(values / m_audio.channelCount) * 9000000 / m_audio.sampleRate;
            if (delivered)
                *delivered = values;
            return KU_S_OK;
        }
        TsPacketInfo info{};
        const HRESULT hr = ReadAndProcessPacket(info, m_audioPacketIndex);
        if (hr < 0 && hr != kBitsUnexpectedByte)
            return hr;
        // A time inside a gap between units goes on at the next unit.
        if (info.unitStart && info.ptsFlag && IsAudioKind(info.kind) && t < info.pts)
            t = info.pts;
        ++m_audioPacketIndex;
    }
    return KU_S_FALSE;
}

void TsDemuxer::ApplyPulldown(const DecodedFrameInfo& picture)
{
    const int32_t* v = picture.values; // v[2], v[3], v[4]: values 3, 4 and 5
    if (v[3] > 0 && v[4] > 0)
    {
        static const struct
        {
            uint64_t num;
            uint32_t den;
            uint64_t toNum;
            uint32_t toDen;
        } kFilm[] = {{30000, 1001, 24000, 1001}, {30, 1, 24, 1}, {60000, 1001, 24000, 1001}, {60000, 1, 24, 1}};
        const auto* film = std::find_if(std::begin(kFilm), std::end(kFilm), [this](const auto& r) {
            return r.num == m_video.frameRateNumerator && r.den == m_video.frameRateDenominator;
        });
        if (film == std::end(kFilm))
            return;
        m_video.frameRateNumerator = film->toNum;
        m_video.frameRateDenominator = film->toDen;
        m_video.frameRate = double(film->toNum) / film->toDen;
        m_video.progressive = 1;
        m_video.scan = 0;
        m_video.frameDuration = int64_t(uint64_t(film->toDen) * 9000000 / film->toNum);
    }
    if (!m_video.progressive)
    {
        m_video.progressive = v[4] > 0 ? 1 : 0;
        m_video.scan = v[4] > 0 ? 0 : v[2] == 0 ? 2 : 1;
    }
}

void TsDemuxer::SetTimecodeFromDvPack(const DvPackMetaRecord& record)
{
    if (record.entryCount == 0 || !record.hasTimecode)
        return;
    const auto bcd = [](uint32_t value) { return ((value / 10) % 10) << 4 | value % 10; };
    // Frames in the low byte and hours in the high one, as every other time
    // code of the description is packed and read.
    m_video.timecode = bcd(record.tcFrames) | bcd(record.tcSeconds) << 8 | bcd(record.tcMinutes) << 16 |
                       bcd(record.tcHours) << 24 | (record.dropFrame % 10) << 30;
    m_video.frameOffset = 0;
    m_video.timecodeTimestamp = 0;
}
