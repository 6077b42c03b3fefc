// Writer filter that puts the clip's NRT document into the room left in the
// header metadata area once the header metadata is written; the XAVC Intra
// HD muxer heads its chain with it.
#pragma once

#include <string>

#include "mxfwriter/WriterFilters.h"

class RenderXMLPoker : public ZarkitDefaultWriterFilter
{
public:
    RenderXMLPoker(std::string xmlText, std::shared_ptr<std::ostream> stream, std::shared_ptr<zarkit::ZarkitWriter> next)
        : ZarkitDefaultWriterFilter(std::move(next)), m_xmlText(std::move(xmlText)), m_stream(std::move(stream))
    {
    }

    // Notes the pack's header byte count.
    void writePartitionPack(const zarkit::PartitionPack& pack) override;
    // The chain's own bytes are dropped: the document takes their place.
    void metadataBytes(const uint8_t* data, size_t length) override;
    // Hands on the document, cut to the room before the header byte count,
    // then passes the event on.
    void endMetadata() override;

private:
    const std::string m_xmlText;
    uint64_t m_headerByteCount = 0;
    std::shared_ptr<std::ostream> m_stream;
};
