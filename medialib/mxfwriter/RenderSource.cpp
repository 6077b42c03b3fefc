#include "mxfwriter/RenderSource.h"

#include <chrono>
#include <ctime>
#include <random>

#include <cmath>

#include "ZarkitTimecode.h"
#include "fileio/RateRationals.h"
#include "mxfwriter/RepeatableUIDGenerator.h"

namespace {

// A basic UMID: SMPTE label, length, instance number, then a random material
// number (so that every rendered file gets its own identity).
zarkit::UMID NewUmid()
{
    static const uint8_t label[12] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01, 0x0D, 0x20};
    zarkit::UMID u;
    std::copy(label, label + 12, u.bytes.begin());
    u.bytes[12] = 0x13;
    std::random_device device;
    for (size_t i = 16; i < 32; ++i)
        u.bytes[i] = uint8_t(device());
    return u;
}

bool SameRate(const zarkit::MXFRational& a, int32_t n, int32_t d)
{
    if ((a.denominator == 0) != (d == 0))
        return false;
    return int64_t(a.numerator) * d == int64_t(n) * a.denominator;
}

} // namespace

bool Aes3ChannelStatus(uint32_t sampleRate, std::array<uint8_t, 24>& block)
{
    struct Row
    {
        uint32_t rate;
        uint8_t f, e;
    };
    static const Row rows[] = {{0, 0, 0},      {22050, 0, 9},  {24000, 0, 1},   {32000, 3, 0},  {44100, 1, 0},
                               {48000, 2, 0},  {88200, 0, 10}, {96000, 0, 2},   {176400, 0, 11}, {192000, 0, 3}};
    for (const Row& r : rows) {
        if (r.rate != sampleRate)
            continue;
        block.fill(0);
        block[0] = uint8_t(0x01 | 0x04 | (r.f << 6));
        block[4] = uint8_t(r.e << 2);
        return true;
    }
    return false;
}

int64_t StartFrameOfTime(int64_t startTime, double frameRate)
{
    return std::llround((double(startTime) + 1000.0) * 1e-7 * frameRate - 0.499999985);
}

RenderSource::RenderSource(int64_t durationEditUnits) : m_durationEditUnits(durationEditUnits) {}

bool RenderSource::initialise(const VideoStreamFormat* video, int32_t pictureCount, const KuAudioStreamDesc* audio,
                              int32_t soundCount, const std::shared_ptr<IParameterList>& parameters)
{
    if (!video || !video->imageAttributes || pictureCount != 1 || soundCount < 0)
        return false;
    RenderMetadata& m = m_metadata;
    uint32_t numerator = 0, denominator = 0;
    FrameRateToRational(&numerator, &denominator, video->frameRate);
    if (numerator == 0)
        return false;
    m.editRate = {int32_t(numerator), int32_t(denominator)};
    m.interlaced = video->interlaceType == 1 || video->interlaceType == 2;
    m.displayWidth = uint32_t(video->imageAttributes->GetWidth());
    m.displayHeight = uint32_t(video->imageAttributes->GetHeight()) / (m.interlaced ? 2 : 1);
    m.duration = m_durationEditUnits;
    m.soundChannels = uint32_t(soundCount);
    if (soundCount > 0) {
        if (!audio || audio->bitsPerSample == 0)
            return false;
        m.soundBits = audio->bitsPerSample;
        m.soundRate = audio->sampleRate;
        std::array<uint8_t, 24> status{};
        if (!Aes3ChannelStatus(uint32_t(audio->sampleRate), status))
            return false; // a rate the channel status cannot name
        m.fixedChannelStatusData.assign(size_t(soundCount), status);
    }
    m.dropFrame = video->timeFormat == 8;
    m.startTimecode = StartFrameOfTime(video->startTime, video->frameRate);
    (void)parameters; // the render settings carry nothing the plain source needs
    m.materialPackage = NewUmid();
    m.filePackage = NewUmid();
    m.filePackage.bytes[31] ^= 0x01;
    m_uids = MakeRepeatableUIDGenerator(m.materialPackage);
    m_sound.assign(size_t(soundCount), nullptr);
    return configureFormat(video);
}

std::shared_ptr<zarkit::ZarkitDriverConfiguration> RenderSource::driverConfiguration() const
{
    const RenderMetadata& m = m_metadata;
    auto c = std::make_shared<zarkit::ZarkitDriverConfiguration>();
    c->editRate = m.editRate;
    c->roundedTimecodeBase = uint16_t(double(m.editRate.numerator) / m.editRate.denominator + 0.5);
    c->dropFrame = m.dropFrame;
    c->startTimecode = m.startTimecode;
    c->materialPackage = m.materialPackage;
    c->filePackage = m.filePackage;
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    c->created = {uint16_t(utc.tm_year + 1900), uint8_t(utc.tm_mon + 1), uint8_t(utc.tm_mday), uint8_t(utc.tm_hour),
                  uint8_t(utc.tm_min), uint8_t(utc.tm_sec), 0};
    c->uids = m_uids;
    describePicture(c->picture);
    c->nrtXml = m.nrtDescriptiveMetadata;
    c->headerMetadataRoom = m.headerMetadataRoom;
    c->systemItem = true;
    c->ancData = m.hasANCData;
    c->indexSID = m.indexSID;
    describeLayout(*c);
    for (uint32_t i = 0; i < m.soundChannels; ++i) {
        zarkit::SoundTrackDescription s;
        s.channels = 1;
        s.quantizationBits = m.soundBits;
        s.samplingRate = {int32_t(m.soundRate + 0.5), 1};
        c->sound.push_back(s);
    }
    return c;
}

void RenderSource::setPictureBuffer(PoolBufferPtr buffer, int index)
{
    if (index == 0)
        m_picture = std::move(buffer);
}

void RenderSource::setDataBuffer(PoolBufferPtr buffer, int index)
{
    if (index == 0)
        m_data = std::move(buffer);
}

void RenderSource::setSoundBuffer(PoolBufferPtr buffer, int index)
{
    if (index >= 0 && size_t(index) < m_sound.size())
        m_sound[size_t(index)] = std::move(buffer);
}

bool RenderSource::setTimecode(PoolBufferPtr buffer, int64_t editUnit)
{
    if (!buffer || !buffer->data || buffer->size < 8)
        return false;
    const auto* b = static_cast<const uint8_t*>(buffer->data);
    if (editUnit == 0) {
        m_timecodeLocked = false;
        try {
            const zarkit::MXFRational rate = m_metadata.editRate;
            const bool high = SameRate(rate, 50, 1) || SameRate(rate, 60000, 1001) || SameRate(rate, 60, 1);
            int base = rate.denominator ? int(double(rate.numerator) / rate.denominator + 0.5) : 0;
            if (high)
                base /= 2;
            const bool drop = (b[0] & 0x40) != 0;
            if (base != 24 && base != 25 && base != 30)
                throw zarkit::Error("valid rounded timecode base");
            auto calculator = zarkit::createTimecodeCalculator(uint8_t(base), drop, high);
            const bool field = base == 25 ? (b[3] & 0x80) != 0 : (b[1] & 0x80) != 0;
            const uint32_t units[4] = {uint32_t(b[0] & 15), uint32_t(b[1] & 15), uint32_t(b[2] & 15),
                                       uint32_t(b[3] & 15)};
            for (uint32_t u : units)
                if (u >= 10)
                    throw zarkit::Error("valid decimal units");
            const uint32_t frames = ((b[0] >> 4) & 3) * 10 + units[0];
            const uint32_t seconds = ((b[1] >> 4) & 7) * 10 + units[1];
            const uint32_t minutes = ((b[2] >> 4) & 7) * 10 + units[2];
            const uint32_t hours = ((b[3] >> 4) & 3) * 10 + units[3];
            const uint32_t count = calculator->frameCountOf(hours, minutes, seconds, frames, field);
            m_timecodeLocked = count == uint32_t(m_metadata.startTimecode);
        } catch (const std::exception&) {
            m_timecodeLocked = false; // the stamps stay zero
        }
    }
    if (m_timecodeLocked)
        std::copy(b, b + 8, m_currentTimecode.begin());
    m_timecode = std::move(buffer);
    return true;
}

std::array<uint8_t, 17> RenderSource::getUserStamp() const
{
    std::array<uint8_t, 17> stamp{};
    if (m_timecodeLocked) {
        stamp[0] = 0x81;
        std::copy(m_currentTimecode.begin(), m_currentTimecode.end(), stamp.begin() + 1);
    }
    return stamp;
}

PoolBufferPtr RenderSource::getSoundBuffer(int index) const
{
    return index >= 0 && size_t(index) < m_sound.size() ? m_sound[size_t(index)] : nullptr;
}

bool RenderSource::nextEditUnit()
{
    if (m_position >= m_durationEditUnits)
        return false;
    ++m_position;
    const auto bytes = [](const PoolBufferPtr& b) { return b ? static_cast<const uint8_t*>(b->data) : nullptr; };
    m_kitSource->setPicture(bytes(m_picture), m_picture ? size_t(m_picture->size) : 0);
    for (size_t i = 0; i < m_sound.size(); ++i)
        m_kitSource->setSound(i, bytes(m_sound[i]), m_sound[i] ? size_t(m_sound[i]->size) : 0);
    m_kitSource->data = {bytes(m_data), m_data ? size_t(m_data->size) : 0};
    m_kitSource->userStamp = getUserStamp();
    return true;
}
