// Writer filter that puts the index table near the front of the file: it
// declares an index area in the header partition pack (AVC essence, right
// behind the header metadata) or in the one body partition pack (MPEG HD
// essence, right behind that pack), has the kit's writer lay it out as an
// empty padded table, and sends the table written at the end into it; the
// footer partition then declares no index.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>

#include "mxfwriter/RenderSource.h"
#include "mxfwriter/WriterFilters.h"

class ZarkitPreIndexRewriter : public ZarkitDefaultWriterFilter
{
public:
    // `stream` is the seekable stream the kit's writer writes to.
    ZarkitPreIndexRewriter(std::shared_ptr<RenderSource> source, std::shared_ptr<std::ostream> stream,
                           std::shared_ptr<zarkit::ZarkitWriter> next);

    // Every check throws util::assertion_failure with its words; nothing
    // already written is undone.
    void writePartitionPack(const zarkit::PartitionPack& pack) override;
    // Passed on first; then an area declared by the header pack is laid out.
    void endMetadata() override;
    // The table of the footer goes into the area; writing resumes behind the
    // footer partition afterwards.
    void startIndex() override;
    void endIndex() override;

    uint64_t reservedIndexByteCount() const { return m_reservedIndexByteCount; }
    uint64_t indexAreaPosition() const { return m_indexAreaPosition; }

private:
    uint64_t Tell();
    void Seek(uint64_t position);
    void Reserve();
    void LayOutArea();

    std::shared_ptr<RenderSource> m_source;
    std::shared_ptr<std::ostream> m_stream;
    uint64_t m_reservedIndexByteCount = 0;
    uint32_t m_reservedIndexSID = 0;
    uint64_t m_indexAreaPosition = 0; // 0: no area yet
    uint64_t m_resumePosition = 0;
    bool m_reservationPending = false;
};
