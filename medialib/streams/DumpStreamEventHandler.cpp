#include "DumpStreamEventHandler.h"

#include <new>
#include <string>

#include "core/StreamKindNames.h"
#include "streams/TsDescriptions.h"

namespace {

_KuString Decimal(uint32_t value)
{
    const std::string text = std::to_string(value);
    return _KuString(text.begin(), text.end());
}

} // namespace

HRESULT DumpStreamEventHandler::Attach(const _KuString& path, PesReader*, int32_t kind, uint16_t pid)
{
    Close();
    m_path = path;
    m_kind = kind;
    m_pid = pid;
    m_stream.reset(new (std::nothrow) StreamDumpFile());
    if (!m_stream)
        return KU_E_OUTOFMEMORY;
    const _KuString name = path + u".es." + Decimal(pid) + u"." + StreamKindName(kind);
    HRESULT hr = m_stream->Open(name.c_str());
    if (hr < 0)
        return hr;
    if (kind == kTsKindAvc || kind == kTsKindMvc)
    {
        const _KuString listing = path + u".nal.info." + Decimal(pid) + u".txt";
        if ((hr = m_nalListing.Open(listing.c_str())) < 0)
            return hr;
        m_listing = true;
    }
    return KU_S_OK;
}

HRESULT DumpStreamEventHandler::OnPayload(uint32_t, bool unitStart, const uint8_t* data, uint32_t size)
{
    if (!m_stream)
        return KU_E_UNEXPECTED;
    uint32_t written = 0;
    if (size > 0 && (m_stream->Write(data, size, &written) < 0 || written != size))
        return KU_E_FAIL;
    if (unitStart && m_listing)
        return WriteNalLine(data, size);
    return KU_S_OK;
}

HRESULT DumpStreamEventHandler::WriteText(const std::string& text)
{
    uint32_t written = 0;
    const HRESULT hr = m_nalListing.Write(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()),
                                          &written);
    return hr < 0 || written != text.size() ? KU_E_FAIL : KU_S_OK;
}

HRESULT DumpStreamEventHandler::WriteNalLine(const uint8_t* data, uint32_t size)
{
    if (size < 5 || data[0] != 0 || data[1] != 0 || data[2] != 0 || data[3] != 1)
        return KU_E_FAIL;
    const uint32_t type = data[4] & 0x1F;
    if (type == 9 || type == 24)
    {
        if (WriteText("start of AU[" + std::to_string(m_accessUnits) + "]\n") < 0)
            return KU_E_FAIL;
        ++m_accessUnits;
    }
    return WriteText("nal_unit_type = " + std::to_string(type) + "\n");
}

HRESULT DumpStreamEventHandler::Close()
{
    m_stream.reset(); // closes the stream file
    m_nalListing.Close();
    m_listing = false;
    return KU_S_OK;
}
