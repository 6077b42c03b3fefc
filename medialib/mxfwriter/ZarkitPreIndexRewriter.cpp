#include "mxfwriter/ZarkitPreIndexRewriter.h"

#include "core/util/Assert.h"
#include "mxfwriter/PreIndex.h"

namespace {

constexpr uint8_t kHeader = 2, kBody = 3, kFooter = 4;
constexpr uint8_t kGenericStreamStatus = 0x11;

bool ValidPartitionKey(const zarkit::KLVKey& k)
{
    static const uint8_t prefix[7] = {6, 0x0E, 0x2B, 0x34, 2, 5, 1};
    static const uint8_t middle[5] = {0x0D, 1, 2, 1, 1};
    for (int i = 0; i < 7; ++i)
        if (k[i] != prefix[i])
            return false;
    for (int i = 0; i < 5; ++i)
        if (k[8 + i] != middle[i])
            return false;
    return k[7] != 0 && k[13] >= kHeader && k[13] <= kFooter && k[14] >= 1 && k[14] <= 4 && k[15] == 0;
}

} // namespace

ZarkitPreIndexRewriter::ZarkitPreIndexRewriter(std::shared_ptr<RenderSource> source, std::shared_ptr<std::ostream> stream,
                                               std::shared_ptr<zarkit::ZarkitWriter> next)
    : ZarkitDefaultWriterFilter(std::move(next)), m_source(std::move(source)), m_stream(std::move(stream))
{
}

uint64_t ZarkitPreIndexRewriter::Tell()
{
    const std::streampos at = m_stream->tellp();
    util::Assert(!m_stream->fail() && !m_stream->bad() && at != std::streampos(-1), "successful tellp()");
    return uint64_t(std::streamoff(at));
}

void ZarkitPreIndexRewriter::Seek(uint64_t position)
{
    m_stream->seekp(std::streamoff(position));
    util::Assert(!m_stream->fail() && !m_stream->bad(), "successful seekp()");
}

void ZarkitPreIndexRewriter::Reserve()
{
    const RenderMetadata& m = m_source->getMetadata();
    m_reservedIndexByteCount = ReservedIndexByteCount(m.editRate, m.duration, m.origin, m.maxGOP, m.essenceFormat);
    m_reservedIndexSID = m.indexSID;
}

// Straight to the wrapped writer: an empty table padded to the declared size.
void ZarkitPreIndexRewriter::LayOutArea()
{
    getWriter()->startIndex();
    getWriter()->endIndex();
}

void ZarkitPreIndexRewriter::writePartitionPack(const zarkit::PartitionPack& pack)
{
    // A generic stream partition (the clip's NRT document) holds neither
    // essence nor index: nothing to reserve or move.
    if (pack.key[13] == kBody && pack.key[14] == kGenericStreamStatus) {
        ZarkitDefaultWriterFilter::writePartitionPack(pack);
        return;
    }
    util::Assert(ValidPartitionKey(pack.key), "valid partition key");
    const RenderMetadata& m = m_source->getMetadata();
    const bool avc = m.essenceFormat == kEssenceFormatAvc;
    const uint8_t kind = pack.key[13];
    if (kind == kHeader) {
        util::Assert(uint16_t(pack.majorVersion << 8 | (pack.minorVersion & 0xFF)) >= 0x0103, "expected version");
        util::Assert(avc || (m.essenceFormat == kEssenceFormatMpeg && !m.isMPEG4StudioProfile),
                     "expected MPEG HD or AVC essence");
        util::Assert(pack.indexByteCount == 0, "index byte count is zero");
        if (!avc) {
            // MPEG HD: the reservation comes with the body partition.
            ZarkitDefaultWriterFilter::writePartitionPack(pack);
            return;
        }
        util::Assert(pack.bodySID != 0, "bodySID is non-zero"); // the essence lives in the header partition
        Reserve();
        zarkit::PartitionPack declared = pack;
        declared.indexByteCount = m_reservedIndexByteCount;
        declared.indexSID = m_reservedIndexSID;
        ZarkitDefaultWriterFilter::writePartitionPack(declared);
        if (m_reservedIndexByteCount != 0)
            m_reservationPending = true;
        return;
    }
    if (kind == kBody) {
        util::Assert(!avc, "no body partition expected");
        util::Assert(m_indexAreaPosition == 0, "only one body partition");
        util::Assert(pack.headerByteCount == 0, "header byte count is zero");
        util::Assert(pack.indexByteCount == 0, "index byte count is zero");
        util::Assert(pack.bodySID != 0, "bodySID is non-zero");
        Reserve();
        zarkit::PartitionPack declared = pack;
        declared.indexByteCount = m_reservedIndexByteCount;
        declared.indexSID = m_reservedIndexSID;
        ZarkitDefaultWriterFilter::writePartitionPack(declared);
        m_indexAreaPosition = Tell();
        if (m_reservedIndexByteCount != 0)
            LayOutArea();
        return;
    }
    if (m_indexAreaPosition == 0) {
        // Footer of a file without an area.
        ZarkitDefaultWriterFilter::writePartitionPack(pack);
        return;
    }
    util::Assert(pack.indexByteCount != 0, "index byte count is non-zero");
    util::Assert(m_reservedIndexByteCount >= pack.indexByteCount, "achievable index byte count");
    util::Assert(pack.indexSID == m_reservedIndexSID, "consistent indexSID");
    const uint64_t footerStart = Tell();
    zarkit::PartitionPack declared = pack;
    declared.indexByteCount = m_reservedIndexByteCount;
    declared.indexSID = m_reservedIndexSID;
    // The kit's writer then writes a table that fills the area exactly.
    ZarkitDefaultWriterFilter::writePartitionPack(declared);
    const uint64_t after = Tell();
    // The footer holds no index: IndexByteCount and IndexSID read 0.
    Seek(footerStart + 60);
    static const char zeros[12] = {};
    m_stream->write(zeros, sizeof zeros);
    util::Assert(!m_stream->fail() && !m_stream->bad(), "successful write()");
    Seek(after);
}

void ZarkitPreIndexRewriter::endMetadata()
{
    ZarkitDefaultWriterFilter::endMetadata();
    if (!m_reservationPending)
        return;
    m_reservationPending = false;
    m_indexAreaPosition = Tell();
    LayOutArea();
}

void ZarkitPreIndexRewriter::startIndex()
{
    m_resumePosition = Tell();
    if (m_indexAreaPosition != 0)
        Seek(m_indexAreaPosition);
    ZarkitDefaultWriterFilter::startIndex();
}

void ZarkitPreIndexRewriter::endIndex()
{
    ZarkitDefaultWriterFilter::endIndex();
    if (m_indexAreaPosition != 0)
        Seek(m_resumePosition);
}
