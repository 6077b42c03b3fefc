#include "streams/MuxStreamHandlers.h"

#include <new>

#include "fileio/KuResultCodes.h"

HRESULT MuxBaseStreamEventHandler::Attach(const _KuString& path, PesReader* reader, int32_t kind, uint16_t pid)
{
    Close();
    MuxStreamEventHandler::Attach(path, reader, kind, pid);
    m_output.reset(new (std::nothrow) StreamDumpFile());
    if (!m_output)
        return KU_E_OUTOFMEMORY;
    const HRESULT hr = m_output->Open((path + u".2ES.bsf").c_str());
    if (hr < 0)
    {
        m_output.reset();
        return hr;
    }
    return m_splitter.Initialize();
}

HRESULT MuxBaseStreamEventHandler::Add(const std::vector<uint8_t>& unit, uint32_t view)
{
    if (!m_output)
        return KU_E_UNEXPECTED;
    const HRESULT hr = m_splitter.Add(unit.data(), unit.data() + unit.size(), view);
    return hr < 0 ? KU_E_FAIL : WriteOut();
}

HRESULT MuxBaseStreamEventHandler::AddDependent(const uint8_t* data, uint32_t size)
{
    return Add(std::vector<uint8_t>(data, data + size), 1);
}

HRESULT MuxBaseStreamEventHandler::WriteOut()
{
    bool match = false;
    if (m_splitter.ViewsMatch(&match) < 0 || !match)
        return KU_S_OK;
    MvcAccessUnit* const* current = nullptr;
    MvcAccessUnit* const* free = nullptr;
    if (m_splitter.SortSlots() < 0 || m_splitter.GetCurrent(&current) < 0 || m_splitter.GetFreeSlot(&free) < 0)
        return KU_E_FAIL;
    for (MvcAccessUnit* const* slot = current; slot != free; ++slot)
        for (size_t i = 0; i < (*slot)->Size(); ++i)
        {
            const auto& bytes = (*slot)->At(i).bytes;
            uint32_t written = 0;
            if (!bytes.empty() &&
                (m_output->Write(bytes.data(), uint32_t(bytes.size()), &written) < 0 || written != bytes.size()))
                return KU_E_FAIL;
        }
    // The written units are released; the next pair starts over.
    return m_splitter.Reset() < 0 ? KU_E_FAIL : KU_S_OK;
}

HRESULT MuxBaseStreamEventHandler::OnPesStart(const TsPacketInfo& info, uint32_t)
{
    HRESULT hr = KU_S_OK;
    if (HasGatheredUnit())
        hr = Add(m_buffer, 0);
    AnnounceUnit(info);
    return hr;
}

HRESULT MuxBaseStreamEventHandler::OnEndOfStream()
{
    if (!HasGatheredUnit())
        return KU_S_OK;
    HRESULT hr = Add(m_buffer, 0);
    // The dependent view's last unit may still follow in file order.
    if (hr >= 0)
        hr = WriteOut();
    ResetUnit();
    return hr;
}

HRESULT MuxBaseStreamEventHandler::Close()
{
    if (m_output)
        m_output->Close();
    m_output.reset();
    return KU_S_OK;
}

HRESULT MuxDependentStreamEventHandler::Link(MuxBaseStreamEventHandler* base)
{
    if (!base)
        return KU_E_INVALIDARG;
    m_base = base;
    return KU_S_OK;
}

HRESULT MuxDependentStreamEventHandler::OnPesStart(const TsPacketInfo& info, uint32_t)
{
    HRESULT hr = KU_S_OK;
    if (HasGatheredUnit())
        hr = m_base ? m_base->AddDependent(m_buffer.data(), uint32_t(m_buffer.size())) : KU_E_UNEXPECTED;
    AnnounceUnit(info);
    return hr;
}

HRESULT MuxDependentStreamEventHandler::OnEndOfStream()
{
    HRESULT hr = KU_S_OK;
    if (HasGatheredUnit())
        hr = m_base ? m_base->AddDependent(m_buffer.data(), uint32_t(m_buffer.size())) : KU_E_UNEXPECTED;
    ResetUnit();
    return hr;
}
