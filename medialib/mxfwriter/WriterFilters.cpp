#include "mxfwriter/WriterFilters.h"

#include "core/util/Assert.h"

uint64_t ZarkitFooterPartitionOffsetRewriter::Tell()
{
    const std::streampos at = m_stream->tellp();
    util::Assert(!m_stream->fail() && !m_stream->bad() && at != std::streampos(-1), "successful tellp()");
    return uint64_t(std::streamoff(at));
}

void ZarkitFooterPartitionOffsetRewriter::startFile()
{
    m_fileStart = Tell();
    m_partitionOffsets.clear();
    ZarkitDefaultWriterFilter::startFile();
}

void ZarkitFooterPartitionOffsetRewriter::writePartitionPack(const zarkit::PartitionPack& pack)
{
    // Taken before the pack is written: where its key will start.
    m_partitionOffsets.push_back(Tell() - m_fileStart);
    ZarkitDefaultWriterFilter::writePartitionPack(pack);
}

void ZarkitFooterPartitionOffsetRewriter::endFile()
{
    ZarkitDefaultWriterFilter::endFile();
    PatchFooterPartitionOffsets(*m_stream, m_fileStart, m_partitionOffsets);
}

void PatchFooterPartitionOffsets(std::ostream& stream, uint64_t fileStart, const std::vector<uint64_t>& offsets)
{
    if (offsets.empty())
        return;
    const uint64_t footer = offsets.back();
    char patch[8];
    for (int i = 0; i < 8; ++i)
        patch[i] = char(uint8_t(footer >> (8 * (7 - i))));
    stream.flush();
    for (uint64_t offset : offsets) {
        stream.seekp(std::streamoff(fileStart + offset + 44));
        util::Assert(!stream.fail() && !stream.bad(), "successful seekp()");
        stream.write(patch, 8);
        util::Assert(!stream.fail() && !stream.bad(), "successful write()");
    }
}
