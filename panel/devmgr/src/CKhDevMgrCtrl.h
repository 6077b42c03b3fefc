// The process-wide device manager object.
#pragma once

#include "KhDeviceManager.h"

#include <string>

class CKhDevMgrCtrl : public IKhDeviceManager
{
public:
    // Log folder from the registry value LogDir (see the .cpp).
    CKhDevMgrCtrl();
    // Log folder given by the caller.
    CKhDevMgrCtrl(const char* folder, int days);
    ~CKhDevMgrCtrl() override;

    HRESULT AllocInterface(const GUID& iid, void** out, BYTE flag) override;
    HRESULT ReleaseInterface(const GUID& iid) override;

    HRESULT ReleaseKhRediViroruzIF();

    // The folder the log object was created with by this object (empty when
    // an existing log object was adopted).
    const std::string& logFolder() const { return m_logFolder; }

private:
    void createLog(const std::string& folder, int days);

    std::string m_logFolder;
};
