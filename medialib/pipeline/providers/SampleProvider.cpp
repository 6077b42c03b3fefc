#include "pipeline/providers/SampleProvider.h"

#include <cmath>
#include <cstring>
#include <iostream>
#include <new>

#include "CLumriAudioFormat.h"
#include "CLumriSampleMap.h"
#include "CMediaFile.h"
#include "IpeByteStream.h"
#include "decoders/AudioDecoders.h"
#include "fs/KuFileOperations.h"
#include "imaging/Pools.h"
#include "metadata/CodecHeap.h"
#include "pipeline/PipelineResults.h"
#include "pipeline/SettingsFolder.h"
#include "serial/KuPropertyMap.h"

namespace {

using boost::property_tree::ptree;

constexpr uint32_t kMaxMergeDistance = 64u << 20;

template <typename Settings, typename Visit>
void ForEachSampleField(Settings& s, Visit visit)
{
    visit("ipe_sample_provider.prb.enable", s.prbEnable);
    visit("ipe_sample_provider.prb.max_memory", s.maxMemory);
    visit("ipe_sample_provider.prb.num_clusters", s.clusterCount);
    visit("ipe_sample_provider.prb.merge_distance", s.mergeDistance);
    visit("ipe_sample_provider.prb.max_read_overhead", s.maxReadOverhead);
    visit("ipe_sample_provider.prb.log_report", s.logReport);
    visit("ipe_sample_provider.prb.log_report_detailed", s.logReportDetailed);
    visit("ipe_sample_provider.prb.use_buffer_pool", s.useBufferPool);
    visit("ipe_sample_provider.enable_integrated_AV_reads", s.integratedAVReads);
    visit("ipe_sample_provider.log_sample_requests", s.logSampleRequests);
    visit("ipe_sample_provider.log_disk_reads", s.logDiskReads);
    visit("ipe_sample_provider.log_disk_reads_ex", s.logDiskReadsEx);
}

constexpr uint32_t kCodecMp2 = 7;
constexpr uint32_t kCodecPcm = 0x1000;
constexpr uint32_t kCodecMuLaw = 0x2000;
constexpr uint32_t kCodecALaw = 0x3000;
constexpr uint32_t kCodecAc3 = 0x4000;
constexpr uint32_t kCodecTwos = 0x5000;
constexpr uint32_t kCodecSowt = 0x6000;
constexpr uint32_t kCodecDv = 0x8000;
constexpr uint32_t kCodecAac = 0xA000;
constexpr uint32_t kCodecFloat = 0xB000;

} // namespace

void SampleProviderSettings::SetDefaults()
{
    *this = SampleProviderSettings();
}

bool SampleProviderSettings::Load(const std::string& path)
{
    ptree tree;
    if (!ReadSettingsTree(path, tree))
        return false;
    SampleProviderSettings read;
    try {
        ForEachSampleField(read, [&](const char* key, auto& field) {
            using T = std::decay_t<decltype(field)>;
            field = tree.get<T>(key);
        });
    } catch (const boost::property_tree::ptree_error&) {
        return false;
    }
    if (read.mergeDistance > kMaxMergeDistance || !std::isfinite(read.maxReadOverhead) || read.maxReadOverhead < 0)
        return false;
    read.prbActive = false;
    *this = read;
    return true;
}

SampleProviderSettings LoadSampleProviderSettings()
{
    SampleProviderSettings settings;
    const _KuString path = SettingsFilePath(u"ipe_sp_config.xml");
    if (path.empty() || !KuFileExists(path) || !settings.Load(SettingsNarrowPath(path)))
        settings.SetDefaults();
    return settings;
}

IPESampleProvider::IPESampleProvider(_KuString path, CMediaFile* file, const ReaderTimeOrigin* origin)
    : m_origin(origin ? *origin : 0), m_file(file), m_path(std::move(path))
{
}

IPESampleProvider::~IPESampleProvider()
{
    if (m_opened)
        Close();
    if (m_fileHandle)
        IpeClose(m_fileHandle);
}

uint32_t IPESampleProvider::CodecOf(size_t entry) const
{
    return static_cast<uint32_t>(m_audio[entry].format->GetAudioCodecFlag());
}

std::vector<ChannelGroup> IPESampleProvider::BuildChannelGroups() const
{
    std::vector<ChannelGroup> groups;
    if (m_audio.empty())
        return groups;
    uint32_t b = 0;
    uint32_t bits = m_audio[0].format->GetFirstSampleBitOffset();
    for (size_t i = 0; i < m_audio.size(); ++i) {
        const uint32_t o = m_audio[i].format->GetFirstSampleBitOffset();
        if (i > 0 && bits >= o) {
            groups.push_back(ChannelGroup{uint8_t(b), uint8_t(i - 1)});
            b = static_cast<uint32_t>(i);
            bits = o;
        }
    }
    groups.push_back(ChannelGroup{uint8_t(b), uint8_t(m_audio.size() - 1)});
    return groups;
}

HRESULT IPESampleProvider::Init(std::shared_ptr<IBufferPool> bufferPool, std::shared_ptr<IPEPreReadBufferPool> preRead,
                                const SampleProviderSettings& settings)
{
    m_settings = settings;
    return Open(std::move(bufferPool), std::move(preRead));
}

bool IPESampleProvider::EnsureReadBuffer(uint64_t bytes)
{
    // Eight bytes behind the samples let the conversion read whole words.
    if (bytes > 0x7FFFFFF7ull)
        return false;
    if (m_readBuffer.size() >= bytes + 8)
        return true;
    try {
        m_readBuffer.assign(size_t(bytes + 8), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

HRESULT IPESampleProvider::Open(std::shared_ptr<IBufferPool> bufferPool, std::shared_ptr<IPEPreReadBufferPool> preRead)
{
    if (!m_fileHandle) {
        m_fileHandle = IpeOpen(m_path.c_str(), false);
        if (!m_fileHandle)
            return kPipeAudioReadFailed;
    }
    if (!m_file)
        return kPipeNoAudio;
    m_audio = CollectAudioEntries(*m_file);
    if (m_audio.empty())
        return kPipeNoAudio;
    for (const AudioStreamEntry& e : m_audio)
        if (!e.format || !e.sampleMap)
            return kPipeNoAudio;
    m_video.clear();
    if (m_settings.integratedAVReads)
        m_video = CollectVideoEntries(*m_file);
    if (m_readBuffer.empty() && !EnsureReadBuffer(0x40000))
        return kPipeAudioBuffer;

    HRESULT result = KU_S_OK;
    const uint32_t codec = CodecOf(0);
    const CLumriAudioFormat& format = *m_audio[0].format;
    if (codec == kCodecAac) {
        auto* decoder = new (std::nothrow) AACDecoder();
        if (!decoder)
            return kPipeAudioBuffer;
        m_decoder.reset(decoder);
        AudioCodecHeader header;
        result = decoder->Initialize(&header, format.GetAudioCodecData(), format.GetAudioCodecDataLength());
        m_decoderInput.assign(2048, 0);
    } else if (codec == kCodecALaw) {
        auto* decoder = new (std::nothrow) ALawDecoder();
        if (!decoder)
            return kPipeAudioBuffer;
        m_decoder.reset(decoder);
        try {
            m_decoderInput.assign(m_audio[0].sampleMap->GetLargestEntrySamples() + 8, 0);
        } catch (const std::bad_alloc&) {
            return KU_E_OUTOFMEMORY;
        }
    } else if (codec == kCodecDv) {
        auto* decoder = new (std::nothrow) DvAudioDecoder();
        if (!decoder)
            return kPipeAudioBuffer;
        m_decoder.reset(decoder);
        const HRESULT setUp = decoder->LoadModule();
        CLumriPacketIndex packet;
        const bool havePacket = m_audio[0].sampleMap->GetPacketForIndex(0, packet) && packet.GetPacketSize() > 0 &&
                                packet.GetPacketSize() < (64 << 20);
        std::vector<uint8_t> bytes;
        if (havePacket) {
            bytes.assign(size_t(packet.GetPacketSize()), 0);
            uint32_t delivered = 0;
            if (!IpeRead(m_fileHandle, bytes.data(), uint64_t(packet.GetPacketStart()), uint32_t(bytes.size()),
                         &delivered, nullptr) ||
                delivered != bytes.size())
                return kPipeDvAudioPacket;
        }
        if (setUp >= 0 && havePacket) {
            AudioCodecHeader header;
            result = decoder->Initialize(&header, bytes.data(), uint32_t(bytes.size()));
        } else {
            result = setUp < 0 ? setUp : kPipeDvAudioPacket;
        }
        m_decoderInput.assign(bytes.size() + 8, 0);
    }
    m_bufferPool = std::move(bufferPool);
    m_preRead = std::move(preRead);
    if (result >= 0)
        m_opened = true;
    if (m_settings.logDiskReads || m_settings.logSampleRequests || m_settings.logReport)
        OpenDebugConsole();
    return result;
}

HRESULT IPESampleProvider::Close()
{
    m_decoder.reset();
    std::vector<uint8_t>().swap(m_decoderInput);
    std::vector<uint8_t>().swap(m_readBuffer);
    if (m_fileHandle) {
        IpeClose(m_fileHandle);
        m_fileHandle = nullptr;
    }
    m_opened = false;
    return KU_S_OK;
}

HRESULT IPESampleProvider::GetNativeFormat(KuAudioStreamDesc* desc)
{
    if (!desc)
        return KU_E_POINTER;
    *desc = KuAudioStreamDesc();
    if (m_audio.empty())
        return KU_S_OK;
    const CLumriAudioFormat& format = *m_audio[0].format;
    switch (CodecOf(0)) {
    case kCodecMp2: desc->formatId = 0x2E6D7032; break;
    case kCodecMuLaw: desc->formatId = 0x756C6177; break;
    case kCodecALaw: desc->formatId = 0x616C6177; break;
    case kCodecAc3: desc->formatId = 0x61632D33; break;
    case kCodecAac: desc->formatId = 0x61616320; break;
    case kCodecPcm:
    case kCodecTwos:
    case kCodecSowt:
    case kCodecDv:
    case kCodecFloat: desc->formatId = kAudioFormatLinearPcm; break;
    default: desc->formatId = 0; break;
    }
    desc->formatFlags = CodecOf(0) == kCodecTwos ? 2 : CodecOf(0) == kCodecFloat ? 1 : 0;
    desc->sampleRate = format.GetSamplesPerSecond();
    desc->channelCount = static_cast<uint32_t>(m_audio.size());
    desc->bitsPerSample = format.GetBitsPerSample();
    desc->bytesPerFrame = desc->channelCount * (desc->bitsPerSample / 8);
    desc->framesPerPacket = 1;
    desc->bytesPerPacket = desc->bytesPerFrame;
    desc->channelFlags = desc->channelCount == 1 ? 1 : desc->channelCount == 2 ? 3 : 0;
    return KU_S_OK;
}

HRESULT IPESampleProvider::GetOutputFormat(KuAudioStreamDesc* desc)
{
    if (!desc)
        return KU_E_POINTER;
    if (m_audio.empty() || CodecOf(0) != kCodecAac)
        return GetNativeFormat(desc);
    const CLumriAudioFormat& format = *m_audio[0].format;
    desc->formatId = 0x61616320;
    desc->sampleRate = format.GetSamplesPerSecond();
    desc->channelCount = static_cast<uint32_t>(m_audio.size());
    desc->bitsPerSample = format.GetBitsPerSample();
    desc->bytesPerFrame = desc->bytesPerPacket = format.GetBytesPerPack();
    desc->framesPerPacket = 1;
    desc->channelFlags = 3;
    return KU_S_OK;
}

int64_t IPESampleProvider::GetSampleCount() const
{
    if (m_audio.empty())
        return 0;
    const CLumriAudioFormat& format = *m_audio[0].format;
    const int64_t count = static_cast<int64_t>(format.GetSampleCount()) - format.GetStartOffset();
    return count > 0 ? count : 0;
}

uint32_t IPESampleProvider::GetSampleRate() const
{
    return m_audio.empty() ? 0 : m_audio[0].format->GetSamplesPerSecond();
}

HRESULT IPESampleProvider::GetProperties(KuPropertyMap* properties)
{
    if (!properties)
        return KU_E_POINTER;
    if (m_audio.empty())
        return KU_S_OK;
    const std::string codec = m_audio[0].format->GetCodecString();
    properties->SetString(u"kStreamInfo_AudioStreamType", _KuString(codec.begin(), codec.end()));
    properties->SetUInt(u"kStreamInfo_AudioBitRate", m_file ? m_file->GetTotalAudioBitRate() / 1000 : 0);
    properties->SetUInt(u"kStreamInfo_AudioBitDepth", m_audio[0].format->GetBitsPerSample());
    return KU_S_OK;
}

HRESULT IPESampleProvider::ReadRawSamples(int64_t start, std::shared_ptr<IBuffer>* holder, int64_t count,
                                          int64_t* read)
{
    KuCriticalSectionLock hold(m_lock);
    if (!read || !m_bufferPool)
        return KU_E_INVALIDARG;
    if (!m_fileHandle || m_audio.empty())
        return KU_E_FAIL;
    const CLumriAudioFormat& first = *m_audio[0].format;
    const int64_t s = start + first.GetStartOffset();
    if (s < 0 || s >= static_cast<int64_t>(first.GetSampleCount()) || count <= 0)
        return KU_E_FAIL;
    const std::vector<ChannelGroup> groups = BuildChannelGroups();
    const uint64_t total = uint64_t(first.GetBytesPerPack()) * first.GetSamplesPerPack() * groups.size() * uint64_t(count);
    // A read larger than one buffer can hold is refused.
    if (total == 0 || total > 0x7FFFFFFFull)
        return KU_E_INVALIDARG;
    std::shared_ptr<IBuffer> buffer = m_bufferPool->Allocate(static_cast<uint32_t>(total));
    if (!buffer)
        return KU_E_OUTOFMEMORY;
    if (holder)
        *holder = buffer;
    auto* out = static_cast<uint8_t*>(buffer->Map(kMapWrite));
    if (!out) {
        buffer->Unmap();
        return KU_E_OUTOFMEMORY;
    }
    uint64_t written = 0;
    int64_t groupCount = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        const AudioStreamEntry& head = m_audio[groups[g].first];
        const uint32_t l = head.format->GetBytesPerPack();
        int64_t from = s, end = s + count;
        if (head.format->GetAudioCodecFlag() == kCodecAac) {
            if (s > 1023)
                from = s - 1024;
            else {
                std::fill(m_readBuffer.begin(), m_readBuffer.end(), 0);
                from = 0;
            }
        }
        CLumriSampleMapIterator walk(head.format, head.sampleMap);
        walk.Init(uint64_t(from), uint64_t(end));
        groupCount = 0;
        CLumriPacketIndex packet;
        while (walk.MoreSamples() && walk.GetNextPacket(packet)) {
            uint64_t offset, bytes;
            if (m_decoder) {
                offset = uint64_t(packet.GetPacketStart());
                bytes = uint64_t(packet.GetPacketSize());
            } else {
                offset = uint64_t(packet.GetPacketStart()) + uint64_t(l) * uint64_t(packet.GetStartSample());
                bytes = uint64_t(l) * uint64_t(packet.GetEndSample() - packet.GetStartSample());
            }
            if (m_settings.logDiskReads)
                std::cout << " ... need to read in at offset: " << offset << " num bytes: " << bytes
                          << " for logical channel # " << g << "; total samples read so far = " << groupCount
                          << std::endl;
            uint32_t delivered = 0;
            if (written + bytes > total ||
                !IpeRead(m_fileHandle, out + written, offset, uint32_t(bytes), &delivered, nullptr) ||
                delivered != bytes) {
                buffer->Unmap();
                return kPipeAudioReadFailed;
            }
            written += bytes;
            groupCount += packet.GetEndSample() - packet.GetStartSample();
        }
    }
    *read = groupCount;
    buffer->Unmap();
    return KU_S_OK;
}
