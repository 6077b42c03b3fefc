#include "CBoardApi.h"
#include "CBaseMng.h"

#include <platform/FileVersion.h>

#include <cstdio>
#include <new>

namespace qtx60 {

CBoardApi::CBoardApi()
{
    DWORD most = 0, least = 0;
    if (platform::GetFileVersion("vmx214ctrl.dll", most, least)) {
        DWORD parts[4] = {most >> 16, most & 0xFFFF, least >> 16, least & 0xFFFF};
        for (DWORD n : parts)
            m_apiVersion = m_apiVersion * 256 + n;
        std::snprintf(m_versionText, sizeof m_versionText, "%u.%u.%u.%u", unsigned(parts[0]), unsigned(parts[1]),
                      unsigned(parts[2]), unsigned(parts[3]));
    }
}

CBoardApi::~CBoardApi()
{
    if (m_base)
        m_base->Release();
}

void CBoardApi::Release() { delete this; }

uint32_t CBoardApi::CreateBoardBase()
{
    if (m_base)
        return 0;
    m_base = new (std::nothrow) CVmx214Base();
    return m_base ? 0 : kMngNoMemory;
}

} // namespace qtx60
