#include "CMediaFile.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <sstream>
#include <vector>

#include "core/ThreadServices.h"
#include "fileio/SharedByteStreams.h"
#include "fs/FileSystem.h"
#include "fs/KuPath.h"
#include "CameraMetadata.h"
#include "CLumriAudioFormat.h"
#include "CLumriFrameMap.h"
#include "CLumriSampleMap.h"
#include "CLumriVideoFormat.h"

namespace {

constexpr uint16_t kChannelGrowth = 17;
constexpr uint32_t kClosePollMilliseconds = 100;
std::atomic<uint32_t> g_closeWaitMilliseconds{5000};

} // namespace

// ---------------------------------------------------------------------------
// CXMFMetaChannel

CXMFMetaChannel::~CXMFMetaChannel()
{
    for (uint16_t i = 0; i < m_subCount; ++i)
        m_subChannels[i].ReleaseRecords(this);
    delete[] m_subChannels;
    ReleaseRecords(nullptr);
}

void CXMFMetaChannel::ReleaseRecords(const CXMFMetaChannel* keep)
{
    const bool keepFormat = keep && keep->m_format == m_format;
    const bool keepMap = keep && keep->m_map == m_map;
    const bool keepCamera = keep && keep->m_cameraMetadata == m_cameraMetadata;
    if (m_type == kVideo)
    {
        if (!keepFormat)
            delete static_cast<CLumriVideoFormat*>(m_format);
        if (!keepMap)
            delete static_cast<CLumriFrameMap*>(m_map);
        if (!keepCamera)
            delete m_cameraMetadata;
    }
    else if (m_type == kAudio)
    {
        if (!keepFormat)
            delete static_cast<CLumriAudioFormat*>(m_format);
        if (!keepMap)
            delete static_cast<CLumriSampleMap*>(m_map);
    }
    m_format = nullptr;
    m_map = nullptr;
    m_cameraMetadata = nullptr;
}

void CXMFMetaChannel::TakeFrom(CXMFMetaChannel& other)
{
    m_id = other.m_id;
    m_subCapacity = other.m_subCapacity;
    m_subCount = other.m_subCount;
    m_subChannels = other.m_subChannels;
    m_type = other.m_type;
    m_subChannel = other.m_subChannel;
    m_format = other.m_format;
    m_map = other.m_map;
    m_cameraMetadata = other.m_cameraMetadata;
    other.m_subCapacity = other.m_subCount = 0;
    other.m_subChannels = nullptr;
    other.m_format = other.m_map = nullptr;
    other.m_cameraMetadata = nullptr;
    other.m_type = kUntyped;
}

CXMFMetaChannel* CXMFMetaChannel::Grow(CXMFMetaChannel* old, uint16_t count, uint16_t capacity)
{
    auto* grown = new CXMFMetaChannel[capacity];
    for (uint16_t i = 0; i < count; ++i)
        grown[i].TakeFrom(old[i]);
    delete[] old;
    return grown;
}

void CXMFMetaChannel::ReserveSubChannels(uint16_t capacity)
{
    if (capacity <= m_subCapacity)
        return;
    m_subChannels = Grow(m_subChannels, m_subCount, capacity);
    m_subCapacity = capacity;
}

CXMFMetaChannel* CXMFMetaChannel::AddSubChannel()
{
    // The count is 16 bits wide: past it there is no further entry.
    if (m_subCount == UINT16_MAX)
        return nullptr;
    if (m_subCount == m_subCapacity)
        ReserveSubChannels(static_cast<uint16_t>(m_subCapacity + 1));
    CXMFMetaChannel* sub = &m_subChannels[m_subCount++];
    sub->m_subChannel = true;
    return sub;
}

CLumriVideoFormat* CXMFMetaChannel::GetVideoFormat() const
{
    return IsVideo() ? static_cast<CLumriVideoFormat*>(m_format) : nullptr;
}

CLumriFrameMap* CXMFMetaChannel::GetFrameMap() const
{
    return IsVideo() ? static_cast<CLumriFrameMap*>(m_map) : nullptr;
}

CameraMetadata* CXMFMetaChannel::GetCameraMetadata() const { return IsVideo() ? m_cameraMetadata : nullptr; }

CLumriAudioFormat* CXMFMetaChannel::GetAudioFormat() const
{
    return IsAudio() ? static_cast<CLumriAudioFormat*>(m_format) : nullptr;
}

CLumriSampleMap* CXMFMetaChannel::GetSampleMap() const
{
    return IsAudio() ? static_cast<CLumriSampleMap*>(m_map) : nullptr;
}

// ---------------------------------------------------------------------------
// CMediaFile: life

CMediaFile::CMediaFile(std::shared_ptr<CIpeByteStream> stream) : m_byteStream(std::move(stream))
{
    if (m_byteStream)
        m_path = m_byteStream->getPath();
}

CMediaFile::CMediaFile() = default;

CMediaFile::~CMediaFile()
{
    delete[] m_channels;
    if (m_parserThread.joinable())
        m_parserThread.detach();
}

void CMediaFile::SetCloseWaitMilliseconds(uint32_t milliseconds) { g_closeWaitMilliseconds = milliseconds; }

uint32_t CMediaFile::CloseFile(CMediaFile* file)
{
    if (!file)
        return kOk;
    file->m_stop.Set();
    int64_t budget = g_closeWaitMilliseconds;
    while (file->m_threadRunning && budget >= 1)
    {
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::min<int64_t>(budget, kClosePollMilliseconds)));
        budget -= kClosePollMilliseconds;
    }
    {
        // A thread still running keeps the file: it destroys it as it ends.
        std::lock_guard<std::mutex> lock(file->m_lifeMutex);
        if (file->m_threadRunning)
        {
            file->m_closeRequested = true;
            return kOk;
        }
    }
    delete file;
    return kOk;
}

int CMediaFile::ThreadParse()
{
    m_parseDone.Set();
    m_parsing = false;
    return 1;
}

int CMediaFile::Parse() { return kNothingParsed; }

CMediaFile* CMediaFile::NewParserForReread(const std::shared_ptr<CIpeByteStream>&) const { return nullptr; }

const std::string& CMediaFile::GetNRTMetadata(bool reread)
{
    if (!reread || m_path.empty())
        return m_nrtMetadata;
    const std::shared_ptr<CIpeByteStream> stream = OpenSharedByteStream(m_path.c_str());
    if (!stream || !stream->is_open())
        return m_nrtMetadata;
    std::unique_ptr<CMediaFile> fresh(NewParserForReread(stream));
    if (!fresh)
        return m_nrtMetadata;
    try {
        fresh->Parse();
    } catch (...) {
        // The text already kept is worth more than a broken parse's.
        return m_nrtMetadata;
    }
    m_nrtMetadata = fresh->m_nrtMetadata;
    return m_nrtMetadata;
}

void CMediaFile::StartParsing()
{
    m_parseDone.Reset();
    m_stop.Reset();
    const auto start = std::chrono::steady_clock::now();
    m_growing = false;
    m_parseErrorFlags = 0;
    m_overallBitRate = 0;
    m_totalAudioBitRate = 0;
    // Set before the thread starts, so that a close right after the open
    // waits for it.
    m_parsing = true;
    m_threadRunning = true;
    m_parserThread = std::thread(&CMediaFile::ParserThreadProc, this);
    m_parseDone.WaitForever();
    SetDefaultPixelAspectRatio();
    if (!m_growing)
        ComputeBitRates();
    std::ostringstream text;
    text << "--parse time = " << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
         << "sec. ";
    if (m_growing)
        text << "--file is growing ";
    m_parseReport += text.str();
}

void CMediaFile::ParserThreadProc()
{
    SetCurrentThreadName("KuFileIO::IPEParser:thread");
    m_parsing = true;
    try
    {
        ThreadParse();
    }
    catch (...)
    {
        // A failed parse leaves fewer channels; the opener must still return.
    }
    ComputeBitRates();
    m_parseDone.Set();
    {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        m_byteStream.reset();
    }
    bool destroy;
    {
        std::lock_guard<std::mutex> lock(m_lifeMutex);
        m_growing = false;
        m_parsing = false;
        m_threadRunning = false;
        destroy = m_closeRequested;
    }
    if (destroy)
        delete this;
}

// ---------------------------------------------------------------------------
// Building the channels

CXMFMetaChannel* CMediaFile::AddChannel()
{
    // The count is 16 bits wide: past it there is no further channel.
    if (m_channelCount == UINT16_MAX)
        return nullptr;
    if (m_channelCount == m_channelCapacity)
    {
        const auto capacity = static_cast<uint16_t>(std::min<uint32_t>(m_channelCapacity + kChannelGrowth, UINT16_MAX));
        m_channels = CXMFMetaChannel::Grow(m_channels, m_channelCount, capacity);
        m_channelCapacity = capacity;
    }
    return &m_channels[m_channelCount++];
}

uint32_t CMediaFile::SetChannelId(uint32_t id, CXMFMetaChannel* channel)
{
    if (!channel)
        return kNoChannel;
    channel->m_id = id;
    return kOk;
}

uint32_t CMediaFile::TypeChannel(const void* record, CXMFMetaChannel* channel, int16_t type)
{
    if (!record)
        return kNullArgument;
    if (!channel)
        return kNoChannel;
    if (!channel->IsUntyped() && channel->m_type != type)
        return kOtherType;
    channel->m_type = type;
    return kOk;
}

uint32_t CMediaFile::SetChannelVideoFormat(CLumriVideoFormat* format, CXMFMetaChannel* channel)
{
    const uint32_t rc = TypeChannel(format, channel, CXMFMetaChannel::kVideo);
    if (rc == kOk)
        channel->m_format = format;
    return rc;
}

uint32_t CMediaFile::SetChannelFrameMap(CLumriFrameMap* map, CXMFMetaChannel* channel)
{
    const uint32_t rc = TypeChannel(map, channel, CXMFMetaChannel::kVideo);
    if (rc == kOk)
        channel->m_map = map;
    return rc;
}

uint32_t CMediaFile::SetChannelCameraMetadata(CameraMetadata* metadata, CXMFMetaChannel* channel)
{
    const uint32_t rc = TypeChannel(metadata, channel, CXMFMetaChannel::kVideo);
    if (rc == kOk)
        channel->m_cameraMetadata = metadata;
    return rc;
}

uint32_t CMediaFile::SetChannelAudioFormat(CLumriAudioFormat* format, CXMFMetaChannel* channel)
{
    // A null format is refused rather than split.
    const uint32_t rc = TypeChannel(format, channel, CXMFMetaChannel::kAudio);
    if (rc != kOk)
        return rc;
    channel->m_format = format;
    const uint32_t channels = format->GetChannelCount();
    if (channels <= 1)
        return kOk;
    const uint32_t pitch = format->GetSubSampleBitPitch() ? format->GetSubSampleBitPitch() : format->GetBitsPerSample();
    // The count comes from the file: the array is made once, not grown
    // entry by entry, and ends at the widest count.
    channel->ReserveSubChannels(static_cast<uint16_t>(std::min<uint32_t>(channel->m_subCount + channels, UINT16_MAX)));
    for (uint32_t i = 0; i < channels; ++i)
    {
        CXMFMetaChannel* sub = channel->AddSubChannel();
        if (!sub)
            break;
        auto* mono = new CLumriAudioFormatOverrides(format, CLumriAudioFormatOverrides::kSingleChannelMask);
        mono->SetChannelCount(1);
        mono->SetSamplesPerPack(1);
        mono->SetFirstSampleBitOffset(i * pitch + format->GetFirstSampleBitOffset());
        mono->SetStartOffset(format->GetStartOffset());
        SetChannelAudioFormat(mono, sub);
    }
    return kOk;
}

uint32_t CMediaFile::SetChannelSampleMap(CLumriSampleMap* map, CXMFMetaChannel* channel)
{
    const uint32_t rc = TypeChannel(map, channel, CXMFMetaChannel::kAudio);
    if (rc != kOk)
        return rc;
    channel->m_map = map;
    if (channel->m_subCount >= 2)
        for (uint16_t i = 0; i < channel->m_subCount; ++i)
        {
            channel->m_subChannels[i].m_type = CXMFMetaChannel::kAudio;
            channel->m_subChannels[i].m_map = map;
        }
    return kOk;
}

void CMediaFile::AddParseError(uint8_t flag, const std::string& text)
{
    m_parseErrorFlags |= flag;
    m_parseReport += text;
}

// ---------------------------------------------------------------------------
// Reading the channels

namespace {

enum class Item { VideoFormat, FrameMap, Camera, AudioFormat, SampleMap };

int16_t TypeOf(Item item)
{
    return item == Item::AudioFormat || item == Item::SampleMap ? CXMFMetaChannel::kAudio : CXMFMetaChannel::kVideo;
}

void* ItemOf(const CXMFMetaChannel* channel, Item item)
{
    switch (item)
    {
    case Item::VideoFormat: return channel->GetVideoFormat();
    case Item::FrameMap: return channel->GetFrameMap();
    case Item::Camera: return channel->GetCameraMetadata();
    case Item::AudioFormat: return channel->GetAudioFormat();
    case Item::SampleMap: return channel->GetSampleMap();
    }
    return nullptr;
}

// The item of a channel. On failure the output is cleared when asked.
template <typename T>
uint32_t ChannelItem(T** out, const CXMFMetaChannel* channel, Item item, bool clearOnFailure)
{
    if (!out)
        return CMediaFile::kNullArgument;
    uint32_t rc = CMediaFile::kOk;
    if (!channel)
        rc = CMediaFile::kNoChannel;
    else if (channel->GetType() != TypeOf(item))
        rc = CMediaFile::kOtherType;
    if (rc == CMediaFile::kOk)
        *out = static_cast<T*>(ItemOf(channel, item));
    else if (clearOnFailure)
        *out = nullptr;
    return rc;
}

template <typename T>
uint32_t StreamItem(T** out, const CXMFMetaChannel* channel, Item item)
{
    if (!out)
        return CMediaFile::kNullArgument;
    *out = nullptr;
    if (!channel)
        return CMediaFile::kNoStream;
    if (channel->GetType() != TypeOf(item))
        return item == Item::FrameMap || item == Item::SampleMap ? CMediaFile::kOtherType
                                                                  : CMediaFile::kStreamOfOtherType;
    *out = static_cast<T*>(ItemOf(channel, item));
    return CMediaFile::kOk;
}

} // namespace

#define KU_CHANNEL_ITEM_ACCESSORS(Name, Type, ItemName)                                                   \
    uint32_t CMediaFile::GetChannel##Name(Type** out, const CXMFMetaChannel* channel) const               \
    {                                                                                                    \
        return ChannelItem(out, channel, Item::ItemName, false);                                         \
    }                                                                                                    \
    uint32_t CMediaFile::FetchChannel##Name(Type** out, const CXMFMetaChannel* channel) const             \
    {                                                                                                    \
        return ChannelItem(out, channel, Item::ItemName, true);                                          \
    }                                                                                                    \
    uint32_t CMediaFile::Get##Name##At(Type** out, uint16_t index) const                                  \
    {                                                                                                    \
        if (!out)                                                                                        \
            return kNullArgument;                                                                        \
        return ChannelItem(out, index < m_channelCount ? &m_channels[index] : nullptr, Item::ItemName, true); \
    }                                                                                                    \
    uint32_t CMediaFile::Get##Name(Type** out, uint16_t stream) const                                     \
    {                                                                                                    \
        return StreamItem(out, StreamAt(stream), Item::ItemName);                                        \
    }

KU_CHANNEL_ITEM_ACCESSORS(VideoFormat, CLumriVideoFormat, VideoFormat)
KU_CHANNEL_ITEM_ACCESSORS(FrameMap, CLumriFrameMap, FrameMap)
KU_CHANNEL_ITEM_ACCESSORS(CameraMetadata, CameraMetadata, Camera)
KU_CHANNEL_ITEM_ACCESSORS(AudioFormat, CLumriAudioFormat, AudioFormat)
KU_CHANNEL_ITEM_ACCESSORS(SampleMap, CLumriSampleMap, SampleMap)
#undef KU_CHANNEL_ITEM_ACCESSORS

uint32_t CMediaFile::GetChannel(CXMFMetaChannel** out, uint16_t index) const
{
    if (!out)
        return kNullArgument;
    if (index >= m_channelCount)
        return kNoChannel;
    *out = &m_channels[index];
    return kOk;
}

uint32_t CMediaFile::GetChannelById(CXMFMetaChannel** out, uint32_t id) const
{
    if (!out)
        return kNullArgument;
    for (uint16_t i = 0; i < m_channelCount; ++i)
        if (m_channels[i].m_id == id)
        {
            *out = &m_channels[i];
            return kOk;
        }
    *out = nullptr;
    return kNoChannel;
}

uint16_t CMediaFile::CountChannels(int16_t type) const
{
    uint16_t count = 0;
    for (uint16_t i = 0; i < m_channelCount; ++i)
        count += m_channels[i].m_type == type;
    return count;
}

namespace {

// A channel of fewer than two sub-channels is one stream, the channel;
// otherwise each sub-channel is one.
uint16_t StreamsOf(const CXMFMetaChannel& channel)
{
    return channel.GetSubChannelCount() >= 2 ? channel.GetSubChannelCount() : 1;
}

} // namespace

uint16_t CMediaFile::GetStreamCount() const
{
    uint16_t count = 0;
    for (uint16_t i = 0; i < m_channelCount; ++i)
        count = static_cast<uint16_t>(count + StreamsOf(m_channels[i]));
    return count;
}

uint16_t CMediaFile::CountStreams(int16_t type) const
{
    uint16_t count = 0;
    for (uint16_t i = 0; i < m_channelCount; ++i)
        if (m_channels[i].m_type == type)
            count = static_cast<uint16_t>(count + StreamsOf(m_channels[i]));
    return count;
}

CXMFMetaChannel* CMediaFile::StreamAt(uint16_t stream) const
{
    uint32_t first = 0;
    for (uint16_t i = 0; i < m_channelCount; ++i)
    {
        const uint16_t streams = StreamsOf(m_channels[i]);
        if (stream < first + streams)
            return streams >= 2 ? m_channels[i].GetSubChannel(static_cast<uint16_t>(stream - first)) : &m_channels[i];
        first += streams;
    }
    return nullptr;
}

uint32_t CMediaFile::GetStream(CXMFMetaChannel** out, uint16_t stream) const
{
    if (!out)
        return kNullArgument;
    *out = StreamAt(stream);
    return *out ? kOk : kNoStream;
}

uint32_t CMediaFile::FindNextStream(uint16_t& stream, int16_t type) const
{
    const uint16_t count = GetStreamCount();
    for (uint32_t s = stream; s < count; ++s)
        if (StreamAt(static_cast<uint16_t>(s))->m_type == type)
        {
            stream = static_cast<uint16_t>(s);
            return kOk;
        }
    return kNoChannel;
}

uint32_t CMediaFile::FindNextChannel(uint16_t& index, int16_t type) const
{
    for (uint32_t i = index; i < m_channelCount; ++i)
        if (m_channels[i].m_type == type)
        {
            index = static_cast<uint16_t>(i);
            return kOk;
        }
    return kNoChannel;
}

CXMFMetaChannel* CMediaFile::FirstChannelOfType(int16_t type) const
{
    for (uint16_t i = 0; i < m_channelCount; ++i)
        if (m_channels[i].m_type == type)
            return &m_channels[i];
    return nullptr;
}

// ---------------------------------------------------------------------------
// The byte stream

std::shared_ptr<CIpeByteStream> CMediaFile::GetByteStream()
{
    std::lock_guard<std::mutex> lock(m_streamMutex);
    if (!m_byteStream && !m_path.empty())
        m_byteStream = OpenSharedByteStream(m_path.c_str());
    return m_byteStream;
}

int64_t CMediaFile::GetStreamSize() const
{
    std::lock_guard<std::mutex> lock(m_streamMutex);
    return m_byteStream ? m_byteStream->getStreamSize() : 0;
}

bool CMediaFile::ReadAt(uint8_t* buffer, int64_t& position, uint64_t& size, bool bypassCache)
{
    std::shared_ptr<CIpeByteStream> stream;
    {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        stream = m_byteStream;
    }
    if (!stream)
        return false;
    stream->seekg(position);
    if (stream->fail())
        return false;
    stream->read(buffer, static_cast<int64_t>(size), bypassCache);
    return !stream->fail();
}

bool CMediaFile::Read(uint8_t* buffer, uint64_t& size, bool bypassCache)
{
    std::shared_ptr<CIpeByteStream> stream;
    {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        stream = m_byteStream;
    }
    if (!stream)
        return false;
    stream->read(buffer, static_cast<int64_t>(size), bypassCache);
    return !stream->fail();
}

int CMediaFile::GetFileSystemKind() const
{
    _KuString root;
    uint32_t kind = kFsUnknown;
    if (KuGetRootPath(m_path, root) < 0 || KuGetFileSystemKind(root, kind) < 0)
        return kFsUnknown;
    return static_cast<int>(kind);
}

bool CMediaFile::LoadCodecData()
{
    CXMFMetaChannel* video = FirstChannelOfType(CXMFMetaChannel::kVideo);
    if (!video)
        return false;
    CLumriVideoFormat* format = video->GetVideoFormat();
    CLumriFrameMap* map = video->GetFrameMap();
    if (!format)
        return false;
    const uint64_t codec = format->GetCodec();
    if (codec != CLumriVideoFormat::kCodecMpeg2Lgop && codec != CLumriVideoFormat::kCodecAvc &&
        codec != CLumriVideoFormat::kCodecXavcS && codec != CLumriVideoFormat::kCodecDnxhd)
        return true;
    CLumriFrameIndex index;
    bool refine = false;
    if (!map || !map->GetFirstIFrameIndex(index, refine) || refine)
        return false;
    std::vector<uint8_t> frame;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    if (!ReadCodedFrame(video, index, frame, data, length))
        return false;
    if (codec == CLumriVideoFormat::kCodecAvc || codec == CLumriVideoFormat::kCodecXavcS)
        return format->SetDataFromAVCFrame(data, length);
    const bool ok = codec == CLumriVideoFormat::kCodecMpeg2Lgop ? format->SetDataFromMPEGFrame(data, length)
                                                                  : format->SetDataFromDNxHDFrame(data, length);
    if (!ok)
        return false;
    format->SetCodecData(data, std::min<uint32_t>(length, 1024));
    return true;
}

namespace {

// Reads count bytes at position of the file's stream, all or nothing.
bool ReadExactly(CIpeByteStream& stream, uint64_t position, uint8_t* buffer, uint64_t count)
{
    stream.seekg(static_cast<int64_t>(position));
    if (stream.fail())
        return false;
    stream.read(buffer, static_cast<int64_t>(count), false);
    return !stream.fail() && static_cast<uint64_t>(stream.gcount()) == count;
}

// The stored frame must lie inside the stream before anything is read or
// allocated for it.
bool InsideStream(CIpeByteStream& stream, const CLumriFrameIndex& index)
{
    const int64_t streamSize = stream.getStreamSize();
    return streamSize > 0 && index.GetFrameStart() <= static_cast<uint64_t>(streamSize) &&
           index.GetFrameSize() <= static_cast<uint64_t>(streamSize) - index.GetFrameStart();
}

} // namespace

bool CMediaFile::ReadCodedFrame(const CXMFMetaChannel* channel, const CLumriFrameIndex& index,
                                std::vector<uint8_t>& bytes, const uint8_t*& data, uint32_t& size)
{
    const CLumriVideoFormat* format = channel ? channel->GetVideoFormat() : nullptr;
    std::shared_ptr<CIpeByteStream> stream = GetByteStream();
    if (!format || !stream || !InsideStream(*stream, index))
        return false;
    bytes.resize(index.GetFrameSize());
    if (!ReadExactly(*stream, index.GetFrameStart(), bytes.data(), bytes.size()))
        return false;
    data = bytes.data();
    size = static_cast<uint32_t>(bytes.size());
    return format->UnwrapFrameData(data, size);
}

bool CMediaFile::GetCodedFrameExtent(const CXMFMetaChannel* channel, const CLumriFrameIndex& index, uint64_t& start,
                                     uint32_t& size)
{
    const CLumriVideoFormat* format = channel ? channel->GetVideoFormat() : nullptr;
    std::shared_ptr<CIpeByteStream> stream = GetByteStream();
    if (!format || !stream || !InsideStream(*stream, index))
        return false;
    if (!format->GetFrameDataHook())
    {
        start = index.GetFrameStart();
        size = index.GetFrameSize();
        return true;
    }
    // A wrapper in front of the coded frame is a key and a length field:
    // its head tells where the frame lies, the hook checks it against the
    // whole stored size without reading further.
    constexpr uint32_t kHead = 32;
    uint8_t head[kHead] = {};
    const uint32_t have = std::min(kHead, index.GetFrameSize());
    if (!ReadExactly(*stream, index.GetFrameStart(), head, have))
        return false;
    const uint8_t* at = head;
    auto length = static_cast<int32_t>(std::min<uint32_t>(index.GetFrameSize(), INT32_MAX));
    FrameDataHookFn hook = format->GetFrameDataHook();
    if (!hook(format, &at, &length) || !at || at < head || at > head + have || length < 0 ||
        static_cast<uint64_t>(at - head) + static_cast<uint64_t>(length) > index.GetFrameSize())
        return false;
    start = index.GetFrameStart() + static_cast<uint64_t>(at - head);
    size = static_cast<uint32_t>(length);
    return true;
}

// ---------------------------------------------------------------------------
// Values computed after a parse

void CMediaFile::SetDefaultPixelAspectRatio()
{
    CXMFMetaChannel* video = FirstChannelOfType(CXMFMetaChannel::kVideo);
    CLumriVideoFormat* format = video ? video->GetVideoFormat() : nullptr;
    if (!format)
        return;
    uint32_t x = 0, y = 0;
    format->GetPixelAspectRatio(x, y);
    if (x && y)
        return;
    switch (format->GetCodec())
    {
    case CLumriVideoFormat::kCodecPlenar30:
    case CLumriVideoFormat::kCodecPlenar40:
    case CLumriVideoFormat::kCodecPlenar50:
    case CLumriVideoFormat::kCodecDv25: {
        const double display = static_cast<double>(format->GetScreenAspectX()) / format->GetScreenAspectY();
        const double rate = static_cast<double>(format->GetFPSNumerator()) / format->GetFPSDenominator();
        const bool wide = display > 4.0 / 3.0;
        if (rate > 26)
            wide ? format->SetPixelAspectRatio(40, 33) : format->SetPixelAspectRatio(10, 11);
        else
            wide ? format->SetPixelAspectRatio(118, 81) : format->SetPixelAspectRatio(59, 54);
        return;
    }
    default: break;
    }
    x = format->GetSourceSizeY() * format->GetScreenAspectX();
    y = format->GetSourceSizeX() * format->GetScreenAspectY();
    if (x == y)
        format->SetPixelAspectRatio(1, 1);
    else
        format->SetPixelAspectRatio(x, y);
}

void CMediaFile::ComputeBitRates()
{
    std::lock_guard<std::mutex> lock(m_streamMutex);
    double videoDuration = 0;
    CXMFMetaChannel* video = FirstChannelOfType(CXMFMetaChannel::kVideo);
    CLumriVideoFormat* videoFormat = video ? video->GetVideoFormat() : nullptr;
    CLumriFrameMap* frameMap = video ? video->GetFrameMap() : nullptr;
    if (videoFormat && frameMap)
    {
        const uint32_t averageFrame = frameMap->GetAverageFrameSize();
        const uint32_t largestFrame = frameMap->GetLargestFrameSize();
        if (videoFormat->GetAvgBitRate() == 0 && videoFormat->GetFPSDenominator())
            videoFormat->SetAvgBitRate(static_cast<uint64_t>(static_cast<double>(averageFrame) * 8 *
                                                                 videoFormat->GetFPSNumerator() /
                                                                 videoFormat->GetFPSDenominator() +
                                                             0.5));
        if (videoFormat->GetMaxBitRate() == 0 && averageFrame == largestFrame)
            videoFormat->SetMaxBitRate(videoFormat->GetAvgBitRate());
        if (videoFormat->GetMaxBitRate() > 0 && videoFormat->GetMaxBitRate() < 1.04 * videoFormat->GetAvgBitRate())
            videoFormat->SetAvgBitRate(videoFormat->GetMaxBitRate());
        if (averageFrame == largestFrame && frameMap->GetMaxGOPLength() == 1)
            videoFormat->SetAvgBitRate(videoFormat->GetMaxBitRate());
        videoDuration = videoFormat->GetDuration();
    }
    double audioDuration = 0;
    uint32_t totalAudio = 0;
    for (uint16_t i = 0; i < m_channelCount; ++i)
    {
        CLumriAudioFormat* format = m_channels[i].GetAudioFormat();
        CLumriSampleMap* map = m_channels[i].GetSampleMap();
        if (!format || !map)
            continue;
        uint32_t bitRate;
        if (format->GetAudioCodecFlag() == CLumriAudioFormat::kCodecAac)
        {
            bitRate = format->GetAvgBitRate();
            if (bitRate == 0) // one entry holds 1024 samples
                bitRate = static_cast<uint32_t>(static_cast<double>(map->GetAverageEntrySize()) *
                                                    format->GetSamplesPerSecond() * 8 / 1024 +
                                                0.5);
        }
        else
        {
            bitRate = format->GetBytesPerPack() * format->GetSamplesPerSecond() * 8;
            format->SetMaxBitRate(bitRate);
        }
        format->SetAvgBitRate(bitRate);
        totalAudio += bitRate;
        audioDuration = std::max<double>(audioDuration, format->GetDuration());
    }
    m_totalAudioBitRate = totalAudio;
    // Once the parser thread has released the stream its figure stands.
    if (!m_byteStream)
        return;
    const double duration = std::max(videoDuration, audioDuration);
    m_overallBitRate =
        duration > 0 ? static_cast<uint64_t>(static_cast<double>(m_byteStream->getStreamSize()) * 8 / duration) : 0;
}
