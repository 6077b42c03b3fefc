// KhDeviceManager: reference counting of the process-wide device manager and
// the lifetime and folder of the log object it owns.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "KhDeviceManager.h"
#include "KhErrLogApi.h"
#include "platform/Registry.h"

namespace fs = std::filesystem;

namespace {

std::string testDir() { return std::getenv("KUVO_TEST_DIR"); }

bool hasLogFolder(const std::string& root) { return fs::is_directory(fs::path(root) / "HWERRLOG"); }

// True when some log file below root holds text.
bool logContains(const std::string& root, const std::string& text)
{
    std::error_code ec;
    if (!fs::exists(root, ec))
        return false;
    for (const auto& e : fs::recursive_directory_iterator(root, ec)) {
        if (!e.is_regular_file())
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        if (ss.str().find(text) != std::string::npos)
            return true;
    }
    return false;
}

void releaseAll()
{
    for (int i = 0; i < 16 && g_pKhErrLogApi; ++i)
        ReleaseDevMgr();
}

} // namespace

TEST(KhDeviceManager, NullOutIsRefused)
{
    EXPECT_EQ(CreateDevMgr(nullptr, "x", 30), KHDEVMGR_E_INVALIDARG);
    EXPECT_EQ(CreateDevMgr(nullptr), KHDEVMGR_E_INVALIDARG);
    EXPECT_EQ(g_pKhErrLogApi, nullptr);
}

TEST(KhDeviceManager, ReferenceCountAndLogLifetime)
{
    const std::string a = testDir() + "/a";
    const std::string b = testDir() + "/b";
    IKhDeviceManager* first = nullptr;
    IKhDeviceManager* second = nullptr;
    ASSERT_EQ(CreateDevMgr(&first, a.c_str(), 30), 0);
    ASSERT_NE(first, nullptr);
    CKhErrLogApi* log = g_pKhErrLogApi;
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(hasLogFolder(a));

    ASSERT_EQ(CreateDevMgr(&second, b.c_str(), 5), 0);
    EXPECT_EQ(second, first);
    EXPECT_EQ(g_pKhErrLogApi, log) << "the first folder's log stays in use";
    EXPECT_FALSE(hasLogFolder(b));

    idbg_api("[%04x] INFO <Test> marker while alive", 0x1234);
    EXPECT_EQ(ReleaseDevMgr(), 0);
    EXPECT_EQ(g_pKhErrLogApi, log) << "one reference is left";
    EXPECT_EQ(ReleaseDevMgr(), 0);
    EXPECT_EQ(g_pKhErrLogApi, nullptr);
    idbg_api("marker after the end");  // dropped, harmless

    EXPECT_TRUE(logContains(a, "marker while alive"));
    EXPECT_FALSE(logContains(a, "marker after the end"));
}

TEST(KhDeviceManager, ExtraReleaseDoesNotUnbalanceTheCount)
{
    EXPECT_EQ(ReleaseDevMgr(), 0);
    EXPECT_EQ(ReleaseDevMgr(), 0);
    IKhDeviceManager* mgr = nullptr;
    ASSERT_EQ(CreateDevMgr(&mgr, testDir().c_str(), 1), 0);
    ASSERT_NE(g_pKhErrLogApi, nullptr);
    EXPECT_EQ(ReleaseDevMgr(), 0);
    EXPECT_EQ(g_pKhErrLogApi, nullptr) << "one create, one release";
}

TEST(KhDeviceManager, LongOrNullFolderMeansCurrentDirectory)
{
    const std::string cwd = fs::current_path().string();
    for (bool useNull : {true, false}) {
        SCOPED_TRACE(useNull ? "null" : "256 characters");
        fs::remove_all(fs::path(cwd) / "HWERRLOG");
        const std::string longFolder = testDir() + "/" + std::string(256, 'l');
        IKhDeviceManager* mgr = nullptr;
        ASSERT_EQ(CreateDevMgr(&mgr, useNull ? nullptr : longFolder.c_str(), 30), 0);
        EXPECT_TRUE(hasLogFolder(cwd));
        ReleaseDevMgr();
        EXPECT_EQ(g_pKhErrLogApi, nullptr);
    }
}

TEST(KhDeviceManager, DefaultFormReadsLogDirMarker)
{
    const std::string cwd = fs::current_path().string();
    const std::string unit = testDir() + "/unit";
    platform::RegistryKey key;
    ASSERT_TRUE(key.create(platform::RegistryRoot::LocalMachine, "SOFTWARE\\Kuvo\\TrelixHardware\\DataErrLog"));

    struct Case {
        const char* what;
        const char* logDir;
        bool env;
        std::string expectedRoot;
    };
    const Case cases[] = {
        {"marker and variable", "C:\\TrelixUnitAPI\\Log", true, unit + "/Bin"},
        {"marker, no variable", "C:\\TrelixUnitAPI\\Log", false, cwd},
        {"no marker", "/some/where", true, cwd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(fs::path(cwd) / "HWERRLOG");
        fs::remove_all(unit);
        ASSERT_TRUE(key.setString("LogDir", c.logDir));
        if (c.env)
            setenv("TrelixUnitAPI", unit.c_str(), 1);
        else
            unsetenv("TrelixUnitAPI");
        IKhDeviceManager* mgr = nullptr;
        ASSERT_EQ(CreateDevMgr(&mgr), 0);
        EXPECT_TRUE(hasLogFolder(c.expectedRoot));
        EXPECT_FALSE(hasLogFolder("/some/where"));
        ReleaseDevMgr();
    }
}

TEST(KhDeviceManager, AdoptsAnExistingLogObjectAndDeletesIt)
{
    g_pKhErrLogApi = new CKhErrLogApi(testDir().c_str(), "Own", 30);
    CKhErrLogApi* own = g_pKhErrLogApi;
    IKhDeviceManager* mgr = nullptr;
    ASSERT_EQ(CreateDevMgr(&mgr, (testDir() + "/other").c_str(), 30), 0);
    EXPECT_EQ(g_pKhErrLogApi, own);
    EXPECT_FALSE(hasLogFolder(testDir() + "/other"));
    ReleaseDevMgr();
    EXPECT_EQ(g_pKhErrLogApi, nullptr);
}

TEST(KhDeviceManager, InterfaceOperations)
{
    IKhDeviceManager* mgr = nullptr;
    ASSERT_EQ(CreateDevMgr(&mgr, testDir().c_str(), 30), 0);
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(mgr->AllocInterface(IID_IKhRediViroruz, nullptr, 0), KHDEVMGR_E_ALLOC_INVALIDARG);
    // Any id yields the one panel interface; a second while it lives fails.
    const GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    void* panel = nullptr;
    ASSERT_EQ(mgr->AllocInterface(other, &panel, 0), 0);
    ASSERT_NE(panel, nullptr);
    void* second = reinterpret_cast<void*>(1);
    EXPECT_EQ(mgr->AllocInterface(IID_IKhRediViroruz, &second, 0), static_cast<HRESULT>(0x8000D643u));
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(mgr->ReleaseInterface(other), 0);
    // The linked release: no reference left, so a new interface can be had.
    EXPECT_EQ(mgr->ReleaseInterface(IID_IKhRediViroruz), 0);
    EXPECT_EQ(mgr->ReleaseInterface(IID_IKhRediViroruz), static_cast<HRESULT>(0x8000D643u));
    ASSERT_EQ(mgr->AllocInterface(IID_IKhRediViroruz, &panel, 0), 0);
    EXPECT_EQ(mgr->ReleaseInterface(IID_IKhRediViroruz), 0);
    ReleaseDevMgr();
    releaseAll();
    EXPECT_TRUE(logContains(testDir(), "<CKhDevMgrCtrl::AllocInterface()> Invalid Param."));
}
