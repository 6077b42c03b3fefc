#include "mxf/MxfSplitter.h"

#include "ZarkitHeaderMetadata.h"

using zarkit::IndexTableSegment;
using zarkit::KLVKey;
using zarkit::MetadataRoot;
using zarkit::MXFMetadataItem;
using zarkit::MXFSDTICPSystemMetadata;
using zarkit::Preface;
using zarkit::ZarkitSourceBuffer;

SourceBuffer::SourceBuffer(const uint8_t* data, size_t length)
{
    if (data && length > 0)
        m_bytes.assign(data, data + length);
}

const uint8_t* SourceBuffer::data() const
{
    return m_bytes.empty() ? nullptr : m_bytes.data();
}

size_t SourceBuffer::size() const
{
    return m_bytes.size();
}

PartitionPack::PartitionPack(const KLVKey& key, const zarkit::PartitionPack& pack, uint64_t offset)
    : m_key(key), m_pack(pack), m_offset(offset)
{
}

void EditUnit::clear()
{
    m_systemMetadata.reset();
    m_firstItems.clear();
    m_secondItems.clear();
    m_picture.reset();
    m_sounds.clear();
    m_data.reset();
}

std::shared_ptr<ZarkitSourceBuffer> EditUnit::getSound(uint32_t index) const
{
    if (index >= m_sounds.size())
        return {};
    return m_sounds[index];
}

MxfSplitter::~MxfSplitter()
{
    currentEditUnit.reset();
    indexSegments.clear();
    partitions.clear();
    nrtMetadata.clear();
    masterMetadata.reset();
}

void MxfSplitter::startHeaderMetadata(const zarkit::PartitionPack& /*pack*/)
{
    masterMetadata.reset();
    nrtMetadata.clear();
}

void MxfSplitter::headerMetadata(const std::vector<std::shared_ptr<MetadataRoot>>& roots)
{
    std::shared_ptr<Preface> preface;
    if (!roots.empty())
        preface = std::dynamic_pointer_cast<Preface>(roots.front());
    masterMetadata = zarkit::createZarkitMasterMetadata(preface);
}

void MxfSplitter::nrtMetadataDelivered(const uint8_t* data, size_t length)
{
    if (data && length > 0)
        nrtMetadata.assign(data, data + length);
}

void MxfSplitter::startStructure()
{
    partitions.clear();
}

void MxfSplitter::partitionPack(const KLVKey& key, const zarkit::PartitionPack& pack, uint64_t offset)
{
    partitions.emplace_back(key, pack, offset);
}

void MxfSplitter::startIndex()
{
    indexSegments.clear();
}

void MxfSplitter::indexTableSegment(const IndexTableSegment& segment)
{
    indexSegments.push_back(segment);
}

void MxfSplitter::startContentPackage(uint32_t /*bodySID*/, uint64_t /*offset*/)
{
    currentEditUnit = std::make_shared<EditUnit>();
}

// Items that arrive before any content package started have no edit unit to
// land in and are dropped.
void MxfSplitter::systemMetadataPack(const MXFSDTICPSystemMetadata& pack)
{
    if (currentEditUnit)
        currentEditUnit->m_systemMetadata = std::make_shared<MXFSDTICPSystemMetadata>(pack);
}

void MxfSplitter::packageMetadata(const std::vector<MXFMetadataItem>& items)
{
    if (currentEditUnit)
        currentEditUnit->m_firstItems = items;
}

void MxfSplitter::pictureMetadata(const std::vector<MXFMetadataItem>& items)
{
    if (currentEditUnit)
        currentEditUnit->m_secondItems = items;
}

bool MxfSplitter::acceptElement(const KLVKey& key)
{
    switch (key[12]) {
    case 0x05: case 0x06: case 0x07:
    case 0x15: case 0x16: case 0x17: case 0x18:
        return true;
    default:
        return false;
    }
}

void MxfSplitter::pictureElement(const KLVKey& /*key*/, const uint8_t* data, size_t length)
{
    if (currentEditUnit)
        currentEditUnit->m_picture = std::make_shared<SourceBuffer>(data, length);
}

void MxfSplitter::soundElement(const KLVKey& /*key*/, const uint8_t* data, size_t length)
{
    if (currentEditUnit)
        currentEditUnit->m_sounds.push_back(std::make_shared<SourceBuffer>(data, length));
}

void MxfSplitter::dataElement(const KLVKey& /*key*/, const uint8_t* data, size_t length)
{
    if (currentEditUnit)
        currentEditUnit->m_data = std::make_shared<SourceBuffer>(data, length);
}

void MxfSplitter::compoundElement(const KLVKey& key, const uint8_t* data, size_t length)
{
    pictureElement(key, data, length);
}
