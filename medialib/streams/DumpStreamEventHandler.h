// A diagnostic handler: writes an elementary stream byte for byte to a file
// beside the transport stream, and for AVC and MVC a listing of the NAL
// unit that opens each PES packet. The reading paths never wire it.
#pragma once

#include <memory>

#include "model/BufferedFileReader.h"
#include "streams/TsStreamEvents.h"

class DumpStreamEventHandler : public IStreamEventHandler
{
public:
    DumpStreamEventHandler() = default;
    ~DumpStreamEventHandler() override { Close(); }

    // Creates path + ".es.<PID>.<kind>" (and path + ".nal.info.<PID>.txt"
    // for AVC and MVC); a second attach starts new files in their place.
    HRESULT Attach(const _KuString& path, PesReader* reader, int32_t kind, uint16_t pid) override;
    HRESULT OnPesStart(const TsPacketInfo&, uint32_t) override { return 0; }
    HRESULT OnPayload(uint32_t packetIndex, bool unitStart, const uint8_t* data, uint32_t size) override;
    HRESULT OnEndOfStream() override { return 0; }
    HRESULT Close() override;

    uint32_t AccessUnits() const { return m_accessUnits; }

private:
    // "start of AU[n]" for a delimiter, then the unit's type.
    HRESULT WriteNalLine(const uint8_t* data, uint32_t size);
    HRESULT WriteText(const std::string& text);

    std::unique_ptr<StreamDumpFile> m_stream;
    int32_t m_kind = 0;
    uint16_t m_pid = 0;
    _KuString m_path;
    uint32_t m_accessUnits = 0;
    StreamDumpFile m_nalListing;
    bool m_listing = false;
};
