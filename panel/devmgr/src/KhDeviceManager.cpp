#include "KhDeviceManager.h"

#include "CKhDevMgrCtrl.h"
#include "KhErrLogApi.h"

#include <atomic>
#include <new>

namespace {
CKhDevMgrCtrl* g_devMgr = nullptr;
std::atomic<int> g_refCount{0};
}

namespace {

HRESULT create(IKhDeviceManager** out, bool withFolder, const char* folder, int days)
{
    if (!out) {
        idbg_api("01 ERROR <KHDEVMGR> <KHDEVICEMANAGER_API CreateDevMgr()> Invalid parameter.");
        return KHDEVMGR_E_INVALIDARG;
    }
    if (!g_devMgr)
        g_devMgr = withFolder ? new (std::nothrow) CKhDevMgrCtrl(folder, days)
                              : new (std::nothrow) CKhDevMgrCtrl();
    *out = g_devMgr;
    // A device manager that could not be made is an error the caller sees.
    if (!g_devMgr)
        return KHDEVMGR_E_OUTOFMEMORY;
    g_refCount.fetch_add(1);
    return 0;
}

} // namespace

KHDEVMGR_EXPORT HRESULT CreateDevMgr(IKhDeviceManager** out)
{
    return create(out, false, nullptr, 0);
}

KHDEVMGR_EXPORT HRESULT CreateDevMgr(IKhDeviceManager** out, const char* folder, int days)
{
    return create(out, true, folder, days);
}

KHDEVMGR_EXPORT HRESULT ReleaseDevMgr()
{
    // A release without a device manager must not drive the count below
    // zero, or the next device manager would never be deleted.
    if (!g_devMgr)
        return 0;
    if (g_refCount.fetch_sub(1) == 1) {
        IKhDeviceManager* mgr = g_devMgr;
        g_devMgr = nullptr;
        delete mgr;
    }
    return 0;
}
