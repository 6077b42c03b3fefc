#include "mxfwriter/RenderXMLPoker.h"

#include <algorithm>
#include <iostream>

namespace {

// The stream's write position, or false after saying why there is none.
bool WritePosition(std::ostream& stream, uint64_t& position)
{
    try {
        const std::streampos at = stream.tellp();
        if (at != std::streampos(-1)) {
            position = uint64_t(std::streamoff(at));
            return true;
        }
        std::cerr << "seek disable\n";
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
    }
    return false;
}

} // namespace

void RenderXMLPoker::writePartitionPack(const zarkit::PartitionPack& pack)
{
    m_headerByteCount = pack.headerByteCount;
    ZarkitDefaultWriterFilter::writePartitionPack(pack);
}

void RenderXMLPoker::metadataBytes(const uint8_t*, size_t) {}

void RenderXMLPoker::endMetadata()
{
    uint64_t position = 0;
    // Without a position there is no room to measure: the file goes on
    // without the text.
    if (!m_xmlText.empty() && WritePosition(*m_stream, position)) {
        // Unsigned on purpose: a position past the count passes the whole text.
        const uint64_t room = m_headerByteCount - position;
        const size_t length = size_t(std::min<uint64_t>(m_xmlText.size(), room));
        getWriter()->metadataBytes(reinterpret_cast<const uint8_t*>(m_xmlText.data()), length);
    }
    ZarkitDefaultWriterFilter::endMetadata();
}
