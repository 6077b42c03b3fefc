#include "CKhDevMgrCtrl.h"

#include "KhErrLogApi.h"
#include "KhRediViroruz.h"
#include "platform/Registry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

constexpr size_t kMaxFolder = 256;

std::string currentDirectory()
{
    char buf[4096];
    if (::getcwd(buf, sizeof buf))
        return buf;
    return ".";
}

} // namespace

CKhDevMgrCtrl::CKhDevMgrCtrl(const char* folder, int days)
{
    if (g_pKhErrLogApi)
        return;  // an existing log object stays in use
    std::string root;
    if (folder && std::strlen(folder) < kMaxFolder)
        root = folder;
    else
        root = currentDirectory();
    createLog(root, days);
}

CKhDevMgrCtrl::CKhDevMgrCtrl()
{
    if (g_pKhErrLogApi)
        return;
    std::string root = currentDirectory();
    platform::RegistryKey key;
    std::string value;
    if (key.open(platform::RegistryRoot::LocalMachine, "SOFTWARE\\Kuvo\\TrelixHardware\\DataErrLog") &&
        key.queryString("LogDir", value)) {
        if (value.size() > kMaxFolder)
            value.resize(kMaxFolder);
        // The value is only tested for the marker, never used as a folder.
        if (value.find("TrelixUnitAPI") != std::string::npos) {
            if (const char* env = std::getenv("TrelixUnitAPI"); env && *env)
                root = std::string(env) + "/Bin/";
        }
    }
    createLog(root, 0);
}

void CKhDevMgrCtrl::createLog(const std::string& folder, int days)
{
    m_logFolder = folder;
    g_pKhErrLogApi = new CKhErrLogApi(folder.c_str(), "HwErrLog", days);
}

CKhDevMgrCtrl::~CKhDevMgrCtrl()
{
    // The log object goes with the device manager; later lines are dropped.
    if (g_pKhErrLogApi) {
        CKhErrLogApi* log = g_pKhErrLogApi;
        g_pKhErrLogApi = nullptr;
        delete log;
    }
}

HRESULT CKhDevMgrCtrl::AllocInterface(const GUID&, void** out, BYTE flag)
{
    if (!out) {
        idbg_api("01 ERROR <KHDEVMGR> <CKhDevMgrCtrl::AllocInterface()> Invalid Param.");
        return KHDEVMGR_E_ALLOC_INVALIDARG;
    }
    // Every id yields the panel interface, from the library linked in.
    IKhRediViroruz* panel = nullptr;
    const HRESULT hr = CreateIKhRediViroruz(&panel, flag);
    *out = panel;
    if (hr < 0) {
        idbg_api("01 ERROR <KHDEVMGR> <CKhDevMgrCtrl> ::CreateIKhRediViroruz() hr=[0x%08X]", unsigned(hr));
        return hr;
    }
    return 0;
}

HRESULT CKhDevMgrCtrl::ReleaseInterface(const GUID& iid)
{
    if (iid == IID_IKhRediViroruz)
        return ReleaseKhRediViroruzIF();
    return 0;
}

HRESULT CKhDevMgrCtrl::ReleaseKhRediViroruzIF()
{
    // The panel interface library is linked, not loaded: its release function
    // is called directly and the library stays for the life of the process.
    return ReleaseIKhRediViroruz();
}
