// The pipeline's parts on their own: settings files, the decoder pool with
// a RAW decoder class of the test's own, read requests and range merging,
// the request tables, the field-pairing map, Annex B conversion, system
// items, time formats and the RAW resolution ladder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <map>
#include <thread>

#include "CLumriFrameMap.h"
#include "core/KuTimeFormat.h"
#include "decoders/RawDecoder.h"
#include "imaging/Pools.h"
#include "metadata/FrameRequestTable.h"
#include "params/IParameterList.h"
#include "params/ParamBuilder.h"
#include "pipeline/VideoDecoderPool.h"
#include "serial/KuPropertyMap.h"
#include "pipeline/ipe/IpeReadStreams.h"
#include "pipeline/ipe/PreReadBufferPool.h"
#include "pipeline/providers/FieldBasedFrameMap.h"
#include "pipeline/providers/FrameProvider.h"
#include "pipeline/providers/FrameProviderSettings.h"
#include "pipeline/providers/NonStreamingFrameProvider.h"
#include "pipeline/providers/SampleProvider.h"
#include "pipeline/providers/StreamingDecoderThreadData.h"
#include "pipeline/providers/StreamingFrameProvider.h"

namespace {

std::string WriteFile(const std::string& name, const std::string& text)
{
    std::ofstream(name, std::ios::binary) << text;
    return name;
}

std::string FpFile(const std::string& children)
{
    return "<?xml version=\"1.0\"?>\n<ipe_frame_provider>" + children + "</ipe_frame_provider>\n";
}

} // namespace

TEST(FrameProviderSettingsFile, MissingFileLeavesTheRecordAndDefaultsApply)
{
    FrameProviderSettings settings;
    settings.enable_fast_previews = true;
    EXPECT_FALSE(settings.Load("/nonexistent/ipe_fp_config.xml"));
    EXPECT_TRUE(settings.enable_fast_previews);
    // Without a file in the settings folder the provider gets the defaults.
    const FrameProviderSettings loaded = LoadFrameProviderSettings();
    EXPECT_TRUE(loaded.enable_decoder_pool);
    EXPECT_TRUE(loaded.enable_integrated_AV_reads);
    EXPECT_EQ(512, loaded.raw_decoder_mode);
    EXPECT_DOUBLE_EQ(0.9, loaded.fast_previews_threshold);
}

TEST(FrameProviderSettingsFile, KeysOfTheFileOverTheDefaultsEachOnItsOwn)
{
    const struct {
        const char* name;
        std::string text;
        bool loads;
        bool fastPreviews;
        int32_t mode;
        bool pool;
    } cases[] = {
        {"one key", FpFile("<enable_fast_previews>true</enable_fast_previews>"), true, true, 512, true},
        {"other root", "<frame_provider><enable_fast_previews>true</enable_fast_previews></frame_provider>", true,
         false, 512, true},
        {"spaces around 1", FpFile("<enable_fast_previews> 1 </enable_fast_previews>"), true, true, 512, true},
        {"upper-case TRUE", FpFile("<enable_fast_previews>TRUE</enable_fast_previews>"), true, false, 512, true},
        {"digit 2", FpFile("<enable_decoder_pool>2</enable_decoder_pool>"), true, false, 512, true},
        {"minus one", FpFile("<raw_decoder_mode>-1</raw_decoder_mode>"), true, false, -1, true},
        {"past 32 bits", FpFile("<raw_decoder_mode>4294967295</raw_decoder_mode>"), true, false, 512, true},
        {"digits then letters", FpFile("<raw_decoder_mode>12ab</raw_decoder_mode><enable_decoder_pool>0"
                                       "</enable_decoder_pool>"),
         true, false, 512, false},
        {"twice: the first counts", FpFile("<raw_decoder_mode>7</raw_decoder_mode><raw_decoder_mode>9</raw_decoder_mode>"),
         true, false, 7, true},
        {"truncated", "<ipe_frame_provider><enable_fast_previews>true</enable_fast_previews><raw_decoder_mode>3", false,
         false, 512, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameProviderSettings settings;
        EXPECT_EQ(c.loads, settings.Load(WriteFile("ipe_fp_config.xml", c.text)));
        EXPECT_EQ(c.fastPreviews, settings.enable_fast_previews);
        EXPECT_EQ(c.mode, settings.raw_decoder_mode);
        EXPECT_EQ(c.pool, settings.enable_decoder_pool);
    }
}

TEST(FrameProviderSettingsFile, ThresholdOutOfRangeKeepsItsDefault)
{
    FrameProviderSettings settings;
    ASSERT_TRUE(settings.Load(WriteFile("t.xml", FpFile("<fast_previews_threshold>1e300</fast_previews_threshold>"))));
    EXPECT_DOUBLE_EQ(0.9, settings.fast_previews_threshold);
    ASSERT_TRUE(settings.Load(WriteFile("t.xml", FpFile("<fast_previews_threshold>0.25</fast_previews_threshold>"))));
    EXPECT_DOUBLE_EQ(0.25, settings.fast_previews_threshold);
}

TEST(FrameProviderSettingsFile, SavedFileReadsBack)
{
    FrameProviderSettings settings;
    settings.enable_fast_previews = true;
    settings.raw_decoder_mode = 1024;
    settings.log_stats = true;
    ASSERT_TRUE(settings.Save("saved.xml"));
    FrameProviderSettings read;
    ASSERT_TRUE(read.Load("saved.xml"));
    EXPECT_TRUE(read.enable_fast_previews);
    EXPECT_EQ(1024, read.raw_decoder_mode);
    EXPECT_TRUE(read.log_stats);
    EXPECT_FALSE(FrameProviderSettings::PrintFile(WriteFile("bad.xml", "<a>")));
}

TEST(SampleProviderSettingsFile, AMissingKeyGivesAllDefaults)
{
    const std::string whole =
        "<ipe_sample_provider><prb><enable>0</enable><max_memory>5</max_memory><num_clusters>2</num_clusters>"
        "<merge_distance>1000</merge_distance><max_read_overhead>150.5</max_read_overhead><log_report>0</log_report>"
        "<log_report_detailed>0</log_report_detailed><use_buffer_pool>false</use_buffer_pool></prb>"
        "<enable_integrated_AV_reads>0</enable_integrated_AV_reads><log_sample_requests>0</log_sample_requests>"
        "<log_disk_reads>0</log_disk_reads><log_disk_reads_ex>1</log_disk_reads_ex></ipe_sample_provider>";
    SampleProviderSettings settings;
    ASSERT_TRUE(settings.Load(WriteFile("sp.xml", whole)));
    EXPECT_FALSE(settings.prbEnable);
    EXPECT_EQ(1000u, settings.mergeDistance);
    EXPECT_FLOAT_EQ(150.5f, settings.maxReadOverhead);
    EXPECT_FALSE(settings.useBufferPool);
    EXPECT_TRUE(settings.logDiskReadsEx);
    std::string noMerge = whole;
    noMerge.erase(noMerge.find("<merge_distance>"), std::string("<merge_distance>1000</merge_distance>").size());
    SampleProviderSettings partial;
    EXPECT_FALSE(partial.Load(WriteFile("sp2.xml", noMerge)));
    // A distance past 64 MiB is refused the same way.
    std::string far = whole;
    far.replace(far.find("1000</merge"), 4, "999999999");
    EXPECT_FALSE(partial.Load(WriteFile("sp3.xml", far)));
    EXPECT_EQ(16192u, LoadSampleProviderSettings().mergeDistance);
}

namespace {

// A RAW decoder of the test: counts its opens, closes and
// reconfigurations; refuses what it is told to refuse.
struct RawLog
{
    std::atomic<int> made{0}, opened{0}, closed{0}, reconfigured{0}, destroyed{0};
    std::atomic<bool> refuseReconfigure{false}, refuseOpen{false};
};

class TestRawDecoder : public RAWDecoder
{
public:
    explicit TestRawDecoder(RawLog& log) : m_log(log) { ++m_log.made; }
    ~TestRawDecoder() override { ++m_log.destroyed; }
    int32_t GetDecoderKind() override { return kDecoderWholeFrame; }
    HRESULT Open(const DecoderFormatSettings*, GpuDecodeContext*, const std::shared_ptr<IParameterList>*,
                 const uint8_t*, uint32_t, const uint8_t*, int32_t) override
    {
        return KU_S_OK;
    }
    HRESULT LoadCodecLibrary() override { return KU_S_OK; }
    HRESULT UnloadCodecLibrary() override { return KU_S_OK; }
    HRESULT Configure(const DecoderFormatSettings*) override { return KU_S_OK; }
    HRESULT ReleaseCodec() override { return KU_S_OK; }
    int32_t GetPixelType() override { return 0x10000; }
    HRESULT SetFormat(const DecoderFormatSettings*) override { return KU_S_OK; }
    HRESULT Prepare(const uint8_t*, uint32_t) override { return KU_S_OK; }
    HRESULT DecodeFrame(const uint8_t*, uint32_t, uint8_t*, int32_t, int32_t) override { return KU_S_OK; }
    HRESULT GetFrameSize(int32_t*, int32_t*) override { return KU_S_OK; }
    HRESULT DescribeParameters(const std::shared_ptr<IParameterList>&) override { return KU_S_OK; }
    HRESULT OpenWithParams(const RAWDecoderInitParams&) override
    {
        ++m_log.opened;
        return m_log.refuseOpen ? KU_E_FAIL : KU_S_OK;
    }
    HRESULT Close() override
    {
        ++m_log.closed;
        return KU_S_OK;
    }
    HRESULT Reconfigure(const RAWDecoderInitParams&) override
    {
        ++m_log.reconfigured;
        return m_log.refuseReconfigure ? KU_E_FAIL : KU_S_OK;
    }
    HRESULT GetDeviceOutput(uint8_t* flag) override
    {
        *flag = 0;
        return KU_S_OK;
    }

private:
    RawLog& m_log;
};

// A request: init signature by width, reinit signature by temperature.
RAWDecoderInitParams Request(int32_t width, int32_t temperature)
{
    RAWDecoderInitParams request;
    request.parameters = CreateParameterList();
    param_builder::int_param(request.parameters, u"decoder.param.width").set_value(width);
    param_builder::int_param(request.parameters, u"decoder.raw.colorTemperature").set_value(temperature);
    return request;
}

struct PoolUnderTest
{
    explicit PoolUnderTest(int32_t cap)
    {
        SetRAWDecoderMaker([this](int32_t) { return new TestRawDecoder(log); });
        VideoDecoderPoolSettings settings;
        settings.max_RAW_decoders = cap;
        pool.ApplySettings(settings);
    }
    ~PoolUnderTest() { SetRAWDecoderMaker(nullptr); }
    RAWDecoder* Acquire(int32_t width, int32_t temperature)
    {
        RAWDecoder* decoder = nullptr;
        const RAWDecoderInitParams request = Request(width, temperature);
        EXPECT_EQ(0, pool.Acquire(&decoder, kRawDecoderKind, &request));
        return decoder;
    }
    RawLog log;
    IPEVideoDecoderPool pool;
};

} // namespace

TEST(VideoDecoderPool, SameParametersGetTheSameDecoderBackUntouched)
{
    PoolUnderTest t(8);
    RAWDecoder* first = t.Acquire(4096, 5600);
    ASSERT_TRUE(first);
    EXPECT_EQ(0, t.pool.Release(kRawDecoderKind, first));
    const int opens = t.log.opened;
    RAWDecoder* again = t.Acquire(4096, 5600);
    EXPECT_EQ(first, again);
    EXPECT_EQ(opens, t.log.opened);
    EXPECT_EQ(0, t.log.closed);
    EXPECT_EQ(0, t.log.reconfigured);
    EXPECT_EQ(1u, t.pool.GetStats().exactHits);
    t.pool.Release(kRawDecoderKind, again);
}

TEST(VideoDecoderPool, OtherReinitParametersReconfigureThenHitExactly)
{
    PoolUnderTest t(8);
    RAWDecoder* d = t.Acquire(4096, 5600);
    t.pool.Release(kRawDecoderKind, d);
    RAWDecoder* r = t.Acquire(4096, 3200);
    EXPECT_EQ(d, r);
    EXPECT_EQ(1, t.log.reconfigured);
    t.pool.Release(kRawDecoderKind, r);
    EXPECT_EQ(d, t.Acquire(4096, 3200));
    EXPECT_EQ(1, t.log.reconfigured);
    EXPECT_EQ(1u, t.pool.GetStats().exactHits);
    // A decoder that refuses to be reconfigured stays idle; a new one comes.
    t.pool.Release(kRawDecoderKind, d);
    t.log.refuseReconfigure = true;
    RAWDecoder* fresh = t.Acquire(4096, 6500);
    EXPECT_NE(d, fresh);
    EXPECT_EQ(1u, t.pool.IdleCount(kRawDecoderKind));
    t.pool.Release(kRawDecoderKind, fresh);
}

TEST(VideoDecoderPool, ReleasesBeyondTheCapDestroyTheOldestIdle)
{
    PoolUnderTest t(8);
    std::vector<RAWDecoder*> held;
    for (int i = 0; i < 9; ++i)
        held.push_back(t.Acquire(1000 + i, 5600));
    EXPECT_EQ(9, t.log.made);
    for (RAWDecoder* d : held)
        EXPECT_EQ(0, t.pool.Release(kRawDecoderKind, d));
    EXPECT_EQ(8u, t.pool.IdleCount(kRawDecoderKind));
    EXPECT_EQ(1, t.log.destroyed);
    EXPECT_EQ(9u, t.pool.GetStats().peakTotal);
}

TEST(VideoDecoderPool, CapZeroKeepsNothing)
{
    PoolUnderTest t(0);
    for (int i = 0; i < 3; ++i) {
        RAWDecoder* d = t.Acquire(4096, 5600);
        t.pool.Release(kRawDecoderKind, d);
        EXPECT_EQ(0u, t.pool.IdleCount(kRawDecoderKind));
    }
    EXPECT_EQ(3, t.log.made);
    EXPECT_EQ(3, t.log.destroyed);
}

TEST(VideoDecoderPool, AboveTheCapAnIdleDecoderIsReopened)
{
    PoolUnderTest t(2);
    RAWDecoder* a = t.Acquire(1000, 5600);
    RAWDecoder* b = t.Acquire(2000, 5600);
    t.pool.Release(kRawDecoderKind, a);
    t.pool.Release(kRawDecoderKind, b);
    EXPECT_EQ(2u, t.pool.IdleCount(kRawDecoderKind));
    // A lower cap: two idle decoders are more than it allows, so the least
    // recently released one is closed and opened for the new parameters.
    VideoDecoderPoolSettings lower;
    lower.max_RAW_decoders = 1;
    t.pool.ApplySettings(lower);
    t.log.refuseReconfigure = true;
    RAWDecoder* c = t.Acquire(3000, 5600);
    EXPECT_EQ(a, c);
    EXPECT_EQ(1, t.log.closed);
    EXPECT_EQ(2, t.log.made);
    EXPECT_EQ(1u, t.pool.GetStats().recycled);
    // A reopen that fails keeps the decoder idle and reports the failure.
    t.log.refuseOpen = true;
    RAWDecoder* none = reinterpret_cast<RAWDecoder*>(1);
    const RAWDecoderInitParams request = Request(4000, 5600);
    EXPECT_EQ(KU_E_FAIL, t.pool.Acquire(&none, kRawDecoderKind, &request));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(1u, t.pool.IdleCount(kRawDecoderKind));
    t.pool.Release(kRawDecoderKind, c);
}

TEST(VideoDecoderPool, OnlyTheRawKindIsKept)
{
    PoolUnderTest t(8);
    RAWDecoder* out = reinterpret_cast<RAWDecoder*>(1);
    const RAWDecoderInitParams request = Request(4096, 5600);
    EXPECT_EQ(KU_E_FAIL, t.pool.Acquire(&out, 3, &request));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(KU_E_FAIL, t.pool.Release(3, nullptr));
    EXPECT_EQ(8, t.pool.GetMaxDecoders(kRawDecoderKind));
    EXPECT_EQ(0, t.pool.GetMaxDecoders(3));
    // Without a RAW decoder in the library nothing can be made.
    SetRAWDecoderMaker(nullptr);
    EXPECT_LT(t.pool.Acquire(&out, kRawDecoderKind, &request), 0);
}

TEST(VideoDecoderPool, SignatureHashIsBoostsRangeHash)
{
    EXPECT_EQ(0u, SignatureHash(""));
    // h = 0 ^ ('a' + 0x9E3779B9 + 0 + 0)
    EXPECT_EQ(uint64_t('a') + 0x9E3779B9ull, SignatureHash("a"));
    const uint64_t h1 = uint64_t('a') + 0x9E3779B9ull;
    EXPECT_EQ(h1 ^ (uint64_t('b') + 0x9E3779B9ull + (h1 << 6) + (h1 >> 2)), SignatureHash("ab"));
    // Bytes above 127 are taken as negative.
    EXPECT_EQ(uint64_t(int64_t(-1)) + 0x9E3779B9ull, SignatureHash("\xff"));
}

TEST(VideoDecoderPoolSettings, FileReadInAnyOrderAndBrokenFilesGiveDefaults)
{
    const std::string reordered =
        "<ipe_video_decoder_pool><log_stats>1</log_stats><raw_decoder_mode>1024</raw_decoder_mode>"
        "<log_reinit_signature>false</log_reinit_signature><max_RAW_decoders>3</max_RAW_decoders>"
        "<log_init_signature>0</log_init_signature><log_behavior>true</log_behavior></ipe_video_decoder_pool>";
    VideoDecoderPoolSettings settings;
    ASSERT_TRUE(settings.Load(WriteFile("vdp.xml", reordered)));
    EXPECT_EQ(3, settings.max_RAW_decoders);
    EXPECT_EQ(1024, settings.raw_decoder_mode);
    EXPECT_TRUE(settings.log_behavior);
    VideoDecoderPoolSettings broken;
    EXPECT_FALSE(broken.Load(WriteFile("vdp2.xml", "<ipe_video_decoder_pool><max_RAW_")));
    EXPECT_EQ(8, broken.max_RAW_decoders);
    auto pool = MakeVideoDecoderPoolFromFile(u"vdp2.xml");
    EXPECT_EQ(8, pool->GetMaxDecoders(kRawDecoderKind));
    auto fromFile = MakeVideoDecoderPoolFromFile(u"vdp.xml");
    EXPECT_EQ(3, fromFile->GetMaxDecoders(kRawDecoderKind));
    ASSERT_TRUE(settings.Save("vdp3.xml"));
    VideoDecoderPoolSettings read;
    ASSERT_TRUE(read.Load("vdp3.xml"));
    EXPECT_EQ(3, read.max_RAW_decoders);
}

TEST(ReadRequests, RangesMergeInOnePassWithinTheGap)
{
    ReadRequest request(u"x", nullptr, nullptr, ReadRequestOptions(), nullptr);
    request.AddRawRange(0, 1000);
    request.AddRawRange(17000, 1000);
    request.MergeRanges(16192);
    ASSERT_EQ(1u, request.MergedRanges().size());
    EXPECT_EQ(0u, request.MergedRanges()[0].first);
    EXPECT_EQ(17999u, request.MergedRanges()[0].last);

    ReadRequest apart(u"x", nullptr, nullptr, ReadRequestOptions(), nullptr);
    apart.AddRawRange(0, 1000);
    apart.AddRawRange(20000, 1000);
    apart.MergeRanges(16192);
    EXPECT_EQ(2u, apart.MergedRanges().size());

    // One pass: ranges that come to overlap later stay apart.
    ReadRequest pass(u"x", nullptr, nullptr, ReadRequestOptions(), nullptr);
    pass.AddRawRange(0, 100);
    pass.AddRawRange(100000, 100);
    pass.AddRawRange(50, 99960);
    pass.MergeRanges(10);
    EXPECT_EQ(2u, pass.MergedRanges().size());
}

TEST(ReadRequests, BuffersRoundUpAndAddressesStayInsideRanges)
{
    ReadRequestOptions heap;
    heap.useBufferPool = false;
    ReadRequest request(u"x", nullptr, nullptr, heap, nullptr);
    request.AddRawRange(5000, 1000);
    request.MergeRanges(16192);
    ASSERT_TRUE(request.AllocateBuffers());
    ASSERT_TRUE(request.FinishBuffers());
    const MergedRange& range = request.MergedRanges()[0];
    ASSERT_TRUE(range.address);
    EXPECT_EQ(range.address + 10, request.AddressOf(5010, 990));
    EXPECT_EQ(nullptr, request.AddressOf(5010, 991));
    EXPECT_EQ(nullptr, request.AddressOf(4999, 2));

    auto pool = MakeBufferPool();
    ReadRequest pooled(u"x", nullptr, pool, ReadRequestOptions(), nullptr);
    pooled.AddRawRange(0, 1000);
    pooled.MergeRanges(16192);
    ASSERT_TRUE(pooled.AllocateBuffers());
    // 1000 rounded up to 1024, plus 8.
    EXPECT_EQ(1032u, pooled.MergedRanges()[0].buffer->GetSize());
    std::shared_ptr<IBuffer> buffer;
    std::shared_ptr<uint8_t> block;
    uint8_t* address = nullptr;
    EXPECT_TRUE(pooled.TakeRange(0, buffer, block, address));
    EXPECT_TRUE(address);
    buffer->Unmap();
    EXPECT_FALSE(pooled.TakeRange(0, buffer, block, address));
    EXPECT_TRUE(pooled.SetRangesIfEmpty({MergedRange{1, 2, nullptr, nullptr, nullptr}}));
    EXPECT_FALSE(pooled.SetRangesIfEmpty({MergedRange{3, 4, nullptr, nullptr, nullptr}}));
}

namespace {

// A map of frames at given offsets and sizes, all I-frames unless told.
std::unique_ptr<CLumriVariableFrameSizeMap> MapOf(const std::vector<std::pair<uint64_t, uint32_t>>& frames,
                                                  const std::vector<uint8_t>& types = {})
{
    auto map = std::make_unique<CLumriVariableFrameSizeMap>(uint32_t(frames.size() + 1));
    for (size_t i = 0; i < frames.size(); ++i)
        map->AddFrame(frames[i].first, frames[i].second, i < types.size() ? types[i] : 0, 0, 0);
    return map;
}

} // namespace

TEST(PreReadPool, FrameRangeTakesThe512BytesBeforeAndAfter)
{
    const std::string file = WriteFile("essence.bin", std::string(100000, 'x'));
    IPEPreReadBufferPool pool(u"essence.bin", nullptr, nullptr, ReadRequestOptions(), nullptr);
    ASSERT_TRUE(pool.Handle());
    auto map = MapOf({{100, 2000}, {10000, 3000}, {20000, 79700}});
    std::vector<VideoStreamEntry> video(1);
    video[0].frameMap = map.get();
    ReadRequest request(u"essence.bin", pool.Handle(), nullptr, ReadRequestOptions(), nullptr);
    ASSERT_TRUE(pool.BuildRequest(video, {}, 0, 0, request));
    EXPECT_EQ(0u, request.MergedRanges()[0].first);
    EXPECT_EQ(100u + 2000 + 511, request.MergedRanges()[0].last);
    ReadRequest second(u"essence.bin", pool.Handle(), nullptr, ReadRequestOptions(), nullptr);
    ASSERT_TRUE(pool.BuildRequest(video, {}, 1, 0, second));
    EXPECT_EQ(9488u, second.MergedRanges()[0].first);
    EXPECT_EQ(9999u + 3000 + 512, second.MergedRanges()[0].last);
    // The last frame's range ends at the end of the file.
    ReadRequest last(u"essence.bin", pool.Handle(), nullptr, ReadRequestOptions(), nullptr);
    ASSERT_TRUE(pool.BuildRequest(video, {}, 2, 0, last));
    EXPECT_EQ(99999u, last.MergedRanges()[0].last);
    std::remove(file.c_str());
}

TEST(FrameRequestTables, NonStreamingTableHandsFramesFromStageToStage)
{
    FrameRequestTable table;
    EXPECT_TRUE(table.Request(5));
    EXPECT_FALSE(table.Request(5));
    EXPECT_TRUE(table.Request(6));
    EXPECT_TRUE(table.Remove(6));
    uint64_t frame = 0;
    ASSERT_TRUE(table.NextToRead(frame));
    EXPECT_EQ(5u, frame);
    EXPECT_TRUE(table.SetReadResult(5, kFrameRead, 0, nullptr, 0, 10));
    EXPECT_TRUE(table.QueueForDecode(5));
    ASSERT_TRUE(table.NextToDecode(frame));
    EXPECT_EQ(5u, frame);
    auto waiter = std::async(std::launch::async, [&] { return table.WaitForState(5, kFrameFinished); });
    EXPECT_TRUE(table.SetDecodedResult(5, kFrameFinished, 0, nullptr));
    EXPECT_TRUE(waiter.get());
    EXPECT_TRUE(table.WaitForState(5, kFrameFinished));
    EXPECT_FALSE(table.SetDecodedResult(99, kFrameFinished, 0, nullptr));
    FrameTimes times;
    EXPECT_TRUE(table.GetTimings(5, times));
    EXPECT_FALSE(table.WaitForState(99, kFrameFinished));
    // Stop wakes every waiter and ends the takes.
    table.Request(7);
    auto blocked = std::async(std::launch::async, [&] { return table.WaitForState(7, kFrameFinished); });
    auto taker = std::async(std::launch::async, [&] {
        uint64_t f = 0;
        return table.NextToDecode(f);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    table.Stop();
    EXPECT_FALSE(blocked.get());
    EXPECT_FALSE(taker.get());
    EXPECT_FALSE(table.NextToRead(frame));
}

TEST(FrameRequestTables, StreamingTableAgesFindsNeighboursAndTimesOut)
{
    StreamingFrameRequestTable table;
    for (int64_t f : {10, 20, 30})
        EXPECT_TRUE(table.AddRequest(f));
    EXPECT_FALSE(table.AddRequest(20));
    table.SetResult(10, StreamingFrameRequestTable::kDone, 0, nullptr, false);
    table.SetResult(30, StreamingFrameRequestTable::kDone, 0, nullptr, false);
    int64_t found = 0;
    ASSERT_TRUE(table.FindNearestDone(25, kDirectionBackward, StreamingFrameRequestTable::kDone, found));
    EXPECT_EQ(30, found);
    ASSERT_TRUE(table.FindNearestDone(25, kDirectionForward, StreamingFrameRequestTable::kDone, found));
    EXPECT_EQ(10, found);
    // Frame 30 lies 100001 frames away.
    EXPECT_FALSE(table.FindNearestDone(100031, kDirectionRandom, StreamingFrameRequestTable::kDone, found));
    EXPECT_EQ(kTableTimedOut, table.WaitForState(20, 20u, StreamingFrameRequestTable::kDone));
    EXPECT_EQ(kTableNoEntry, table.WaitForState(99, StreamingFrameRequestTable::kDone));
    // A result nobody asked for lives 15 ageing passes.
    table.SetResult(50, StreamingFrameRequestTable::kDone, 0, nullptr, true);
    for (int i = 0; i < 14; ++i)
        table.Age();
    EXPECT_TRUE(table.HasRequest(50));
    table.Age();
    EXPECT_FALSE(table.HasRequest(50));
    EXPECT_TRUE(table.HasRequest(20));
    // Queued requests below a frame are dropped.
    EXPECT_TRUE(table.AddRequest(15));
    table.DropQueuedBefore(18);
    EXPECT_FALSE(table.HasRequest(15));
    int64_t taken = 0;
    EXPECT_EQ(kTableReached, table.TakeNextRequest(taken));
    EXPECT_EQ(20, taken);
    auto waiting = std::async(std::launch::async, [&] { return table.WaitForState(20, StreamingFrameRequestTable::kDone); });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    table.Stop();
    EXPECT_EQ(kTableStopped, waiting.get());
    EXPECT_EQ(kTableStopped, table.TakeNextRequest(taken));
}

TEST(FieldBasedFrameMap, PairsNeighbouringFields)
{
    std::vector<std::pair<uint64_t, uint32_t>> fields;
    for (int i = 0; i < 7; ++i)
        fields.push_back({1000 + 100u * i + (i % 2 ? 0 : 0), i % 2 ? 120u : 100u});
    fields[1].first = 1100;
    auto inner = MapOf(fields, {0, 0, 1, 1, 2, 2, 0});
    CLumriFieldBasedFrameMap map(inner.get());
    EXPECT_EQ(3u, map.GetFrameCount());
    EXPECT_EQ(240u, map.GetLargestFrameSize());
    CLumriFrameIndex index;
    ASSERT_TRUE(map.GetFrameIndex(0, index));
    EXPECT_EQ(0u, index.GetFrameNumber());
    EXPECT_EQ(1000u, index.GetFrameStart());
    EXPECT_EQ(220u, index.GetFrameSize());
    EXPECT_FALSE(map.GetFrameIndex(3, index));
    EXPECT_FALSE(map.GetStreamIndex(0, index));
    EXPECT_EQ(0u, map.GetEntryCount());
    EXPECT_EQ(0u, map.GetAverageFrameSize());
    bool refine = false;
    // The next I-field is field 6, whose partner is missing.
    EXPECT_FALSE(map.GetNextIFrameIndex(0, index, refine));
    // Searching back from field 3 lands on field 1, the second field of
    // frame 0: frame 0 with fields 1 and 2.
    ASSERT_TRUE(map.GetPrevIFrameIndex(2, index, refine));
    EXPECT_EQ(0u, index.GetFrameNumber());
    EXPECT_EQ(1100u, index.GetFrameStart());
    EXPECT_EQ(220u, index.GetFrameSize());
}

TEST(AnnexB, StartCodesBecomeLengthsAndUnitsAreWalked)
{
    // A three-byte code first, a four-byte one later: the first length is
    // written over the spare byte.
    std::vector<uint8_t> buffer = {0xFF, 0, 0, 1, 0x67, 1, 2, 0, 0, 0, 1, 0x68, 3, 0, 0, 0, 1, 0x65, 9, 9, 9};
    uint8_t* converted = nullptr;
    uint32_t length = 0, reported = 0;
    ASSERT_TRUE(ConvertStartCodesToLengths(buffer.data() + 1, uint32_t(buffer.size() - 1), true, converted, length,
                                           reported));
    EXPECT_EQ(buffer.data(), converted);
    EXPECT_EQ(buffer.size(), length);
    EXPECT_EQ(buffer.size() - 1, reported);
    std::vector<UnitView> units;
    ASSERT_TRUE(WalkLengthPrefixedUnits(converted, length, units));
    ASSERT_EQ(3u, units.size());
    EXPECT_EQ(7, units[0].type);
    EXPECT_EQ(3u, units[0].length);
    EXPECT_EQ(8, units[1].type);
    EXPECT_EQ(5, units[2].type);
    EXPECT_EQ(4u, units[2].length);
    // Only three-byte codes: refused.
    std::vector<uint8_t> three = {0xFF, 0, 0, 1, 0x67, 1, 0, 0, 1, 0x68};
    EXPECT_FALSE(ConvertStartCodesToLengths(three.data() + 1, uint32_t(three.size() - 1), true, converted, length,
                                            reported));
    // A first length past the data.
    const uint8_t bad[] = {0, 0, 0, 9, 0x65};
    units.clear();
    EXPECT_FALSE(WalkLengthPrefixedUnits(bad, sizeof bad, units));
}

TEST(SystemItems, TimeCodesOfPacksAndSchemeElements)
{
    uint8_t pack[512] = {};
    const uint8_t key[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                             0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x01, 0x00};
    std::memcpy(pack, key, 16);
    pack[19] = 0x39;
    pack[60] = 0x81;
    const uint8_t tc[4] = {0x12, 0x34, 0x56, 0x01};
    std::memcpy(pack + 61, tc, 4);
    SystemItemTimecode item = ParseSystemItem(pack, sizeof pack);
    ASSERT_TRUE(item.found);
    EXPECT_TRUE(item.metadataPack);
    EXPECT_EQ(0, std::memcmp(tc, item.timecode, 4));
    pack[60] = 0x80;
    EXPECT_FALSE(ParseSystemItem(pack, sizeof pack).found);

    uint8_t scheme[64] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x14, 0x02, 0x01, 0x00};
    scheme[19] = 0x14;
    const uint8_t head[8] = {0x01, 0x02, 0x00, 0x10, 0x00, 0x00, 0x00, 0x01};
    std::memcpy(scheme + 20, head, 8);
    scheme[31] = 8;
    std::memcpy(scheme + 32, tc, 4);
    item = ParseSystemItem(scheme, sizeof scheme);
    ASSERT_TRUE(item.found);
    EXPECT_FALSE(item.metadataPack);
    EXPECT_EQ(0x01, item.timecode[3]);
}

TEST(SystemItems, ShutterAngleOfThePackageMetadataSet)
{
    std::vector<uint8_t> bytes(512, 0);
    const uint8_t set[15] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x43, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x03};
    const uint8_t camera[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                0x0C, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x00};
    size_t at = 77;
    std::memcpy(&bytes[at], set, 15);
    bytes[at + 16] = 0x83; // the set's four-byte length
    size_t item = at + 20;
    bytes[item] = 0x88;
    bytes[item + 1] = 0;
    bytes[item + 2] = 40;
    std::memcpy(&bytes[item + 3], camera, 16);
    bytes[item + 3 + 16] = 0x81; // its BER length: one byte
    bytes[item + 3 + 17] = 12;
    const uint8_t local[8] = {0x81, 0x08, 0x00, 0x04, 0x00, 0x00, 0x00, 0xB4};
    std::memcpy(&bytes[item + 3 + 18 + 2], local, 8);
    uint32_t angle = 0;
    ASSERT_TRUE(FindShutterAngle(bytes.data(), uint32_t(bytes.size()), uint32_t(at), 484, angle));
    EXPECT_EQ(180u, angle);
    bytes[item + 3 + 18 + 2] = 0x82;
    EXPECT_FALSE(FindShutterAngle(bytes.data(), uint32_t(bytes.size()), uint32_t(at), 484, angle));
    // Lengths that run past the bytes held end the search.
    bytes[item + 2] = 0xFF;
    bytes[item + 1] = 0xFF;
    EXPECT_FALSE(FindShutterAngle(bytes.data(), 100, uint32_t(at), 484, angle));
}

TEST(TimeFormats, FrameRatesToTheirCodes)
{
    const std::pair<double, int32_t> cases[] = {
        {25, 9}, {50, 9}, {12.5, 9}, {24, 10}, {30, 7}, {60, 7}, {75, 17}, {31, 3}, {0, 3},
        {30000.0 / 1001, 6}, {60000.0 / 1001, 6}, {24000.0 / 1001, 18}, {29.971, 6}, {23.5, 1}, {74.9, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, TimeFormatFromFrameRate(c.first, false)) << c.first;
    EXPECT_EQ(8, TimeFormatFromFrameRate(30000.0 / 1001, true));
    EXPECT_EQ(7, TimeFormatFromFrameRate(30, true));
}

TEST(RawResolutions, LadderBySizeAndCodes)
{
    uint32_t w = 0, h = 0;
    RawResolutionToSize(0x9100, w, h);
    EXPECT_EQ(512u, w);
    EXPECT_EQ(270u, h);
    RawResolutionToSize(0x1234, w, h);
    EXPECT_EQ(0u, w);
    EXPECT_EQ((std::vector<uint32_t>{0x5100, 0x7100, 0x8100, 0x9100, 0xA100}), RawResolutionLadder(4096));
    EXPECT_EQ((std::vector<uint32_t>{0x5200, 0x7200}), RawResolutionLadder(3840));
    EXPECT_TRUE(RawResolutionLadder(250).empty());
}

TEST(StreamEntries, RatesWithoutADenominatorAreZero)
{
    EXPECT_EQ(0.0, RateOf(25, 0));
    EXPECT_DOUBLE_EQ(30000.0 / 1001, RateOf(30000, 1001));
    EXPECT_EQ(0, FramesToTime(10, 0.0));
    // One frame at 30000/1001: 333,666 (100-ns units).
    EXPECT_EQ(333666, FramesToTime(1, 30000.0 / 1001));
}

// A provider whose open failed and streams used before they were started
// answer errors and empty values; none reads a missing provider or file.
TEST(WithoutAnOpenFile, ProvidersAndStreamsAnswerErrors)
{
    std::vector<std::unique_ptr<IPEFrameProvider>> providers;
    providers.push_back(std::make_unique<IPEStreamingFrameProvider>(u"/nonexistent.mxf", nullptr, nullptr));
    providers.push_back(std::make_unique<IPENonStreamingFrameProvider>(u"/nonexistent.mxf", nullptr, nullptr));
    for (auto& provider : providers) {
        FrameDecodeParams options;
        FrameProviderSettings settings;
        EXPECT_LT(provider->Initialize(MakeBufferPool(), nullptr, MakeImagePool(), nullptr, &options, &settings, 1), 0);
        EXPECT_EQ(0u, provider->GetFrameCount());
        EXPECT_EQ(0.0, provider->GetFrameRate());
        EXPECT_EQ(0u, provider->GetWidth());
        EXPECT_EQ(0u, provider->GetHeight());
        VideoCodecInfo codec;
        EXPECT_LT(provider->GetCodecData(&codec), 0);
        VideoStreamFormat format;
        EXPECT_LT(provider->GetVideoStreamFormat(&format), 0);
        std::shared_ptr<IImage> image;
        EXPECT_LT(provider->FetchFrame(0, &image), 0);
        EXPECT_FALSE(image);
        std::shared_ptr<IBuffer> data;
        FrameReadInfo info;
        EXPECT_LT(provider->ReadFrameData(0, false, &data, &info), 0);
        EXPECT_LT(provider->GetFrameInfo(0, false, &info), 0);
        EXPECT_EQ(0, provider->Close());
    }

    IPEStreamingReadVideoStream video({}, u"/nonexistent.mxf", MakeBufferPool(), nullptr, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(0, video.GetFrameCount());
    EXPECT_EQ(0, video.GetDuration());
    VideoStreamFormat format;
    EXPECT_EQ(KU_E_UNEXPECTED, video.GetFormat(&format));
    KuCodecData codecData;
    EXPECT_EQ(KU_E_UNEXPECTED, video.GetCodecData(&codecData));
    KuPropertyMap properties;
    EXPECT_EQ(KU_E_UNEXPECTED, video.GetStreamInfo(&properties));
    EXPECT_EQ(KU_E_UNEXPECTED, video.PrefetchFrame(0));
    EXPECT_EQ(KU_E_UNEXPECTED, video.CancelPrefetch(0));
    std::shared_ptr<IImage> image;
    EXPECT_EQ(KU_E_UNEXPECTED, video.GetFrame(0, &image));
    int64_t frame = -1;
    EXPECT_EQ(KU_E_UNEXPECTED, video.GetFrameAtPosition(0, &frame, &image));
    std::shared_ptr<IBuffer> data;
    KuFrameDataInfo info;
    EXPECT_EQ(KU_E_UNEXPECTED, video.ReadFrameData(0, 0, &data, &info));
    EXPECT_EQ(KU_E_UNEXPECTED, video.GetFrameDataInfo(0, 0, &info));
    // Starting it has no file to read either.
    EXPECT_LT(video.Initialize(MakeImagePool(), FrameDecodeParams()), 0);
    EXPECT_EQ(KU_E_UNEXPECTED, video.GetFrame(0, &image));

    IPEStreamingReadAudioStream audio({}, u"/nonexistent.mxf", MakeBufferPool(), nullptr, nullptr, nullptr);
    EXPECT_EQ(0, audio.GetSampleCount());
    EXPECT_EQ(0, audio.GetDuration());
    std::vector<float> samples(64, 7.0f);
    uint64_t delivered = 99;
    EXPECT_LT(audio.ReadSamples(0, samples.data(), 16, &delivered), 0);
    EXPECT_EQ(99u, delivered);
    EXPECT_LT(audio.ReadNativeSamples(0, &data, 16, &delivered), 0);
    // The format of no audio describes no channels.
    KuAudioStreamDesc desc;
    desc.channelCount = 5;
    EXPECT_EQ(0, audio.GetFormat(&desc));
    EXPECT_EQ(0u, desc.channelCount);
    EXPECT_EQ(0.0, desc.sampleRate);
}

// Length-prefixed units become start-code units until a unit runs past the
// frame or has length 0; what follows stays as it was (in place) or is
// left out (into another buffer).
TEST(LengthPrefixes, ConversionStopsAtAUnitPastTheFrameOrOfLengthZero)
{
    const struct {
        const char* name;
        uint32_t field;
        std::vector<uint8_t> frame;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"four-byte prefixes in place", 4, {0, 0, 0, 2, 0x67, 1, 0, 0, 0, 1, 0x65},
         {0, 0, 0, 1, 0x67, 1, 0, 0, 0, 1, 0x65}},
        {"four bytes, second unit past the frame", 4, {0, 0, 0, 1, 0x67, 0, 0, 0, 9, 0x65, 2},
         {0, 0, 0, 1, 0x67, 0, 0, 0, 9, 0x65, 2}},
        {"four bytes, length 0 stops", 4, {0, 0, 0, 0, 0, 0, 0, 1, 0x65}, {0, 0, 0, 0, 0, 0, 0, 1, 0x65}},
        {"two-byte prefixes", 2, {0, 2, 0x67, 1, 0, 1, 0x65}, {0, 0, 0, 1, 0x67, 1, 0, 0, 0, 1, 0x65}},
        {"two bytes, second unit past the frame", 2, {0, 1, 0x67, 0, 7, 0x65}, {0, 0, 0, 1, 0x67}},
        {"one-byte prefixes, length 0 stops", 1, {1, 0x67, 0, 1, 0x65}, {0, 0, 0, 1, 0x67}},
        {"one byte, the first unit past the frame", 1, {5, 0x65, 1}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> frame = c.frame;
        std::vector<uint8_t> out(64, 0xEE);
        const uint32_t written = LengthPrefixesToStartCodes(frame.data(), uint32_t(frame.size()), c.field, out.data(),
                                                            uint32_t(out.size()));
        if (c.field == 4) {
            EXPECT_EQ(frame.size(), written);
            EXPECT_EQ(c.expected, frame);
        } else {
            ASSERT_EQ(c.expected.size(), written);
            EXPECT_EQ(c.expected, std::vector<uint8_t>(out.begin(), out.begin() + written));
            EXPECT_EQ(0xEE, out[written]);
        }
    }
    // Room for less than the next unit ends the conversion as well.
    std::vector<uint8_t> frame = {0, 2, 0x67, 1, 0, 1, 0x65};
    std::vector<uint8_t> small(7, 0xEE);
    EXPECT_EQ(6u, LengthPrefixesToStartCodes(frame.data(), uint32_t(frame.size()), 2, small.data(), 7));
    EXPECT_EQ(0xEE, small[6]);
}
