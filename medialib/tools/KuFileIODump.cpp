// kufileio-dump: opens a media file as the library's callers do and prints
// its channels, their formats, the frame map in stream and display order
// (each frame's coded bytes and its stored form) and the sample map, to
// compare with what other tools read from the file.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <thread>

#include "CLumriAudioFormat.h"
#include "CLumriFrameIndex.h"
#include "CLumriFrameMap.h"
#include "CLumriSampleMap.h"
#include "CLumriVideoFormat.h"
#include "CMediaFile.h"
#include "fileio/KuFileClasses.h"
#include "fileio/KuReadStream.h"
#include "imaging/ImageAttributes.h"
#include "tools/StreamReadDriver.h"

namespace {

std::u16string Widen(const std::string& text)
{
    // Paths on this system are UTF-8; code points beyond ASCII pass through
    // the conversion the library uses for its own texts.
    std::u16string out;
    for (size_t i = 0; i < text.size();)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        uint32_t cp = c;
        size_t n = 1;
        if (c >= 0xF0 && i + 3 < text.size())
            cp = (c & 0x07u) << 18 | (text[i + 1] & 0x3Fu) << 12 | (text[i + 2] & 0x3Fu) << 6 | (text[i + 3] & 0x3Fu), n = 4;
        else if (c >= 0xE0 && i + 2 < text.size())
            cp = (c & 0x0Fu) << 12 | (text[i + 1] & 0x3Fu) << 6 | (text[i + 2] & 0x3Fu), n = 3;
        else if (c >= 0xC0 && i + 1 < text.size())
            cp = (c & 0x1Fu) << 6 | (text[i + 1] & 0x3Fu), n = 2;
        if (cp >= 0x10000)
        {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        }
        else
            out += static_cast<char16_t>(cp);
        i += n;
    }
    return out;
}

// A frame map entry locates a frame as the file stores it; the coded frame
// inside (what other tools call the packet) comes first on each line.
void PrintFrame(CMediaFile& file, const CXMFMetaChannel& channel, const char* order, uint32_t i,
                const CLumriFrameIndex& index, bool withDelta)
{
    uint64_t start = 0;
    uint32_t size = 0;
    const bool coded = file.GetCodedFrameExtent(&channel, index, start, size);
    std::printf("  %s %u ", order, i);
    if (coded)
        std::printf("%" PRIu64 " %u", start, size);
    else
        std::printf("- -");
    std::printf(" %s", index.GetFrameTypeString().c_str());
    if (withDelta)
        std::printf(" %d", index.GetDeltaToStream());
    std::printf(" %" PRIu64 " %u\n", index.GetFrameStart(), index.GetFrameSize());
}

void DumpFrames(CMediaFile& file, const CXMFMetaChannel& channel, const CLumriFrameMap& map)
{
    const uint32_t count = map.GetFrameCount();
    std::printf("  frames %u (stream order: coded start, coded size, type, stored start, stored size)\n", count);
    for (uint32_t i = 0; i < count; ++i)
    {
        CLumriFrameIndex index;
        if (!map.GetStreamIndex(i, index))
            break;
        PrintFrame(file, channel, "s", i, index, false);
    }
    std::printf("  frames %u (display order: coded start, coded size, type, delta, stored start, stored size)\n",
                count);
    for (uint32_t i = 0; i < count; ++i)
    {
        CLumriFrameIndex index;
        if (!map.GetFrameIndex(i, index))
            break;
        PrintFrame(file, channel, "d", i, index, true);
    }
}

void DumpPackets(const CLumriSampleMap& map)
{
    const uint32_t count = map.GetEntryCount();
    std::printf("  packets %u samples %" PRId64 " (first start count size)\n", count, map.GetSampleCount());
    for (uint32_t i = 0; i < count; ++i)
    {
        CLumriPacketIndex packet;
        if (!map.GetPacketForIndex(i, packet))
            break;
        std::printf("  p %u %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 "\n", i, packet.GetSampleNumber(),
                    packet.GetPacketStart(), packet.GetSampleCount(), packet.GetPacketSize());
    }
}

// A transport or program stream as its reader has it: the duration, the
// video stream's size, rate and picture count, the audio's format and
// sample count.
int DumpStreamFile(const char* path)
{
    StreamReadDriver reader;
    if (!reader.Open(path))
    {
        std::fprintf(stderr, "kufileio-dump: %s: cannot open\n", path);
        return 1;
    }
    IKuReadFile& file = reader.File();
    std::printf("file %s\nreader %s\nduration %" PRId64 "\nvideo streams %d\naudio streams %d\n", path,
                reader.ReaderName(), file.GetDuration(), file.GetVideoStreamCount(), file.GetAudioStreamCount());
    if (std::shared_ptr<IKuReadVideoStream> video = reader.Video())
    {
        VideoStreamFormat format;
        if (video->GetFormat(&format) == 0 && format.imageAttributes)
            std::printf("video %ux%u rate %.6g frames %" PRId64 "\n", format.imageAttributes->GetWidth(),
                        format.imageAttributes->GetHeight(), format.frameRate, int64_t(video->GetFrameCount()));
    }
    for (int32_t i = 0; i < file.GetAudioStreamCount(); ++i)
    {
        std::shared_ptr<IKuReadAudioStream> audio;
        KuAudioStreamDesc desc;
        if (file.GetAudioStream(audio, i) != 0 || !audio || audio->GetNativeFormat(&desc) != 0)
            continue;
        const uint32_t id = desc.formatId;
        std::printf("audio %d format %c%c%c%c rate %.6g channels %u samples %" PRId64 "\n", i, char(id >> 24),
                    char(id >> 16), char(id >> 8), char(id), desc.sampleRate, desc.channelCount,
                    audio->GetSampleCount());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: kufileio-dump FILE\n");
        return 2;
    }
    // Addresses and the files the container parser does not take go to
    // the stream readers.
    if (std::string(argv[1]).compare(0, 5, "http:") == 0)
        return DumpStreamFile(argv[1]);
    CMediaFile* file = nullptr;
    const uint32_t rc = CMediaFile::OpenFile(Widen(argv[1]), file);
    if (rc != CMediaFile::kOk || !file)
    {
        if (DumpStreamFile(argv[1]) == 0)
            return 0;
        std::fprintf(stderr, "kufileio-dump: %s: cannot open (%u)\n", argv[1], rc);
        return 1;
    }
    // A growing file (fragmented, or still being written) is printed as the
    // reader has it once it stops following the file: the open returns
    // after the first fragment, and a finished file's later fragments come
    // in while the reader looks for more. The bound is above the reader's
    // own wait for new data.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (file->IsGrowing() && file->IsParsing() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::printf("file %s\nchannels %u\nstart timecode %" PRId64 "\nreport %s\n", argv[1], file->GetChannelCount(),
                file->GetStartTimecode(), file->GetParseReport().c_str());
    for (uint16_t i = 0; i < file->GetChannelCount(); ++i)
    {
        CXMFMetaChannel* channel = nullptr;
        if (file->GetChannel(&channel, i) != CMediaFile::kOk)
            continue;
        if (CLumriVideoFormat* format = channel->GetVideoFormat())
        {
            std::printf("channel %u video\n%s\n", channel->GetId(), format->toString().c_str());
            if (CLumriFrameMap* map = channel->GetFrameMap())
                DumpFrames(*file, *channel, *map);
        }
        else if (CLumriAudioFormat* format = channel->GetAudioFormat())
        {
            std::printf("channel %u audio\n%s\n", channel->GetId(), format->toString().c_str());
            if (CLumriSampleMap* map = channel->GetSampleMap())
                DumpPackets(*map);
        }
    }
    CMediaFile::CloseFile(file);
    return 0;
}
