// The four handles of one panel (control, bulk-out, bulk-in, interrupt) and
// the raw requests on them.
#pragma once

#include "TpxRediViroruz.h"

#include <atomic>
#include <string>

// Driver control codes (device type 0x22, any access).
constexpr DWORD IOCTL_TPX_GET_DEVICE_DESC = 0x222000;
constexpr DWORD IOCTL_TPX_GET_MISC_DESC = 0x222004;
constexpr DWORD IOCTL_TPX_RESET_PIPE = 0x222010;
constexpr DWORD IOCTL_TPX_ABORT_PIPE = 0x222014;
constexpr DWORD IOCTL_TPX_GET_INTERRUPT_DATA = 0x22201A;

// Fixed waits of the requests (scaled by the device layer's wait scale).
constexpr DWORD kControlWaitMs = 10000;
constexpr DWORD kBulkWaitMs = 1000;

class CTpxRediViroruzConnect
{
public:
    CTpxRediViroruzConnect();
    virtual ~CTpxRediViroruzConnect();

    HRESULT OpenDevice();
    HRESULT OpenDevice(const PanelDeviceInfo* info);
    HRESULT CloseDevice();

    HRESULT SendControlCode(DWORD code, const void* input, DWORD inputLength, void* output, DWORD outputLength);
    HRESULT ReadData(BYTE* buffer, DWORD length);
    HRESULT WriteData(const BYTE* buffer, DWORD length);
    HRESULT GetInterruptData(BYTE* buffer, DWORD length);
    HRESULT GetDeviceDesc(BYTE* device18);
    HRESULT GetMiscDesc(BYTE* configuration, BYTE* interface, BYTE* endpoints);
    HRESULT AbortPipe();
    HRESULT ResetPipe();
    // Ends an interrupt read in progress (it completes as aborted).
    void CancelInterruptRead();

    // Finds the first interface of the class; returns the probe handle
    // (INVALID_HANDLE_VALUE when none) and the path.
    HANDLE OpenUsbDevice(const GUID& interfaceClass, std::string& path);

    bool isOpen() const;

private:
    HANDLE OneOpenDevice(const std::string& path);
    HRESULT openHandles(const std::string* knownPath);

    enum class Kind { Control, Interrupt, Write, Read };
    HRESULT request(Kind kind, HANDLE handle, DWORD code, const void* input, DWORD inputLength, void* output,
                    DWORD outputLength);

    HANDLE m_control;
    HANDLE m_bulkOut;
    HANDLE m_bulkIn;
    HANDLE m_interrupt;
};

// Owns a Connect, checks it and logs every failure. Shared by a panel's
// device, bulk and interrupt controllers.
class CTpxRediViroruzCentral
{
public:
    CTpxRediViroruzCentral() = default;
    virtual ~CTpxRediViroruzCentral();

    HRESULT Initialize();
    HRESULT InitializeForAddPanel(const PanelDeviceInfo* info);
    HRESULT Uninitialize();
    HRESULT ReadData(BYTE* buffer, DWORD length);
    HRESULT WriteData(const BYTE* buffer, DWORD length);
    HRESULT GetInterruptData(BYTE* buffer, DWORD length);
    HRESULT AbortPipe();
    HRESULT GetDescriptor(BYTE* device18, PanelEndpointRecord* endpoints, BYTE* configuration9, BYTE* interface9);
    void CancelInterruptRead();

private:
    CTpxRediViroruzConnect* m_pCTpxRediViroruzConnect = nullptr;
};

// Creates and opens the Central of a panel and keeps its descriptors.
class CTpxRediViroruzDeviceCtrl
{
public:
    CTpxRediViroruzDeviceCtrl() = default;
    virtual ~CTpxRediViroruzDeviceCtrl();

    HRESULT Initialize();
    HRESULT InitializeForAddPanel(const PanelDeviceInfo* info, CTpxRediViroruzCentral** central);
    HRESULT Uninitialize();
    void GetDescriptor(BYTE* device18, PanelEndpointRecord* endpoints, BYTE* configuration9, BYTE* interface9);
    CTpxRediViroruzCentral* central() const { return m_pCTpxRediViroruzCentral; }

private:
    struct DescriptorSet
    {
        BYTE interfaceRecord[9];
        BYTE configurationRecord[9];
        PanelEndpointRecord endpoints[kMaxEndpointRecords];
        BYTE device[18];
    };

    CTpxRediViroruzCentral* m_pCTpxRediViroruzCentral = nullptr;
    DescriptorSet m_descriptors{};
    std::atomic<int32_t> m_initCount{0};
    PanelDeviceInfo* m_info = nullptr;
};
