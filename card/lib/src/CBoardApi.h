// What every board API holds: the API module's version, the board base it
// creates and owns, and its release.
#pragma once

#include "IVmx214Ctrl.h"

namespace qtx60 {

class CBoardApi : public IVmx214Ctrl
{
public:
    CBoardApi();
    ~CBoardApi() override;
    CBoardApi(const CBoardApi&) = delete;
    CBoardApi& operator=(const CBoardApi&) = delete;

    void Release() override;
    IVmx214Base* GetBoardBase() override { return m_base; }
    const char* GetVersionText() override { return m_versionText; }
    uint32_t CreateBoardBase() override;

    uint32_t ApiVersion() const { return m_apiVersion; }

protected:
    uint32_t m_apiVersion = 0;
    char m_versionText[32] = {};
    IVmx214Base* m_base = nullptr;
};

} // namespace qtx60
