// Frames read at any position through the demultiplexer from an MPEG-2
// file made by ffmpeg, with a stand-in decoder that names each picture by
// its GOP time code and temporal reference.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "decoders/VideoDecoder.h"
#include "model/tests/ContainerFixtures.h"
#include "streams/TsDemuxer.h"

namespace {

// Pictures complete when the next picture, GOP or sequence header starts
// (or at the end of the data); each is named by its frame number.
class NamingDecoder : public IDecodeVideo
{
public:
    int32_t GetDecoderKind() override { return 0; }
    int32_t GetCodecId() override { return 0; }
    HRESULT Open(const DecoderFormatSettings*, GpuDecodeContext*, const std::shared_ptr<IParameterList>*,
                 const uint8_t*, uint32_t, const uint8_t*, int32_t) override
    {
        return 0;
    }
    HRESULT Configure(const DecoderFormatSettings*) override { return 0; }
    HRESULT ApplyOptions() override
    {
        m_bytes.clear();
        m_ready.clear();
        m_pending = -1;
        m_gopBase = -1;
        return 0;
    }
    int32_t GetPixelType() override { return 0; }
    HRESULT SetPixelType(int32_t) override { return 0; }
    HRESULT QueryStatus(uint8_t* ready) override
    {
        *ready = !m_ready.empty();
        return 0;
    }
    HRESULT SkipFrame() override
    {
        if (!m_ready.empty())
            m_ready.pop_front();
        return 0;
    }
    HRESULT GetDecodedFrame(std::shared_ptr<IImage>*, DecodedFrameInfo* info) override
    {
        if (m_ready.empty())
            return KU_E_FAIL;
        info->values[0] = m_ready.front();
        m_ready.pop_front();
        return 0;
    }
    HRESULT PutData(const uint8_t* data, uint32_t length, int32_t* consumed) override
    {
        if (!data || length == 0)
        {
            Complete();
            *consumed = int32_t(m_ready.size());
            return 0;
        }
        m_bytes.insert(m_bytes.end(), data, data + length);
        Scan();
        *consumed = int32_t(length);
        return 0;
    }
    HRESULT GetMetadata(KuPropertyMap*) override { return 0; }
    HRESULT GetFrameSize(int32_t*, int32_t*) override { return 0; }

private:
    void Complete()
    {
        if (m_pending >= 0)
            m_ready.push_back(m_pending);
        m_pending = -1;
    }
    void Scan()
    {
        size_t i = 0;
        for (; i + 8 <= m_bytes.size(); ++i)
        {
            if (m_bytes[i] || m_bytes[i + 1] || m_bytes[i + 2] != 1)
                continue;
            const uint8_t code = m_bytes[i + 3];
            const uint8_t* b = &m_bytes[i + 4];
            if (code == 0xB3 || code == 0xB8 || code == 0x00)
                Complete();
            if (code == 0xB8)
            {
                const uint32_t v = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
                const int h = (v >> 26) & 31, m = (v >> 20) & 63, s = (v >> 13) & 63, p = (v >> 7) & 63;
                m_gopBase = ((h * 60 + m) * 60 + s) * 25 + p;
            }
            else if (code == 0x00 && m_gopBase >= 0)
                m_pending = m_gopBase + ((b[0] << 2) | (b[1] >> 6));
        }
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + long(i));
    }

    std::vector<uint8_t> m_bytes;
    std::deque<int32_t> m_ready;
    int32_t m_pending = -1;
    int32_t m_gopBase = -1;
};

std::string MpegFile()
{
    static const std::string path = containertest::Make("read-m2v.ts", "-c:v mpeg2video -bf 0 -g 12 -an -f mpegts");
    return path;
}

// The GOP index of the file: one entry per GOP, starting at ffprobe's key
// packets.
TEST(TsVideoRead, GopIndexHasEveryGop)
{
    const std::string path = MpegFile();
    ASSERT_FALSE(path.empty()) << "ffmpeg";
    std::vector<uint64_t> keys;
    std::istringstream in(containertest::Run("ffprobe -v error -show_entries packet=dts,flags -of csv=p=0 '" + path +
                                             "'"));
    std::string line;
    while (std::getline(in, line))
    {
        unsigned long long dts = 0;
        char flags[8] = {};
        if (std::sscanf(line.c_str(), "%llu,%7s", &dts, flags) == 2 && flags[0] == 'K')
            keys.push_back(dts * 100);
    }
    ASSERT_EQ(5u, keys.size());
    TsDemuxer demuxer;
    ASSERT_EQ(0, demuxer.CreateHandlers());
    ASSERT_EQ(0, demuxer.OpenDetect(_KuString(path.begin(), path.end())));
    ASSERT_EQ(0, demuxer.Analyse());
    TsGopIndex index;
    std::atomic<bool> abort{false};
    ASSERT_EQ(0, demuxer.BuildGopIndex(index, abort));
    EXPECT_TRUE(index.complete);
    std::vector<uint64_t> starts;
    size_t pictures = 0;
    for (const TsGopIndexEntry& e : index.entries)
    {
        starts.push_back(e.startTime);
        pictures += e.pictures.size();
        EXPECT_LT(e.startPacket, e.endPacket);
    }
    EXPECT_EQ(keys, starts);
    // The last GOP ends at the file's end and is indexed up to there.
    EXPECT_GE(pictures, 49u);
    // An abort before the start leaves the index incomplete.
    TsGopIndex aborted;
    abort = true;
    EXPECT_EQ(0, demuxer.BuildGopIndex(aborted, abort));
    EXPECT_FALSE(aborted.complete);
}

void ReadFramesInAnyOrder(bool withIndex)
{
    const std::string path = MpegFile();
    ASSERT_FALSE(path.empty()) << "ffmpeg";
    TsDemuxer demuxer;
    ASSERT_EQ(0, demuxer.CreateHandlers());
    ASSERT_EQ(0, demuxer.OpenDetect(_KuString(path.begin(), path.end())));
    ASSERT_EQ(0, demuxer.Analyse());
    ASSERT_EQ(50u, demuxer.VideoDescription().frameCount);
    if (withIndex)
    {
        auto index = std::make_shared<TsGopIndex>();
        std::atomic<bool> abort{false};
        ASSERT_EQ(0, demuxer.BuildGopIndex(*index, abort));
        demuxer.SetGopIndex(index);
    }
    NamingDecoder decoder;
    ASSERT_EQ(0, demuxer.ConnectHandlers());
    ASSERT_EQ(0, demuxer.SetDecoder(&decoder));
    ASSERT_EQ(0, demuxer.Restart());
    // Forward one by one, a jump, back by one (always through a GOP), a
    // target among a GOP's first pictures, the last frame, then on.
    const uint64_t frames[] = {0, 1, 2, 3, 4, 5, 30, 31, 30, 7, 25, 13, 49, 20, 21};
    for (uint64_t f : frames)
    {
        SCOPED_TRACE(f);
        DecodedFrameInfo info;
        ASSERT_EQ(0, demuxer.ReadVideoFrame(f, 0, nullptr, &info));
        EXPECT_EQ(int32_t(f), info.values[0]);
    }
    DecodedFrameInfo info;
    EXPECT_EQ(1, demuxer.ReadVideoFrame(50, 0, nullptr, &info));
}

TEST(TsVideoRead, FramesAtAnyPositionAndDirection)
{
    for (bool withIndex : {false, true})
    {
        SCOPED_TRACE(withIndex ? "through the GOP index" : "by search");
        ReadFramesInAnyOrder(withIndex);
    }
}

} // namespace
