#include "streams/MvcDecodeHandlers.h"

#include "decoders/VideoDecoder.h"
#include "fileio/KuResultCodes.h"

HRESULT DecodeBaseEventHandler::Link(DecodeDependentEventHandler* dependent)
{
    if (!dependent)
        return KU_E_INVALIDARG;
    m_dependent = dependent;
    return KU_S_OK;
}

HRESULT DecodeBaseEventHandler::Attach(const _KuString& path, PesReader* reader, int32_t kind, uint16_t pid)
{
    MuxStreamEventHandler::Attach(path, reader, kind, pid);
    return m_splitter.Initialize();
}

HRESULT DecodeBaseEventHandler::Add(const uint8_t* data, uint32_t size, uint32_t view)
{
    if (m_splitter.Add(data, data + size, view) < 0)
        return KU_E_FAIL;
    return Drain() < 0 ? KU_E_FAIL : KU_S_OK;
}

HRESULT DecodeBaseEventHandler::Drain()
{
    bool match = false;
    if (m_splitter.ViewsMatch(&match) < 0 || !match)
        return KU_S_OK;
    if (!m_decoder)
        return KU_E_UNEXPECTED;
    MvcAccessUnit* const* current = nullptr;
    MvcAccessUnit* const* free = nullptr;
    if (m_splitter.SortSlots() < 0 || m_splitter.GetCurrent(&current) < 0 || m_splitter.GetFreeSlot(&free) < 0)
        return KU_E_FAIL;
    for (MvcAccessUnit* const* slot = current; slot != free; ++slot)
        for (size_t i = 0; i < (*slot)->Size(); ++i)
        {
            const auto& bytes = (*slot)->At(i).bytes;
            int32_t used = 0;
            // The decoder keeps what it does not take at once.
            const HRESULT hr = m_decoder->PutData(bytes.empty() ? nullptr : bytes.data(), uint32_t(bytes.size()), &used);
            if (hr < 0)
                return hr;
        }
    return m_splitter.Reset();
}

HRESULT DecodeBaseEventHandler::AddDependentUnit(const uint8_t* data, uint32_t size) { return Add(data, size, 1); }

HRESULT DecodeBaseEventHandler::OnPesStart(const TsPacketInfo& info, uint32_t)
{
    HRESULT hr = KU_S_OK;
    if (HasGatheredUnit())
        hr = Add(m_buffer.data(), uint32_t(m_buffer.size()), 0);
    AnnounceUnit(info);
    return hr;
}

HRESULT DecodeBaseEventHandler::OnEndOfStream()
{
    HRESULT hr = HasGatheredUnit() ? Add(m_buffer.data(), uint32_t(m_buffer.size()), 0) : KU_S_OK;
    ResetUnit();
    // The dependent view's last unit may come after this.
    return hr < 0 ? hr : Drain();
}

HRESULT DecodeBaseEventHandler::Reset()
{
    m_splitter.Reset();
    ResetUnit();
    if (m_dependent)
        m_dependent->ResetUnit();
    return m_pictures.Reset();
}

HRESULT DecodeBaseEventHandler::SkipPictureAtEnd()
{
    const HRESULT hr = m_pictures.SkipPictureAtEnd();
    if (hr == KU_S_FALSE)
    {
        // Nothing more in the decoder: nothing is carried over either.
        m_splitter.Reset();
        ResetUnit();
    }
    return hr;
}

HRESULT DecodeBaseEventHandler::SetDecoder(IDecodeVideo* decoder)
{
    m_decoder = decoder;
    return m_pictures.SetDecoder(decoder);
}

HRESULT DecodeBaseEventHandler::ClearDecoder()
{
    m_decoder = nullptr;
    return m_pictures.ClearDecoder();
}

HRESULT DecodeDependentEventHandler::Link(DecodeBaseEventHandler* base)
{
    if (!base)
        return KU_E_INVALIDARG;
    m_base = base;
    return base->Link(this);
}

HRESULT DecodeDependentEventHandler::OnPesStart(const TsPacketInfo& info, uint32_t)
{
    HRESULT hr = KU_S_OK;
    if (HasGatheredUnit())
        hr = m_base ? m_base->AddDependentUnit(m_buffer.data(), uint32_t(m_buffer.size())) : KU_E_UNEXPECTED;
    AnnounceUnit(info);
    return hr;
}

HRESULT DecodeDependentEventHandler::OnEndOfStream()
{
    HRESULT hr = KU_S_OK;
    if (HasGatheredUnit())
        hr = m_base ? m_base->AddDependentUnit(m_buffer.data(), uint32_t(m_buffer.size())) : KU_E_UNEXPECTED;
    ResetUnit();
    if (hr >= 0 && m_base)
        hr = m_base->Drain();
    return hr;
}
