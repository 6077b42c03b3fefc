#include "mxfwriter/RenderSource.h"

#include <chrono>
#include <ctime>
#include <random>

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

} // namespace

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
    }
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
    if (m.rec2020)
        c->picture.colorPrimaries = zarkit::KLVKey({6, 0x0E, 0x2B, 0x34, 4, 1, 1, 0x0D, 4, 1, 1, 1, 3, 4, 0, 0});
    c->nrtXml = m.nrtDescriptiveMetadata;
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

void RenderSource::setTimecode(PoolBufferPtr buffer, int64_t) { m_timecode = std::move(buffer); }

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
    return true;
}
