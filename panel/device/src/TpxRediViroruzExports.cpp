// The factory and remove functions of the panel device library.
#include "CTpxRediViroruzDownload.h"
#include "CTpxRediViroruzManagers.h"
#include "CTpxRediViroruzSystem.h"
#include "KhErrLogApi.h"

#include <new>

namespace {

// Runs the initialisation; on failure the manager is released, deleted and
// the out pointer cleared.
template <typename Concrete, typename Interface, typename Init>
HRESULT create(Interface** out, Concrete* made, Init init)
{
    if (!out)
        return TPX_E_POINTER;
    *out = nullptr;
    if (!made)
        return TPX_E_MISSING;
    const HRESULT hr = init(*made);
    if (hr < 0) {
        made->Release();
        delete made;
        return hr;
    }
    *out = made;
    return 0;
}

} // namespace

extern "C" {

TPXREDIVIRORUZ_EXPORT HRESULT CreateTpxRediViroruzSystemMgr(CTpxRediViroruzSystemMgr** out)
{
    if (!out)
        return TPX_E_POINTER;
    return create(out, new (std::nothrow) CTpxRediViroruzSystem, [](CTpxRediViroruzSystem& m) { return m.Initialize(); });
}

TPXREDIVIRORUZ_EXPORT HRESULT CreateTpxRediViroruzSystemMgrForAddPanel(CTpxRediViroruzSystemMgr** out,
                                                                       PanelDeviceInfo* info,
                                                                       TpxCtrlClasses* classes)
{
    if (!out)
        return TPX_E_POINTER;
    return create(out, new (std::nothrow) CTpxRediViroruzSystem,
                  [&](CTpxRediViroruzSystem& m) { return m.InitializeForAddPanel(info, classes); });
}

TPXREDIVIRORUZ_EXPORT HRESULT CreateTpxRediViroruzLedMgr(CTpxRediViroruzLedMgr** out)
{
    if (!out)
        return TPX_E_POINTER;
    return create(out, new (std::nothrow) CTpxRediViroruzLed, [](CTpxRediViroruzLed& m) { return m.Initialize(); });
}

TPXREDIVIRORUZ_EXPORT HRESULT CreateTpxRediViroruzLedMgrForAddPanel(CTpxRediViroruzLedMgr** out, TpxCtrlClasses* classes)
{
    if (!out)
        return TPX_E_POINTER;
    return create(out, new (std::nothrow) CTpxRediViroruzLed(classes),
                  [](CTpxRediViroruzLed& m) { return m.Initialize(); });
}

TPXREDIVIRORUZ_EXPORT HRESULT CreateTpxRediViroruzDialMgr(CTpxRediViroruzDialMgr** out)
{
    if (!out)
        return TPX_E_POINTER;
    return create(out, new (std::nothrow) CTpxRediViroruzDial, [](CTpxRediViroruzDial& m) { return m.Initialize(); });
}

TPXREDIVIRORUZ_EXPORT HRESULT CreateTpxRediViroruzDialMgrForAddPanel(CTpxRediViroruzDialMgr** out,
                                                                     TpxCtrlClasses* classes)
{
    if (!out)
        return TPX_E_POINTER;
    return create(out, new (std::nothrow) CTpxRediViroruzDial(classes),
                  [](CTpxRediViroruzDial& m) { return m.Initialize(); });
}

TPXREDIVIRORUZ_EXPORT HRESULT CreateTpxRediViroruzEtcMgr(CTpxRediViroruzEtcMgr** out)
{
    if (!out)
        return TPX_E_POINTER;
    return create(out, new (std::nothrow) CTpxRediViroruzEtc, [](CTpxRediViroruzEtc& m) { return m.Initialize(); });
}

TPXREDIVIRORUZ_EXPORT HRESULT CreateTpxRediViroruzEtcMgrForAddPanel(CTpxRediViroruzEtcMgr** out, TpxCtrlClasses* classes)
{
    if (!out)
        return TPX_E_POINTER;
    return create(out, new (std::nothrow) CTpxRediViroruzEtc(classes),
                  [](CTpxRediViroruzEtc& m) { return m.Initialize(); });
}

TPXREDIVIRORUZ_EXPORT HRESULT CreateTpxRediViroruzDownloadMgr(CTpxRediViroruzDownloadMgr** out)
{
    if (!out)
        return TPX_E_POINTER;
    return create(out, new (std::nothrow) CTpxRediViroruzDownload,
                  [](CTpxRediViroruzDownload& m) { return m.Initialize(); });
}

TPXREDIVIRORUZ_EXPORT HRESULT CreateTpxRediViroruzDownloadMgrForAddPanel(CTpxRediViroruzDownloadMgr** out,
                                                                         PanelDeviceInfo* info)
{
    if (!out)
        return TPX_E_POINTER;
    return create(out, new (std::nothrow) CTpxRediViroruzDownload,
                  [&](CTpxRediViroruzDownload& m) { return m.InitializeForAddPanel(info); });
}

TPXREDIVIRORUZ_EXPORT HRESULT RemoveTpxRediViroruzSystemMgr(CTpxRediViroruzSystemMgr** mgr)
{
    if (mgr && *mgr) {
        (*mgr)->Release();
        delete *mgr;
        *mgr = nullptr;
    }
    return 0;
}

TPXREDIVIRORUZ_EXPORT HRESULT RemoveTpxRediViroruzLedMgr(CTpxRediViroruzLedMgr** mgr)
{
    if (mgr && *mgr) {
        delete static_cast<CTpxRediViroruzLed*>(*mgr);
        *mgr = nullptr;
    }
    return 0;
}

TPXREDIVIRORUZ_EXPORT HRESULT RemoveTpxRediViroruzDialMgr(CTpxRediViroruzDialMgr** mgr)
{
    if (mgr && *mgr) {
        delete static_cast<CTpxRediViroruzDial*>(*mgr);
        *mgr = nullptr;
    }
    return 0;
}

TPXREDIVIRORUZ_EXPORT HRESULT RemoveTpxRediViroruzEtcMgr(CTpxRediViroruzEtcMgr** mgr)
{
    if (mgr && *mgr) {
        delete static_cast<CTpxRediViroruzEtc*>(*mgr);
        *mgr = nullptr;
    }
    return 0;
}

TPXREDIVIRORUZ_EXPORT HRESULT UninitializeTpxRediViroruzSystem()
{
    return 0;
}

} // extern "C"
