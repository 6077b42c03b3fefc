// A passive handler of every kit interface that keeps what a read delivers:
// header metadata, non-real-time metadata, partition packs, index table
// segments and the content package being delivered. It never drives a
// reader; its members are read on the reader's thread after the reader's
// call returns.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "ZarkitHandlers.h"
#include "ZarkitMasterMetadata.h"
#include "ZarkitSourceBuffer.h"
#include "ZarkitTypes.h"

// The bytes of one essence element.
class SourceBuffer : public zarkit::ZarkitSourceBuffer
{
public:
    SourceBuffer(const uint8_t* data, size_t length);
    ~SourceBuffer() override = default;
    const uint8_t* data() const override;
    size_t size() const override;

private:
    std::vector<uint8_t> m_bytes;
};

// A partition pack as delivered: key, record and file offset.
class PartitionPack
{
public:
    PartitionPack(const zarkit::KLVKey& key, const zarkit::PartitionPack& pack, uint64_t offset);
    virtual ~PartitionPack() = default;

    std::array<uint8_t, 16> getKey() const { return m_key.bytes; }
    // Header 0x02, body 0x03, footer 0x04.
    uint8_t getKind() const { return m_key[13]; }
    // Open or closed, complete or incomplete.
    uint8_t getStatus() const { return m_key[14]; }
    zarkit::PartitionPack getPack() const { return m_pack; }
    uint64_t getOffset() const { return m_offset; }

private:
    zarkit::KLVKey m_key;
    zarkit::PartitionPack m_pack;
    uint64_t m_offset = 0;
};

// The elements of one content package.
class EditUnit
{
public:
    virtual ~EditUnit() = default;
    virtual void clear();
    virtual std::shared_ptr<zarkit::MXFSDTICPSystemMetadata> getSystemMetadata() const { return m_systemMetadata; }
    virtual std::vector<zarkit::MXFMetadataItem> getFirstItemList() const { return m_firstItems; }
    virtual bool hasSecondItemList() const { return !m_secondItems.empty(); }
    virtual std::vector<zarkit::MXFMetadataItem> getSecondItemList() const { return m_secondItems; }
    virtual std::shared_ptr<zarkit::ZarkitSourceBuffer> getPicture() const { return m_picture; }
    // Empty when `index` is not below the number of sound elements.
    virtual std::shared_ptr<zarkit::ZarkitSourceBuffer> getSound(uint32_t index) const;
    virtual std::shared_ptr<zarkit::ZarkitSourceBuffer> getData() const { return m_data; }

private:
    friend class MxfSplitter;
    std::shared_ptr<zarkit::MXFSDTICPSystemMetadata> m_systemMetadata;
    std::vector<zarkit::MXFMetadataItem> m_firstItems;
    std::vector<zarkit::MXFMetadataItem> m_secondItems;
    std::shared_ptr<SourceBuffer> m_picture;
    std::vector<std::shared_ptr<SourceBuffer>> m_sounds;
    std::shared_ptr<SourceBuffer> m_data;
};

// Passes the non-real-time metadata notification on under another name, so
// that the splitter can keep the bytes in a member of the notification's name.
class NrtMetadataRelay : public zarkit::ZarkitMetadataHandler
{
public:
    void nrtMetadata(const uint8_t* data, size_t length) final { nrtMetadataDelivered(data, length); }

protected:
    virtual void nrtMetadataDelivered(const uint8_t* data, size_t length) = 0;
};

class MxfSplitter : public NrtMetadataRelay,
                    public zarkit::MXFStructureHandler,
                    public zarkit::MXFIndexHandler,
                    public zarkit::MXFGCStructureHandler,
                    public zarkit::MXFSDTICPSystemHandler,
                    public zarkit::MXFGCEssenceHandler
{
public:
    MxfSplitter() = default;
    ~MxfSplitter() override;

    // Header metadata.
    void startHeaderMetadata(const zarkit::PartitionPack& pack) override;
    void headerMetadata(const std::vector<std::shared_ptr<zarkit::MetadataRoot>>& roots) override;
    void nrtMetadataDelivered(const uint8_t* data, size_t length) override;

    // Structure.
    void startStructure() override;
    void partitionPack(const zarkit::KLVKey& key, const zarkit::PartitionPack& pack, uint64_t offset) override;

    // Index.
    void startIndex() override;
    void indexTableSegment(const zarkit::IndexTableSegment& segment) override;

    // Content packages.
    void startContentPackage(uint32_t bodySID, uint64_t offset) override;

    // System items.
    void systemMetadataPack(const zarkit::MXFSDTICPSystemMetadata& pack) override;
    void packageMetadata(const std::vector<zarkit::MXFMetadataItem>& items) override;
    void pictureMetadata(const std::vector<zarkit::MXFMetadataItem>& items) override;

    // Essence: SDTI-CP compatible picture, sound and data items and
    // generic-container picture, sound, data and compound items pass.
    bool acceptElement(const zarkit::KLVKey& key) override;
    void pictureElement(const zarkit::KLVKey& key, const uint8_t* data, size_t length) override;
    void soundElement(const zarkit::KLVKey& key, const uint8_t* data, size_t length) override;
    void dataElement(const zarkit::KLVKey& key, const uint8_t* data, size_t length) override;
    void compoundElement(const zarkit::KLVKey& key, const uint8_t* data, size_t length) override;

    std::shared_ptr<zarkit::ZarkitMasterMetadata> masterMetadata;
    std::vector<uint8_t> nrtMetadata;
    std::vector<PartitionPack> partitions;
    std::vector<zarkit::IndexTableSegment> indexSegments;
    std::shared_ptr<EditUnit> currentEditUnit;
};
