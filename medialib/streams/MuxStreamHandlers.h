// Diagnostic handlers that write the two views of an MVC stream as one
// elementary stream beside the transport stream (path + ".2ES.bsf"): the
// base handler pairs its access units with those its dependent handler
// hands over and writes each pair in decoding order. The reading paths
// never wire them.
#pragma once

#include <memory>

#include "decoders/MvcAccessUnitSplitter.h"
#include "model/BufferedFileReader.h"
#include "streams/TsStreamEvents.h"

class MuxBaseStreamEventHandler : public MuxStreamEventHandler
{
public:
    ~MuxBaseStreamEventHandler() override { Close(); }

    // Creates the output file and readies the splitter.
    HRESULT Attach(const _KuString& path, PesReader* reader, int32_t kind, uint16_t pid) override;
    HRESULT OnPesStart(const TsPacketInfo& info, uint32_t payloadSize) override;
    HRESULT OnEndOfStream() override;
    HRESULT Close() override;

    // One access unit of the dependent view.
    HRESULT AddDependent(const uint8_t* data, uint32_t size);

private:
    HRESULT Add(const std::vector<uint8_t>& unit, uint32_t view);
    // Writes every completed pair once both views reach it.
    HRESULT WriteOut();

    std::unique_ptr<StreamDumpFile> m_output;
    MvcAccessUnitSplitter m_splitter;
};

class MuxDependentStreamEventHandler : public MuxStreamEventHandler
{
public:
    // KU_E_INVALIDARG without a base handler.
    HRESULT Link(MuxBaseStreamEventHandler* base);
    HRESULT OnPesStart(const TsPacketInfo& info, uint32_t payloadSize) override;
    HRESULT OnEndOfStream() override;

private:
    MuxBaseStreamEventHandler* m_base = nullptr;
};
