// Writers that wrap another writer of the MXF kit: each sees every event of
// the file, may keep notes or rewrite bytes already written, and passes the
// event on. The footer-partition rewriter goes directly over the kit's own
// writer of a seekable output.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "ZarkitWriter.h"

class ZarkitWriterFilter : public zarkit::ZarkitWriter
{
public:
    virtual void setWriter(std::shared_ptr<zarkit::ZarkitWriter> writer) = 0;
    virtual std::shared_ptr<zarkit::ZarkitWriter> getWriter() const = 0;
};

// Passes every operation to the wrapped writer unchanged.
class ZarkitDefaultWriterFilter : public ZarkitWriterFilter
{
public:
    explicit ZarkitDefaultWriterFilter(std::shared_ptr<zarkit::ZarkitWriter> next) : m_next(std::move(next)) {}

    void setWriter(std::shared_ptr<zarkit::ZarkitWriter> writer) override { m_next = std::move(writer); }
    std::shared_ptr<zarkit::ZarkitWriter> getWriter() const override { return m_next; }

    uint64_t position() const override { return m_next->position(); }
    std::ostream& stream() override { return m_next->stream(); }
    void startFile() override { m_next->startFile(); }
    void setMetadataFactory(std::shared_ptr<zarkit::MXFMetadataModelFactory> factory) override
    {
        m_next->setMetadataFactory(std::move(factory));
    }
    std::shared_ptr<zarkit::MXFMetadataModelFactory> getMetadataFactory() const override
    {
        return m_next->getMetadataFactory();
    }
    void metadataModel(std::vector<std::shared_ptr<zarkit::MetadataRoot>>& model) override
    {
        m_next->metadataModel(model);
    }
    void startMetadata() override { m_next->startMetadata(); }
    void endMetadata() override { m_next->endMetadata(); }
    void metadataBytes(const uint8_t* data, size_t length) override { m_next->metadataBytes(data, length); }
    void startIndex() override { m_next->startIndex(); }
    void endIndex() override { m_next->endIndex(); }
    void endFile() override { m_next->endFile(); }
    void writeKLV(const zarkit::KLVKey& key, const uint8_t* value, uint64_t length) override
    {
        m_next->writeKLV(key, value, length);
    }
    void writeBytes(const std::vector<uint8_t>& bytes) override { m_next->writeBytes(bytes); }
    void writePartitionPack(const zarkit::PartitionPack& pack) override { m_next->writePartitionPack(pack); }
    void writeSet(const zarkit::KLVKey& setKey, const std::vector<zarkit::LocalItem>& items) override
    {
        m_next->writeSet(setKey, items);
    }
    void writePrimer() override { m_next->writePrimer(); }
    void writeIndexTableSegment(const zarkit::IndexTableSegment& segment) override
    {
        m_next->writeIndexTableSegment(segment);
    }
    void writeFill(uint64_t total) override { m_next->writeFill(total); }
    void fillToKAG(uint64_t partitionStart, uint32_t kag) override { m_next->fillToKAG(partitionStart, kag); }
    void writeRandomIndexPack(const std::vector<zarkit::RandomIndexEntry>& entries) override
    {
        m_next->writeRandomIndexPack(entries);
    }
    void overwrite(uint64_t offset, const std::vector<uint8_t>& bytes) override { m_next->overwrite(offset, bytes); }
    void setItemObserver(std::function<void(const zarkit::KLVKey&, uint64_t, uint64_t)> observer) override
    {
        m_next->setItemObserver(std::move(observer));
    }

private:
    std::shared_ptr<zarkit::ZarkitWriter> m_next;
};

// Notes where each partition pack starts and, when the file ends, writes the
// footer partition's offset into the FooterPartition field of every pack.
// Offsets count from the stream position at the file's start.
class ZarkitFooterPartitionOffsetRewriter : public ZarkitDefaultWriterFilter
{
public:
    ZarkitFooterPartitionOffsetRewriter(std::shared_ptr<std::ostream> stream, std::shared_ptr<zarkit::ZarkitWriter> next)
        : ZarkitDefaultWriterFilter(std::move(next)), m_stream(std::move(stream))
    {
    }

    void startFile() override;
    void writePartitionPack(const zarkit::PartitionPack& pack) override;
    // Passed on first; then the packs are patched.
    void endFile() override;

    const std::vector<uint64_t>& PartitionOffsets() const { return m_partitionOffsets; }

private:
    uint64_t Tell();

    std::shared_ptr<std::ostream> m_stream;
    uint64_t m_fileStart = 0;
    std::vector<uint64_t> m_partitionOffsets;
};

// Writes the last offset (the footer's) big-endian 44 bytes after the start
// of each listed pack: key 16, length 4, versions 4, KAG 4, this and previous
// partition 16. The stream stays where the last write ended.
void PatchFooterPartitionOffsets(std::ostream& stream, uint64_t fileStart, const std::vector<uint64_t>& offsets);
