#include "ReaderCore.h"
#include "ZarkitReader.h"

namespace zarkit {

namespace {

// Partitions that another reader's pass reports become known to this one.
class StructureSink : public MXFStructureHandler {
public:
    explicit StructureSink(ReaderCore *core) : m_core(core) {}
    void partitionPack(const KLVKey &, const PartitionPack &pack, uint64_t essenceOffset) override
    {
        PartitionInfo p;
        p.pack = pack;
        p.essenceOffset = essenceOffset;
        // The pack's own place, as the reader that met it found it.
        p.offset = pack.thisPartition;
        p.essenceStart = pack.thisPartition + essenceOffset + pack.headerByteCount + pack.indexByteCount;
        m_core->addPartition(p);
    }

private:
    ReaderCore *m_core;
};

class IndexSink : public MXFIndexHandler {
public:
    explicit IndexSink(ReaderCore *core) : m_core(core) {}
    void indexTableSegment(const IndexTableSegment &segment) override { m_core->addIndexLocation(segment.fileOffset); }

private:
    ReaderCore *m_core;
};

} // namespace

ZarkitReader::ZarkitReader(std::shared_ptr<ReaderCore> core) : m_core(std::move(core)) {}
ZarkitReader::~ZarkitReader() = default;

void ZarkitReader::setStructureHandler(std::shared_ptr<MXFStructureHandler> h) { m_core->structure = std::move(h); }
void ZarkitReader::setMetadataHandler(std::shared_ptr<MXFMetadataModelHandler> h) { m_core->metadata = std::move(h); }
void ZarkitReader::setIndexHandler(std::shared_ptr<MXFIndexHandler> h) { m_core->index = std::move(h); }
void ZarkitReader::setGCStructureHandler(std::shared_ptr<MXFGCStructureHandler> h) { m_core->gcStructure = std::move(h); }
void ZarkitReader::setEssenceHandler(std::shared_ptr<MXFGCEssenceHandler> h) { m_core->essence = std::move(h); }
void ZarkitReader::setSystemHandler(std::shared_ptr<MXFSDTICPSystemHandler> h) { m_core->system = std::move(h); }
void ZarkitReader::setErrorHandler(std::shared_ptr<ErrorHandler> h) { m_core->errors = std::move(h); }

void ZarkitReader::read() { m_core->sequentialRead(); }

const std::vector<PartitionInfo> &ZarkitReader::partitions() const { return m_core->partitions; }

ZarkitRandomReader::ZarkitRandomReader(std::shared_ptr<ReaderCore> core)
    : ZarkitReader(std::move(core))
{
    m_core->structureSink = std::make_unique<StructureSink>(m_core.get());
    m_core->indexSink = std::make_unique<IndexSink>(m_core.get());
}

ZarkitRandomReader::~ZarkitRandomReader() = default;

void ZarkitRandomReader::readHeader()
{
    m_core->refreshSize();
    m_core->readHeader();
}

void ZarkitRandomReader::parse(int start) { m_core->locate(start); }

void ZarkitRandomReader::continueParse(bool report)
{
    m_core->refreshSize();
    if (!m_core->headerRead) {
        m_core->locate(-1);
        return;
    }
    // A file located through its footer is complete: nothing more to follow.
    if (m_core->walking())
        m_core->walk(report);
}

void ZarkitRandomReader::readIndex(uint32_t indexSID, bool all) { m_core->readIndex(indexSID, all); }

void ZarkitRandomReader::readEssence(uint32_t bodySID, int64_t fromOffset) { m_core->readEssence(bodySID, fromOffset); }

std::shared_ptr<MXFStructureHandler> ZarkitRandomReader::structureSink()
{
    // Shares ownership with this reader, so the sink lives while either does.
    return std::shared_ptr<MXFStructureHandler>(m_core, m_core->structureSink.get());
}

std::shared_ptr<MXFIndexHandler> ZarkitRandomReader::indexSink()
{
    return std::shared_ptr<MXFIndexHandler>(m_core, m_core->indexSink.get());
}

const std::vector<std::shared_ptr<MetadataRoot>> &ZarkitRandomReader::headerRoots() const { return m_core->roots; }

ZarkitSequentialReader::ZarkitSequentialReader(std::shared_ptr<ReaderCore> core) : ZarkitReader(std::move(core)) {}
ZarkitSequentialReader::~ZarkitSequentialReader() = default;

std::shared_ptr<ZarkitRandomReader> createZarkitRandomReader(std::shared_ptr<std::istream> input,
                                                             ZarkitValidationMode mode)
{
    if (!input || !*input)
        throw Error("random reader: input stream is not good");
    return std::shared_ptr<ZarkitRandomReader>(new ZarkitRandomReader(std::make_shared<ReaderCore>(input, mode)));
}

std::shared_ptr<ZarkitSequentialReader> createZarkitReader(std::shared_ptr<std::istream> input,
                                                           ZarkitValidationMode mode)
{
    if (!input || !*input)
        throw Error("sequential reader: input stream is not good");
    return std::shared_ptr<ZarkitSequentialReader>(
        new ZarkitSequentialReader(std::make_shared<ReaderCore>(input, mode)));
}

} // namespace zarkit
