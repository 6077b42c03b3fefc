#include "PanelFixture.h"

#include "CTpxRediViroruzDownload.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

const std::string kPath = "\\\\?\\usb#vid_054e&pid_0231#download-panel";

std::u16string u16(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// An S-record file made by objcopy from random bytes, and the bytes.
struct SRecordFile
{
    std::string path;
    std::vector<BYTE> bytes;
};

SRecordFile makeSRecords(size_t size, const std::string& name, const std::string& extra = "")
{
    SRecordFile f;
    f.path = (std::filesystem::current_path() / name).string();
    std::mt19937 random(uint32_t(size * 7919 + name.size()));
    f.bytes.resize(size);
    for (auto& b : f.bytes)
        b = BYTE(random());
    const std::string bin = f.path + ".bin";
    std::ofstream(bin, std::ios::binary).write(reinterpret_cast<const char*>(f.bytes.data()), std::streamsize(size));
    const std::string cmd = "objcopy -I binary -O srec " + extra + " '" + bin + "' '" + f.path + "'";
    EXPECT_EQ(0, std::system(cmd.c_str())) << cmd;
    return f;
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeAll(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

class PanelDownload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::SetWaitScale(0.01);   // the 3 s flash pause and the reply waits
        ASSERT_EQ(0u, sim.plug());
        PanelDeviceInfo info = panelRecord(kPath);
        ASSERT_EQ(0, CreateTpxRediViroruzDownloadMgrForAddPanel(&mgr, &info));
        ASSERT_EQ(0, mgr->DownloadInitialize());
    }
    void TearDown() override
    {
        if (mgr) {
            mgr->Release();
            delete mgr;
        }
    }
    HRESULT download(const std::string& path, uint32_t kind = 0, uint32_t block = 0)
    {
        const std::u16string p = u16(path);
        return mgr->ExecuteDownload(kind, p.c_str(), block);
    }
    std::vector<BYTE> flashFrom(uint32_t base, size_t n)
    {
        const auto flash = sim.flash();
        std::vector<BYTE> out;
        for (size_t i = 0; i < n; ++i) {
            const auto it = flash.find(base + uint32_t(i));
            out.push_back(it == flash.end() ? BYTE(0xEE) : it->second);
        }
        return out;
    }

    simpanel::SimPanel sim{kPath, 0};
    CTpxRediViroruzDownloadMgr* mgr = nullptr;
};

} // namespace

TEST(PanelDownloadOffsets, KindAndBlock)
{
    const struct { uint32_t kind, block, offset; bool ok; } cases[] = {
        {0, 8, 0, true}, {1, 0, 0x800000, true}, {1, 3, 0x830000, true}, {1, 8, 0x878000, true},
        {1, 9, 0x87A000, true}, {1, 10, 0x87C000, true}, {1, 11, 0x800000, true}, {2, 1, 0, false},
    };
    for (const auto& c : cases) {
        uint32_t offset = 0xDEAD;
        EXPECT_EQ(c.ok, CTpxRediViroruzDownload::addressOffset(c.kind, c.block, offset)) << c.kind << "/" << c.block;
        if (c.ok) {
            EXPECT_EQ(c.offset, offset) << c.kind << "/" << c.block;
        }
    }
}

TEST_F(PanelDownload, FlashHoldsTheFileAndProgressEqualsItsSize)
{
    // 24-bit addresses (S2 records) under kind 1, block 8.
    const SRecordFile f = makeSRecords(1000, "fw.srec", "--srec-forceS3");
    ASSERT_EQ(0, download(f.path, 1, 8));
    EXPECT_EQ(f.bytes, flashFrom(0x878000, f.bytes.size()));
    uint32_t transferred = 0;
    EXPECT_EQ(0, mgr->GetDownloadTransDataSize(&transferred));
    EXPECT_EQ(uint32_t(std::filesystem::file_size(f.path)), transferred);
    const auto st = sim.state();
    EXPECT_EQ(8, st.downloadBlock);
    EXPECT_EQ(1, st.downloadStops);
    EXPECT_EQ(0, st.downloadCancels);
}

TEST_F(PanelDownload, LongRecordsAreSentInParts)
{
    // Records of 128 data bytes do not fit one command of 118.
    const SRecordFile f = makeSRecords(512, "long.srec", "--srec-len=128");
    ASSERT_NE(std::string::npos, readAll(f.path).find("S18300")) << "objcopy wrote no 128-byte record";
    ASSERT_EQ(0, download(f.path));
    EXPECT_EQ(f.bytes, flashFrom(0, f.bytes.size()));
    for (const auto& r : sim.bulkLog())
        if (r.bytes.size() > 4 && r.bytes[4] == 0x23) {
            EXPECT_LE(r.bytes[5], 4 + 118);
        }
}

TEST_F(PanelDownload, BadFilesStopTheDownloadAndCancelItOnThePanel)
{
    const SRecordFile good = makeSRecords(200, "base.srec");
    std::string text = readAll(good.path);

    std::string lfOnly;
    for (char c : text)
        if (c != '\r')
            lfOnly += c;
    std::string badChecksum = text;
    const size_t firstData = badChecksum.find("\r\nS1") + 2;
    const size_t end = badChecksum.find("\r\n", firstData);
    badChecksum[end - 1] = badChecksum[end - 1] == '0' ? '1' : '0';
    std::string s5 = text;
    s5.insert(firstData, "S5030001FB\r\n");
    std::string noLastEnd = text.substr(0, text.size() - 2);
    std::string shortCount = text;
    shortCount.insert(firstData, "S1020000FD\r\n");

    const struct { const char* name; std::string content; HRESULT expected; } cases[] = {
        {"lf-only", lfOnly, TPX_E_FILE_FORMAT},
        {"checksum", badChecksum, TPX_E_FILE_CHECKSUM},
        {"s5", s5, TPX_E_FILE_FORMAT},
        {"no-last-line-end", noLastEnd, TPX_E_FILE_LENGTH},
        {"count-too-small", shortCount, TPX_E_FILE_FORMAT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string(c.name) + ".srec";
        writeAll(path, c.content);
        const int cancelsBefore = sim.state().downloadCancels;
        EXPECT_EQ(c.expected, download(path));
        EXPECT_EQ(cancelsBefore + 1, sim.state().downloadCancels);
    }
    // Before the start: no file, a null path, an unknown kind.
    EXPECT_EQ(TPX_E_FILE_OPEN, download("missing.srec"));
    EXPECT_EQ(TPX_E_POINTER, mgr->ExecuteDownload(0, nullptr, 0));
    EXPECT_EQ(TPX_E_FILE_FORMAT, download(good.path, 2));
}

TEST_F(PanelDownload, DataCommandsRefuseMoreThanTheExchangeHolds)
{
    std::vector<BYTE> data(200, 0x5A);
    sim.clearLogs();
    auto& ctrl = CTpxRediViroruzDownloadCtrl::instance();
    EXPECT_EQ(TPX_E_FILE_LENGTH, ctrl.PutDownloadData(119, 0, data.data()));
    EXPECT_EQ(TPX_E_FILE_LENGTH, ctrl.PutDownloadData(200, 0, data.data()));
    EXPECT_EQ(TPX_E_POINTER, ctrl.PutDownloadData(4, 0, nullptr));
    EXPECT_TRUE(sim.bulkLog().empty()) << "nothing reaches the panel";
    ASSERT_EQ(0, ctrl.PutDownloadStart());
    EXPECT_EQ(0, ctrl.PutDownloadData(118, 0x10, data.data()));
    EXPECT_EQ(std::vector<BYTE>(118, 0x5A), flashFrom(0x10, 118));
}

TEST_F(PanelDownload, BusyRepliesAreWaitedOut)
{
    const SRecordFile f = makeSRecords(64, "busy.srec");
    sim.setBusy(2);   // the start command and the first completion check
    sim.clearLogs();
    ASSERT_EQ(0, download(f.path));
    const auto log = sim.bulkLog();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(0x21, log[0].bytes[4]);
    EXPECT_EQ(0x03, log[1].bytes[4]);
    EXPECT_EQ(0x03, log[2].bytes[4]);
    EXPECT_EQ(0x22, log[3].bytes[4]);
    EXPECT_EQ(f.bytes, flashFrom(0, f.bytes.size()));

    // A panel that stays busy through every check has failed.
    sim.setBusy(1000);
    EXPECT_EQ(TPX_E_BUSY_TIMEOUT, download(f.path));
    sim.setBusy(0);
}

TEST_F(PanelDownload, CancelFromAnotherThreadEndsTheDownload)
{
    const SRecordFile f = makeSRecords(20000, "cancel.srec");
    // The cancel comes from another thread while the tenth data command is on
    // its way, however fast the panel answers.
    std::mutex m;
    std::condition_variable cv;
    int dataCommands = 0;
    bool cancelled = false;
    sim.setRequestHook([&](BYTE code) {
        if (code != 0x23)
            return;
        std::unique_lock<std::mutex> g(m);
        if (++dataCommands == 10) {
            cv.notify_all();
            cv.wait_for(g, std::chrono::seconds(5), [&] { return cancelled; });
        }
    });
    std::thread canceller([&] {
        std::unique_lock<std::mutex> g(m);
        cv.wait_for(g, std::chrono::seconds(5), [&] { return dataCommands >= 10; });
        mgr->CancelDownload();
        cancelled = true;
        cv.notify_all();
    });
    EXPECT_EQ(TPX_S_DOWNLOAD_CANCELLED, download(f.path));
    canceller.join();
    sim.setRequestHook(nullptr);
    uint32_t n = 0;
    ASSERT_EQ(0, mgr->GetDownloadTransDataSize(&n));
    EXPECT_GT(n, 0u);
    EXPECT_LT(n, f.bytes.size());
    EXPECT_EQ(1, sim.state().downloadCancels);
    EXPECT_EQ(0, sim.state().downloadStops);
}

TEST(PanelDownloadInitial, RefusedInitialRepliesFail)
{
    platform::SetWaitScale(0.01);
    simpanel::SimPanel sim(kPath, 0);
    ASSERT_EQ(0u, sim.plug());
    sim.setInitialJunk(257);
    PanelDeviceInfo info = panelRecord(kPath);
    CTpxRediViroruzDownloadMgr* mgr = reinterpret_cast<CTpxRediViroruzDownloadMgr*>(1);
    EXPECT_EQ(TPX_E_INITIAL_REPLY, CreateTpxRediViroruzDownloadMgrForAddPanel(&mgr, &info));
    EXPECT_EQ(nullptr, mgr);
}
