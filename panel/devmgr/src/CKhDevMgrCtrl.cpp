#include "CKhDevMgrCtrl.h"

#include "KhErrLogApi.h"
#include "platform/Registry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>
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

HRESULT CKhDevMgrCtrl::AllocInterface(const GUID&, void** out, BYTE)
{
    if (!out) {
        idbg_api("01 ERROR <KHDEVMGR> <CKhDevMgrCtrl::AllocInterface()> Invalid Param.");
        return KHDEVMGR_E_ALLOC_INVALIDARG;
    }
    // The panel interface library is not part of this build yet.
    *out = nullptr;
    const HRESULT hr = KHDEVMGR_E_NOTIMPL;
    idbg_api("01 ERROR <KHDEVMGR> <CKhDevMgrCtrl> ::CreateIKhRediViroruz() hr=[0x%08X]", unsigned(hr));
    return hr;
}

HRESULT CKhDevMgrCtrl::ReleaseInterface(const GUID& iid)
{
    if (iid == IID_IKhRediViroruz)
        return ReleaseKhRediViroruzIF();
    return 0;
}

HRESULT CKhDevMgrCtrl::ReleaseKhRediViroruzIF()
{
    using ReleaseFn = HRESULT (*)();
    void* fn = m_panelModule ? ::dlsym(m_panelModule, "ReleaseIKhRediViroruz") : nullptr;
    if (!fn) {
        idbg_api("01 ERROR <KHDEVMGR> <CKhDevMgrCtrl::ReleaseKhRediViroruzIF()> "
                 "::GetProcAddress(ReleaseIKhRediViroruz) ErrCode=[0x%08d]",
                 0x7F);
        return KHDEVMGR_E_NO_RELEASE_FUNCTION;
    }
    const HRESULT remaining = reinterpret_cast<ReleaseFn>(fn)();
    if (remaining == 0) {
        ::dlclose(m_panelModule);
        m_panelModule = nullptr;
    }
    return remaining;
}
