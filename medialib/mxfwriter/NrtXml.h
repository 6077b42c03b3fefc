// The NRT clip metadata document of a file being written, made once when the
// muxer opens, with items of invalid UTF-8 left out.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mxfwriter/RenderSource.h"

// Empty when making the document failed.
std::string BuildNrtXml(const RenderMetadata& metadata, bool flag);

// What supplies the "NonRealtimeMetadata" content to the writer.
class NrtMetadataSupplier
{
public:
    explicit NrtMetadataSupplier(std::shared_ptr<const RenderMetadata> source) : m_source(std::move(source)) {}
    // True when the vector holds the document; any failure empties it.
    bool EncodeNonRealTimeMetadata(std::vector<uint8_t>& bytes, uint8_t flag) const;

private:
    std::shared_ptr<const RenderMetadata> m_source;
};
