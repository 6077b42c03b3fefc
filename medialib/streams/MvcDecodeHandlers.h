// The decode handlers of a two-view (MVC) stream: the base handler gathers
// one PES packet of the base view at a time, its dependent handler does the
// same for the dependent view and hands each packet over; once both views
// reach the same access unit, the splitter's units go to the decoder in
// decoding order, one unit per call. Pictures come out as from the
// single-view handler, which the base handler uses for them.
#pragma once

#include "decoders/MvcAccessUnitSplitter.h"
#include "streams/TsDecodeHandlers.h"
#include "streams/TsStreamEvents.h"

class DecodeDependentEventHandler;

class DecodeBaseEventHandler : public MuxStreamEventHandler, public IVideoEventHandler
{
public:
    // KU_E_INVALIDARG without a dependent handler.
    HRESULT Link(DecodeDependentEventHandler* dependent);

    HRESULT Attach(const _KuString& path, PesReader* reader, int32_t kind, uint16_t pid) override;
    HRESULT OnPesStart(const TsPacketInfo& info, uint32_t payloadSize) override;
    HRESULT OnEndOfStream() override;
    HRESULT Close() override { return 0; }

    // One PES packet of the dependent view.
    HRESULT AddDependentUnit(const uint8_t* data, uint32_t size);
    // Feeds every completed access unit once both views reach it.
    HRESULT Drain();

    HRESULT Reset() override;
    HRESULT SkipPicture() override { return m_pictures.SkipPicture(); }
    HRESULT SkipPictureAtEnd() override;
    HRESULT GetPicture(std::shared_ptr<IImage>* buffer, DecodedFrameInfo* info) override
    {
        return m_pictures.GetPicture(buffer, info);
    }
    HRESULT GetPictureAtEnd(std::shared_ptr<IImage>* buffer, DecodedFrameInfo* info) override
    {
        return m_pictures.GetPictureAtEnd(buffer, info);
    }
    HRESULT SetDecoder(IDecodeVideo* decoder) override;
    HRESULT ClearDecoder() override;

private:
    HRESULT Add(const uint8_t* data, uint32_t size, uint32_t view);

    MvcAccessUnitSplitter m_splitter;
    DecodeVideoEventHandler m_pictures;
    IDecodeVideo* m_decoder = nullptr;
    DecodeDependentEventHandler* m_dependent = nullptr;
};

class DecodeDependentEventHandler : public MuxStreamEventHandler
{
public:
    // KU_E_INVALIDARG without a base handler.
    HRESULT Link(DecodeBaseEventHandler* base);
    HRESULT OnPesStart(const TsPacketInfo& info, uint32_t payloadSize) override;
    HRESULT OnEndOfStream() override;

private:
    DecodeBaseEventHandler* m_base = nullptr;
};
