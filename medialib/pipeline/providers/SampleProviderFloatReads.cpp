// The sample provider's float reads: packets found through the sample
// maps, their byte ranges merged into few reads (or taken from the
// pre-read pool with the video frames of the same stretch), compressed
// packets decoded, and every channel's samples turned into floats.
#include <algorithm>
#include <cstring>
#include <iostream>

#include "CLumriAudioFormat.h"
#include "CLumriFrameMap.h"
#include "CLumriSampleMap.h"
#include "IpeByteStream.h"
#include "decoders/AudioDecoder.h"
#include "imaging/Pools.h"
#include "pipeline/PipelineResults.h"
#include "pipeline/providers/SampleProvider.h"

namespace {

constexpr uint32_t kCodecALaw = 0x3000;
constexpr uint32_t kCodecPcm = 0x1000;
constexpr uint32_t kCodecTwos = 0x5000;
constexpr uint32_t kCodecAac = 0xA000;

uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// One sample of n bits at bit offset o of the frame at q.
float SampleToFloat(const uint8_t* q, uint32_t o, uint32_t n, bool bigEndian24, bool swap16)
{
    if (n >= 32) {
        float f;
        std::memcpy(&f, q + o / 8, sizeof f);
        return f;
    }
    uint32_t word = Le32(q + o / 8);
    if (bigEndian24) {
        const uint32_t reversed = (word >> 24) | ((word >> 8) & 0xFF00) | ((word << 8) & 0xFF0000) | (word << 24);
        word = static_cast<uint32_t>(static_cast<int32_t>(reversed) >> 8);
    }
    const uint32_t mask = n == 0 ? 0 : (n >= 32 ? 0xFFFFFFFFu : ((1u << n) - 1));
    uint32_t v = (word >> (o % 8)) & mask;
    if (swap16)
        v = (v & ~0xFFFFu) | ((v & 0xFF) << 8) | ((v >> 8) & 0xFF);
    int64_t value = v;
    if (n > 0 && (v >> (n - 1)) & 1)
        value -= int64_t(1) << n;
    const double scale = 1.0 / (double((int64_t(1) << (n - 1))) - 1.0);
    return static_cast<float>(static_cast<float>(value) * static_cast<float>(scale));
}

} // namespace

bool IPESampleProvider::PlanIntegratedReads(IPEPreReadBufferPool& pool, const std::vector<VideoStreamEntry>& video,
                                            const std::vector<AudioStreamEntry>& audio, int64_t start, int64_t count,
                                            RequestTimer* timer, ReadRequest& request)
{
    KuCriticalSectionLock ranges(pool.RangeCacheLock());
    const CLumriSampleMap& map = *audio[0].sampleMap;
    const uint32_t first = map.GetPacketIndexForSample(start);
    const uint32_t last = map.GetPacketIndexForSample(start + count - 1);
    if (first == kPacketNotFound || last == kPacketNotFound || last < first)
        return false;
    std::vector<MergedRange> collected;
    for (uint32_t i = first; i <= last; ++i) {
        ReadRequest one(pool.Path(), pool.Handle(), pool.BufferPool(), pool.Options(), pool.Origin());
        CLumriFrameIndex index;
        if (!video[0].frameMap->GetStreamIndex(i, index))
            return false;
        if (!pool.ReadFrame(video, audio, static_cast<int64_t>(index.GetFrameNumber()), i, timer, one))
            return false;
        MergedRange range;
        range.first = one.MergedRanges()[0].first;
        range.last = one.MergedRanges()[0].last;
        one.TakeRange(0, range.buffer, range.heap, range.address);
        collected.push_back(std::move(range));
    }
    if (!request.SetRangesIfEmpty(std::move(collected))) {
        return true;
    }
    return true;
}

HRESULT IPESampleProvider::ReadFloatSamples(int64_t start, float* destination, int64_t count, int64_t* read)
{
    FrameTimes scratch;
    return ReadFloatSamplesTimed(start, destination, count, read, &scratch);
}

HRESULT IPESampleProvider::ReadFloatSamplesTimed(int64_t start, float* destination, int64_t count, int64_t* read,
                                                 FrameTimes* times)
{
    KuCriticalSectionLock hold(m_lock);
    RequestTimers timers;
    if (!destination || !read)
        return KU_E_INVALIDARG;
    if (!m_fileHandle || m_audio.empty())
        return KU_E_FAIL;
    if (count <= 0)
        return KU_S_OK;
    if (CodecOf(0) == kCodecALaw)
        return ReadALawSamples(start, destination, count, read);
    const CLumriAudioFormat& head = *m_audio[0].format;
    const int64_t s = start + head.GetStartOffset();
    const int64_t total = static_cast<int64_t>(head.GetSampleCount());
    if (s < 0 || s >= total) {
        *read = 0;
        return KU_S_FALSE;
    }
    if (s + count > total)
        count = total - s;
    const std::vector<ChannelGroup> groups = BuildChannelGroups();
    const size_t entries = m_audio.size();
    ReadRequestOptions options;
    options.value = static_cast<uint16_t>((m_settings.logDiskReads ? 1 : 0) | (m_settings.logReportDetailed ? 0x100 : 0));
    options.useBufferPool = m_settings.useBufferPool;
    ReadRequest request(m_path, m_fileHandle, m_bufferPool, options, &m_origin);

    // The range of samples a group reads, with the pre-roll of AAC.
    auto rangeOf = [&](const AudioStreamEntry& entry, int64_t& from, int64_t& end, int64_t& preRoll) {
        from = s;
        end = s + count;
        preRoll = 0;
        if (entry.format->GetAudioCodecFlag() == kCodecAac) {
            if (s > 1023) {
                from = s - 1024;
                preRoll = 1024;
            } else {
                from = 0;
                preRoll = s;
            }
        }
    };
    auto packetBytes = [&](const CLumriPacketIndex& packet, uint32_t l, uint64_t& offset, uint64_t& bytes) {
        if (m_decoder) {
            offset = uint64_t(packet.GetPacketStart());
            bytes = uint64_t(packet.GetPacketSize());
        } else {
            offset = uint64_t(packet.GetPacketStart()) + uint64_t(l) * uint64_t(packet.GetStartSample());
            bytes = uint64_t(l) * uint64_t(packet.GetEndSample() - packet.GetStartSample());
        }
    };

    m_settings.prbActive = false;
    if (m_settings.prbEnable) {
        if (m_settings.integratedAVReads && !m_video.empty() && m_video[0].frameMap && m_preRead &&
            m_video[0].frameMap->GetEntryCount() == m_audio[0].sampleMap->GetEntryCount()) {
            timers.Start(3);
            m_settings.prbActive =
                PlanIntegratedReads(*m_preRead, m_video, m_audio, s, count, &timers.timers[7], request);
            timers.Stop(3);
        } else {
            timers.Start(2);
            for (const ChannelGroup& group : groups) {
                const AudioStreamEntry& entry = m_audio[group.first];
                int64_t from, end, preRoll;
                rangeOf(entry, from, end, preRoll);
                CLumriSampleMapIterator walk(entry.format, entry.sampleMap);
                walk.Init(uint64_t(from), uint64_t(end));
                CLumriPacketIndex packet;
                while (walk.MoreSamples() && walk.GetNextPacket(packet)) {
                    uint64_t offset, bytes;
                    packetBytes(packet, entry.format->GetBytesPerPack(), offset, bytes);
                    request.AddRawRange(offset, bytes);
                }
            }
            request.MergeRanges(m_settings.mergeDistance);
            float requested = 0, merged = 0;
            for (const ByteRange& r : request.RawRanges())
                requested += static_cast<float>(r.Length());
            for (const MergedRange& m : request.MergedRanges())
                merged += static_cast<float>(m.Length());
            m_settings.prbActive = requested > 0 && m_settings.maxReadOverhead >= merged / requested * 100.0f;
            if (m_settings.prbActive) {
                timers.Start(7);
                // A plan whose buffers or reads fail is dropped: every packet
                // is then read by itself.
                if (!request.AllocateBuffers() || !request.ReadRanges())
                    m_settings.prbActive = false;
                timers.Stop(7);
            }
            timers.Stop(2);
        }
    }

    const uint64_t frameBytes = uint64_t(head.GetBytesPerPack()) * head.GetSamplesPerPack() * groups.size();
    if (frameBytes && uint64_t(count) > 0x7FFFFFF0ull / frameBytes)
        return kPipeAudioBuffer;
    if (!EnsureReadBuffer(frameBytes * uint64_t(count)))
        return kPipeAudioBuffer;

    HRESULT result = KU_S_OK;
    int64_t groupCount = 0;
    bool groupsStopped = false;
    for (const ChannelGroup& group : groups) {
        groupCount = 0;
        if (groupsStopped)
            continue;
        const AudioStreamEntry& entry = m_audio[group.first];
        const uint32_t l = entry.format->GetBytesPerPack();
        const size_t skip = entries - (size_t(group.last) - group.first + 1);
        float* out = destination + group.first;
        int64_t from, end, preRoll;
        rangeOf(entry, from, end, preRoll);
        const bool fromZero = from == 0 && (s == 0 || entry.format->GetAudioCodecFlag() == kCodecAac);
        const bool bigEndian24 = head.GetSampleTypeFlag() == 1024 && head.GetAudioCodecFlag() == kCodecPcm &&
                                 head.GetBitsPerSample() == 24;
        const bool swap16 = entry.format->GetAudioCodecFlag() == kCodecTwos;
        CLumriSampleMapIterator walk(entry.format, entry.sampleMap);
        walk.Init(uint64_t(from), uint64_t(end));
        CLumriPacketIndex packet;
        bool firstPacket = true;
        while (result >= 0 && walk.MoreSamples() && walk.GetNextPacket(packet)) {
            const bool lastPacket = !walk.MoreSamples();
            uint64_t offset, bytes;
            packetBytes(packet, l, offset, bytes);
            const uint8_t* fetched = nullptr;
            timers.Start(4);
            if (m_settings.prbActive) {
                fetched = request.AddressOf(offset, bytes);
                if (!fetched) {
                    timers.Stop(4);
                    return lastPacket ? KU_S_FALSE : kPipeAudioNotPlanned;
                }
            } else {
                uint8_t* target = m_decoder ? m_decoderInput.data() : m_readBuffer.data();
                const size_t room = m_decoder ? m_decoderInput.size() : m_readBuffer.size();
                uint32_t delivered = 0;
                timers.Start(7);
                const bool ok = bytes <= room &&
                                IpeRead(m_fileHandle, target, offset, uint32_t(bytes), &delivered, nullptr) &&
                                delivered == bytes;
                timers.Stop(7);
                if (!ok) {
                    timers.Stop(4);
                    return lastPacket ? KU_S_FALSE : kPipeAudioReadFailed;
                }
                fetched = target;
            }
            timers.Stop(4);
            int64_t firstUsable = packet.GetStartSample();
            int64_t usable = packet.GetEndSample() - packet.GetStartSample();
            const uint8_t* source;
            if (m_decoder) {
                timers.Start(5);
                uint32_t produced = static_cast<uint32_t>(m_readBuffer.size());
                uint32_t taken = 0;
                const HRESULT decoded = m_decoder->DecodeInt16(reinterpret_cast<int16_t*>(m_readBuffer.data()),
                                                               &produced, fetched, uint32_t(bytes), &taken);
                timers.Stop(5);
                if (decoded < 0) {
                    result = kPipeAudioDecodeFailed;
                    groupsStopped = true;
                    break;
                }
                if (fromZero && firstPacket)
                    std::fill(m_readBuffer.begin(), m_readBuffer.end(), 0);
                if (usable < preRoll) {
                    preRoll -= usable;
                    usable = 0;
                } else {
                    usable -= preRoll;
                    firstUsable += preRoll;
                    preRoll = 0;
                }
                source = m_readBuffer.data() + uint64_t(firstUsable) * l;
            } else {
                source = fetched;
            }
            firstPacket = false;
            timers.Start(6);
            for (int64_t f = 0; f < usable; ++f) {
                for (size_t j = group.first; j <= group.last; ++j) {
                    const CLumriAudioFormat& channel = *m_audio[j].format;
                    *out++ = SampleToFloat(source, channel.GetFirstSampleBitOffset(), channel.GetBitsPerSample(),
                                           bigEndian24, swap16);
                }
                source += l;
                out += skip;
            }
            timers.Stop(6);
            groupCount += usable;
        }
    }
    if (result < 0) {
        *read = 0;
        result = KU_S_FALSE;
    } else {
        *read = groupCount;
        if (groupCount == 0)
            result = KU_S_FALSE;
    }
    timers.Stop(1);
    if (times)
        timers.CopyTo(*times);
    return result;
}

HRESULT IPESampleProvider::ReadALawSamples(int64_t start, float* destination, int64_t count, int64_t* read)
{
    if (m_settings.logSampleRequests)
        std::cout << start << ":" << start + count - 1 << std::endl;
    const CLumriAudioFormat& head = *m_audio[0].format;
    const int64_t s = start + head.GetStartOffset();
    const int64_t total = static_cast<int64_t>(head.GetSampleCount());
    if (s < 0 || s >= total) {
        *read = 0;
        return KU_S_FALSE;
    }
    if (s + count > total)
        count = total - s;
    const std::vector<ChannelGroup> groups = BuildChannelGroups();
    const uint64_t frameBytes = uint64_t(head.GetBytesPerPack()) * head.GetSamplesPerPack() * groups.size();
    if (frameBytes && uint64_t(count) > 0x1FFFFFF0ull / frameBytes)
        return kPipeAudioBuffer;
    if (!EnsureReadBuffer(4 * frameBytes * uint64_t(count)))
        return kPipeAudioBuffer;
    HRESULT result = KU_S_OK;
    int64_t groupCount = 0;
    const size_t entries = m_audio.size();
    for (const ChannelGroup& group : groups) {
        groupCount = 0;
        const AudioStreamEntry& entry = m_audio[group.first];
        const uint32_t l = 2 * entry.format->GetBytesPerPack();
        const size_t skip = entries - (size_t(group.last) - group.first + 1);
        float* out = destination + group.first;
        CLumriSampleMapIterator walk(entry.format, entry.sampleMap);
        walk.Init(uint64_t(s), uint64_t(s + count));
        CLumriPacketIndex packet;
        while (walk.MoreSamples() && walk.GetNextPacket(packet)) {
            const uint64_t offset = uint64_t(packet.GetPacketStart()) + uint64_t(l) * uint64_t(packet.GetStartSample());
            const uint64_t bytes = uint64_t(l) * uint64_t(packet.GetEndSample() - packet.GetStartSample());
            uint8_t* target = m_decoderInput.data();
            uint32_t delivered = 0;
            if (bytes > m_decoderInput.size() ||
                !IpeRead(m_fileHandle, target, offset, uint32_t(bytes), &delivered, nullptr) || delivered != bytes)
                return kPipeAudioReadFailed;
            uint32_t produced = static_cast<uint32_t>(m_readBuffer.size());
            uint32_t taken = 0;
            if (m_decoder->DecodeInt16(reinterpret_cast<int16_t*>(m_readBuffer.data()), &produced, target,
                                       uint32_t(bytes), &taken) < 0) {
                result = kPipeAudioDecodeFailed;
                break;
            }
            // Half the used range: the decoder's 16-bit samples of the bytes.
            const int64_t frames = (packet.GetEndSample() - packet.GetStartSample()) / 2;
            const uint8_t* source = m_readBuffer.data() + uint64_t(packet.GetStartSample()) * l;
            for (int64_t f = 0; f < frames; ++f) {
                for (size_t j = group.first; j <= group.last; ++j) {
                    const CLumriAudioFormat& channel = *m_audio[j].format;
                    const uint32_t o = 2 * channel.GetFirstSampleBitOffset();
                    const uint32_t n = 2 * channel.GetBitsPerSample();
                    const uint32_t word = Le32(source + 4 * (o / 32));
                    const uint32_t mask = n >= 32 ? 0xFFFFFFFFu : ((1u << n) - 1);
                    uint32_t v = (word >> (o % 32)) & mask;
                    int64_t value = v;
                    if (n > 0 && n < 64 && (v >> (n - 1)) & 1)
                        value -= int64_t(1) << n;
                    *out++ = static_cast<float>(value) * static_cast<float>(1.0 / (double(int64_t(1) << (n - 1)) - 1.0));
                }
                source += l;
                out += skip;
            }
            groupCount += frames;
        }
    }
    *read = result < 0 ? 0 : groupCount;
    return result;
}
