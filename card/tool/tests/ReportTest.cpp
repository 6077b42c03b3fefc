// Card reports and the status observer, on a library stand-in that the test
// feeds; the PCI configuration decoder and the hex dump.
#include "engines/CReport.h"
#include "shell/HexDump.h"
#include "shell/PciConfig.h"

#include "ToolTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>

using namespace KvbIf;

namespace {

std::vector<uint8_t> Report(const char* tag, uint8_t id, uint32_t code, uint32_t sub)
{
    std::vector<uint8_t> r(256, 0);
    r[0] = id;
    std::memcpy(&r[4], tag, 4);
    for (int i = 0; i < 4; ++i) {
        r[16 + i] = static_cast<uint8_t>(code >> (24 - 8 * i));
        r[20 + i] = static_cast<uint8_t>(sub >> (24 - 8 * i));
    }
    return r;
}

std::string Format(const std::vector<uint8_t>& r, int level)
{
    char line[256];
    FormatReport(r.data(), 0, level, line, sizeof line);
    return line;
}

// The library as the report thread uses it: a ring it writes records into.
class RingLib final : public IQtx60Lib
{
public:
    uint32_t Initialise(int, ResourceRecord*, int*) override { return 0; }
    uint32_t GetSystem(boost::shared_ptr<IQtx60System>&, const ResourceRecord*) override { return 0; }
    uint32_t GetRscCodec(boost::shared_ptr<IQtx60RscCodec>&, const ResourceRecord*) override { return 0; }
    uint32_t GetRscSdi(boost::shared_ptr<IQtx60RscSdi>&, const ResourceRecord*) override { return 0; }
    uint32_t GetRscData(boost::shared_ptr<IQtx60RscData>&, const ResourceRecord*) override { return 0; }
    uint32_t GetRscRs422(boost::shared_ptr<IQtx60RscRs422>&, const ResourceRecord*) override { return 0; }
    uint32_t ResetBoard(int) override { return 0; }
    uint32_t ConfigSystemFormat(int, int) override { return 0; }
    uint32_t Nop(int, int, int) override { return 0; }
    uint32_t SetLogHandler(LogHandler, void*, int, int) override { return 0; }
    uint32_t SetResultRing(qtx60::UtilRingCallback cb, uint32_t context, void* buffer, uint32_t size) override
    {
        std::lock_guard<std::mutex> g(lock);
        callback = cb;
        value = context;
        ring = static_cast<uint8_t*>(buffer);
        slots = size / 256;
        return 0;
    }
    uint32_t GetResultRingIndex(uint32_t* index) override
    {
        std::lock_guard<std::mutex> g(lock);
        *index = written;
        return 0;
    }
    // Writes records as the library does and calls back once at the end.
    void Put(const std::vector<std::vector<uint8_t>>& records)
    {
        std::lock_guard<std::mutex> g(lock);
        for (const auto& r : records)
            std::memcpy(ring + 256 * (written++ % slots), r.data(), 256);
        callback(value);
    }
    bool Registered()
    {
        std::lock_guard<std::mutex> g(lock);
        return callback != nullptr;
    }
    std::mutex lock;
    qtx60::UtilRingCallback callback = nullptr;
    uint32_t value = 0;
    uint8_t* ring = nullptr;
    uint32_t slots = 0, written = 0;
};

} // namespace

TEST(CardToolReports, LinesByLevel)
{
    const auto erro = Report("ERRO", 0x20, 0x81000003, 0x12), warn = Report("WARN", 0x21, 0x1234, 5),
               rslt = Report("RSLT", 0x22, 0x3000001, 0x20001), other = Report("XXXX", 1, 2, 3);
    EXPECT_EQ(Format(erro, 0), "<<< Error  [0] {20} code=81000003 sub=00000012 >>>\n");
    EXPECT_EQ(Format(warn, 1), "");
    EXPECT_EQ(Format(warn, 3), "<<< Warning [0] {21} code=00001234 sub=00000005 >>>\n");
    EXPECT_EQ(Format(rslt, 3), "");
    EXPECT_EQ(Format(rslt, 4), "<<<Result [0] {22} code=03000001 sub=00020001>>>\n");
    EXPECT_EQ(Format(other, 9), "");

    // Port 0, kind 3, lock condition 0x82, detected format 1 (flag 0),
    // configured format 0x22 with the whole-rate flag.
    EXPECT_EQ(Format(Report("WARN", 0, 0x44000001, 0x0C8201A2), 2),
              "<<< Warning [0] IX0 DetSdi=0|LockCnd=82|DetFmt=    Unknown(01)|SdiFmt=1080_60p_DL(a2) >>>\n");
    EXPECT_EQ(Format(Report("WARN", 0, 0x44000001, 0x14820282), 2),
              "<<< Warning [0] RX1 DetSdi=0|LockCnd=82|DetFmt=   1080_59i(02)|SdiFmt=   1080_60i(82) >>>\n");
    EXPECT_EQ(Format(Report("WARN", 0, 0x44000001, 0x00C10182), 2),
              "<<< Warning [0] SYS RefCnd=3|LockSrc=     REF(01)|01|RefFmt=   1080_60i(82) >>>\n");
    EXPECT_EQ(Format(Report("WARN", 0, 0x44000001, 0x28420083), 2),
              "<<< Warning [0] TX2 RefCnd=1|LockSrc=INTERNAL(02)|00|SdiFmt=   1080_50i(83) >>>\n");
}

TEST(CardToolReports, FormatAndLockNames)
{
    EXPECT_STREQ(VideoFormatName(12, 1), "Unknown");
    EXPECT_STREQ(VideoFormatName(12, 0), "720_29p");
    EXPECT_STREQ(VideoFormatName(2, 2), "Unknown");
    EXPECT_STREQ(VideoFormatName(250, 0), "NoDetect");
    EXPECT_STREQ(VideoFormatName(16, 0), "NTSC");
    EXPECT_STREQ(VideoFormatName(108, 0), "4K_23p");
    EXPECT_STREQ(VideoFormatName(99, 1), "Unknown");
    EXPECT_STREQ(LockSourceName(3), "CONNECT");
    EXPECT_STREQ(LockSourceName(4), "Unknown");
}

TEST(CardToolReports, RingIndexWrapsAtSixteen)
{
    auto lib = boost::shared_ptr<RingLib>(new RingLib);
    tooltest::StdoutCapture capture;
    {
        CReport report(lib, 3, 4);
        ASSERT_EQ(report.Start(1), 0);
        ASSERT_TRUE(tooltest::Eventually([&] { return lib->Registered(); }));
        std::vector<std::vector<uint8_t>> records;
        for (int i = 0; i < 20; ++i)
            records.push_back(Report("ERRO", static_cast<uint8_t>(i), static_cast<uint32_t>(i), 0));
        lib->Put(records);
        // The captured output is the file behind descriptor 1.
        ASSERT_TRUE(tooltest::Eventually(
            [&] { return tooltest::CountOf(tooltest::ReadFileText("/proc/self/fd/1"), "\n") >= 20; }));
    }
    EXPECT_FALSE(lib->Registered()) << "the ring is taken back when the thread ends";
    const std::string text = capture.text();
    // Read counter 0, write index 20: slots 0-15, then 0-3 again (which
    // now hold records 16-19).
    std::string expected;
    for (int i = 0; i < 20; ++i) {
        const int slot = i % 16, record = slot < 4 ? slot + 16 : slot;
        char line[96];
        std::snprintf(line, sizeof line, "<<< Error  [3] {%02x} code=%08x sub=00000000 >>>\n", record, record);
        expected += line;
    }
    EXPECT_EQ(text, expected);
}

namespace {

// A system resource whose status records the test writes.
class StatusSystem final : public IQtx60System
{
public:
    uint32_t GetVersionInfo(VersionRecord*) override { return 0; }
    uint32_t GetResourceInfo(ResourceRecord*) override { return 0; }
    uint32_t FlashRead(void*, uint32_t, int32_t, int32_t) override { return 0; }
    uint32_t FlashUpdate(const void*, uint32_t, int32_t, uint32_t) override { return 0; }
    uint32_t ReadCommandData(void*, uint32_t, uint32_t, uint32_t) override { return 0; }
    uint32_t SendCommandData(const void*, uint32_t, uint32_t, uint32_t) override { return 0; }
    uint32_t SetSystemValue(uint32_t, uint32_t) override { return 0; }
    uint32_t ConfigReferenceFormat(int, int, int) override { return 0; }
    uint32_t SetTimecode(const cmn::timecode&) override { return 0; }
    uint32_t GetTimecode(cmn::timecode*) override { return 0; }
    uint32_t GetFrameInfo(void* record) override
    {
        std::lock_guard<std::mutex> g(lock);
        std::memcpy(record, status, 256);
        reads.fetch_add(1);
        return 1;
    }
    uint32_t SetFsync(qtx60::UtilFrameCallback cb, void* context, uint32_t flag) override
    {
        std::lock_guard<std::mutex> g(lock);
        callback = flag ? cb : nullptr;
        this->context = flag ? context : nullptr;
        return 0;
    }
    qtx60::IVmx214Util* GetUtil() override { return nullptr; }
    // One frame: the record, then the frame-sync callback.
    void Frame(uint32_t sequence, int port, uint8_t sdi, uint8_t v1, uint8_t chip, uint8_t temperature)
    {
        qtx60::UtilFrameCallback cb;
        void* ctx;
        {
            std::lock_guard<std::mutex> g(lock);
            std::memcpy(status + 4, &sequence, 4);
            status[124 + 16 * port] = sdi;
            status[124 + 16 * port + 5] = v1;
            status[124 + 16 * port + 1] = chip;
            status[108] = temperature;
            status[109] = 45;
            status[110] = 61;
            cb = callback;
            ctx = context;
            frames.fetch_add(1);
        }
        if (cb)
            cb(ctx);
    }
    std::mutex lock;
    uint8_t status[256] = {};
    qtx60::UtilFrameCallback callback = nullptr;
    void* context = nullptr;
    std::atomic<int> frames{0};
    std::atomic<int> reads{0};
};

} // namespace

TEST(CardToolReports, ObserverPrintsChangesOnly)
{
    auto system = boost::shared_ptr<StatusSystem>(new StatusSystem);
    tooltest::StdoutCapture capture;
    {
        CObserve observe(system, 0, 4);
        ASSERT_EQ(observe.StartMain(1), 0);
        ASSERT_TRUE(tooltest::Eventually([&] {
            std::lock_guard<std::mutex> g(system->lock);
            return system->callback != nullptr;
        }));
        const struct { uint32_t seq; int port; uint8_t sdi, v1, chip, temp; } frames[] = {
            {1, 0, 1, 2, 0, 0}, {2, 0, 1, 2, 0, 0}, {3, 0, 1, 3, 2, 0}, {4, 1, 0, 9, 2, 0}, {5, 1, 0, 9, 2, 4},
        };
        int n = 0;
        for (const auto& f : frames) {
            system->Frame(f.seq, f.port, f.sdi, f.v1, f.chip, f.temp);
            // Each frame read before the next one is written.
            ++n;
            ASSERT_TRUE(tooltest::Eventually([&] { return system->reads.load() >= n; }));
        }
    }
    EXPECT_EQ(system->callback, nullptr) << "unhooked when the thread ends";
    EXPECT_EQ(capture.text(),
              "SDI [0]      1 0/00/00/00 -> 1/02/00/00\n"
              "SDI [0]      3 1/02/00/00 -> 1/03/00/00\n"
              "CHIP[0]      3 0/--/00/-- -> 2/--/00/--\n"
              "CHIP[1]      4 0/--/00/-- -> 2/--/00/--\n"
              "Temperature STATE=04 FPGA=45 CPU=61\n");
}

TEST(CardToolPciConfig, HeaderAndCapabilityChains)
{
    auto decode = [](const std::vector<uint8_t>& image) {
        char* text = nullptr;
        size_t size = 0;
        FILE* f = open_memstream(&text, &size);
        DecodePciConfig(image.data(), f);
        std::fclose(f);
        std::string out(text, size);
        std::free(text);
        return out;
    };
    std::vector<uint8_t> image(256, 0);
    image[0] = 0x3C;
    image[1] = 0x1D;
    image[0x0B] = 4;
    std::string out = decode(image);
    EXPECT_NE(out.find("VendorID                         : (00h) = 1d3c\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("I/O space"), std::string::npos) << "a command word of 0 has no bit lines";
    EXPECT_EQ(out.find("Memory space indicator"), std::string::npos) << "no decoding of a zero BAR";
    EXPECT_NE(out.find("                                           <Multimedia device>\n"), std::string::npos);
    EXPECT_NE(out.find("<Video device>"), std::string::npos);
    EXPECT_NE(out.find("----- none PCI capability data -----"), std::string::npos);

    image[0x34] = 0x20;
    EXPECT_NE(decode(image).find("----- Can't look at PCI capability date -----"), std::string::npos);

    // PM at 0x40 -> vendor-specific (ID 9) at 0x50: the walk ends there.
    image[0x34] = 0x40;
    image[0x40] = 1;
    image[0x41] = 0x50;
    image[0x50] = 9;
    image[0x04] = 0x06;
    image[0x10] = 0x0C;
    out = decode(image);
    EXPECT_NE(out.find("----- PCI Power Management Capability Structure (End) -----"), std::string::npos);
    EXPECT_NE(out.find("----- Don't look at PCI capability date -----"), std::string::npos);
    EXPECT_NE(out.find("      memory space                      = 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("      Prefetchable                      = 01\n"), std::string::npos);
    EXPECT_NE(out.find("<Locate anywhere in 64-bit access space>"), std::string::npos);

    // A chain that points back into itself stops after a bounded walk.
    image[0x41] = 0x40;
    out = decode(image);
    EXPECT_EQ(tooltest::CountOf(out, "PCI Power Management Capability Structure -----"), 48);
    EXPECT_NE(out.find("----- Can't look at PCI capability date -----"), std::string::npos);
    // A structure past the image's end is not read.
    image[0x34] = 0xF0;
    image[0xF0] = 0x10;
    out = decode(image);
    EXPECT_EQ(out.find("PCI Express Capability Structure"), std::string::npos);
}

TEST(CardToolPciConfig, HexDumpLines)
{
    uint8_t bytes[20];
    for (int i = 0; i < 20; ++i)
        bytes[i] = static_cast<uint8_t>(0x3E + i);
    char* text = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    HexDump(0x100, 20, bytes, f);
    std::fclose(f);
    const std::string out(text, size);
    std::free(text);
    EXPECT_EQ(out,
              "00000100: 3e3f4041 42434445 46474849 4a4b4c4d  >?@ABCDEFGHIJKLM\n"
              "00000110: 4e4f5051                             NOPQ            \n");
}
