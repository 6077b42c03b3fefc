// The system manager of one panel: owns its device, bulk and interrupt
// controllers, starts and stops interrupt reporting and fans the reports out
// to the registered callbacks.
#pragma once

#include "CTpxRediViroruzBulkCtrl.h"
#include "CTpxRediViroruzIntrCtrl.h"
#include "TpxRediViroruz.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class CTpxRediViroruzSystem : public CTpxRediViroruzSystemMgr
{
public:
    CTpxRediViroruzSystem() = default;
    ~CTpxRediViroruzSystem() override;

    HRESULT Initialize() override;
    HRESULT InitializeForAddPanel(const PanelDeviceInfo* info, TpxCtrlClasses* classes);
    HRESULT Release() override;
    HRESULT PutInitializeDevice(BYTE value) override;
    HRESULT PutIntrStartForUtly() override;
    HRESULT PutIntrStopForUtly() override;
    HRESULT PutTimerCountReset() override;
    HRESULT PutIntrStart() override;
    HRESULT PutIntrStop() override;
    HRESULT IntrStopForInitialize() override;
    HRESULT GetIntrStatusSense(int32_t* out) override;
    HRESULT GetVersion(uint32_t type, PanelVersionRecord* record) override;
    HRESULT GetFirmStatus(int32_t* value, BYTE* status) override;
    void EntryIntrCallbackClass(CTpxRediViroruzCallback* callback) override;
    void CancelIntrCallbackClass(CTpxRediViroruzCallback* callback) override;
    void GetDescriptor(BYTE* device18, PanelEndpointRecord* endpoints, BYTE* configuration9,
                       BYTE* interface9) override;

    // Fan-out, called on the interrupt thread.
    void OnDialDataChanged(const BYTE* dial16);
    void OnKeyDataChanged(const BYTE* keys16, const BYTE* ignored);
    void OnLedDataChanged(const BYTE* led8);
    void OnRediViroruzDeviceError(int32_t code);

private:
    HRESULT GetVersionDriver(PanelVersionRecord* record);
    std::vector<CTpxRediViroruzCallback*> callbacks(const char* operation);

    CTpxRediViroruzDeviceCtrl* m_pCTpxRediViroruzDeviceCtrl = nullptr;
    CTpxRediViroruzBulkCtrl* m_pCTpxRediViroruzBulkCtrl = nullptr;
    CTpxRediViroruzIntrCtrl* m_pCTpxRediViroruzIntrCtrl = nullptr;
    // The set is changed by client threads and read by the interrupt thread:
    // reports go to a copy taken under the lock.
    std::mutex m_callbackLock;
    std::unique_ptr<std::vector<CTpxRediViroruzCallback*>> m_callbacks;
    std::atomic<int32_t> m_intrStartCount{0};
    std::atomic<int32_t> m_initCount{0};
    bool m_firstKey = true;
    BYTE m_zeroKeys[16] = {};
    BYTE m_lastKeys[16] = {};
    PanelDeviceInfo* m_info = nullptr;
};
