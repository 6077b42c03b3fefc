// Readers of MXF files. Both take the handlers by shared pointer and call them
// on the calling thread; failures are zarkit::Error (a std::exception).
//
// Every length, count and offset read from the file is checked against the
// bytes present before it is used or anything is allocated for it.
#pragma once

#include "ZarkitHandlers.h"
#include "ZarkitTypes.h"

#include <istream>
#include <memory>
#include <vector>

namespace zarkit {

// 0 reads without checks beyond those that keep the reader safe; 1 (what the
// media library passes) also refuses structural contradictions, such as a
// closed file whose footer partition is missing.
enum ZarkitValidationMode : int { ZarkitValidationLenient = 0, ZarkitValidationStrict = 1 };

// A partition as a reader located it.
struct PartitionInfo {
    PartitionPack pack;
    uint64_t offset = 0;        // file offset of the pack's key
    uint64_t essenceOffset = 0; // distance from ThisPartition to the end of the pack and its fill
    uint64_t essenceStart = 0;  // file offset of the first byte after header metadata and index
};

class ReaderCore;

class ZarkitReader {
public:
    virtual ~ZarkitReader();

    void setStructureHandler(std::shared_ptr<MXFStructureHandler> h);
    void setMetadataHandler(std::shared_ptr<MXFMetadataModelHandler> h);
    void setIndexHandler(std::shared_ptr<MXFIndexHandler> h);
    void setGCStructureHandler(std::shared_ptr<MXFGCStructureHandler> h);
    void setEssenceHandler(std::shared_ptr<MXFGCEssenceHandler> h);
    void setSystemHandler(std::shared_ptr<MXFSDTICPSystemHandler> h);
    void setErrorHandler(std::shared_ptr<ErrorHandler> h);

    // Reads the file front to back once: partitions, the first header
    // metadata, index table segments and essence, each reported as met. An
    // open file that ends inside an element ends the read quietly.
    virtual void read();

    // Partitions located so far, in file order.
    const std::vector<PartitionInfo> &partitions() const;

protected:
    explicit ZarkitReader(std::shared_ptr<ReaderCore> core);
    std::shared_ptr<ReaderCore> m_core;
};

class ZarkitRandomReader : public ZarkitReader {
public:
    ~ZarkitRandomReader() override;

    // Reads the header partition and its header metadata (structure and
    // metadata notifications). Done at most once per reader.
    void readHeader();

    // Locates the partitions and reports them; reads the header first when
    // that was not done. start 0: through the random index pack or the footer
    // when the file has them, else the header alone. start -1: the same, but
    // a file without footer (still being written) is walked element by
    // element to the last complete one.
    void parse(int start);

    // Follows what a growing file gained since the last pass: new partitions
    // (a footer included) and index table segments. With `report` false the
    // new partitions are recorded but not reported.
    void continueParse(bool report);

    // Reports the index table segments of `indexSID` (0: of every index) in
    // file order. `all` false reports only segments not reported before.
    void readIndex(uint32_t indexSID, bool all);

    // Walks the essence of body `bodySID` (0: every body) from the edit unit
    // `fromOffset` bytes into it and reports it to the generic-container,
    // essence and system handlers.
    void readEssence(uint32_t bodySID, int64_t fromOffset);

    // Sinks that feed this reader from another reader's pass (a sequential
    // header pass): partitions and index table segments they are told of
    // become known to this reader.
    std::shared_ptr<MXFStructureHandler> structureSink();
    std::shared_ptr<MXFIndexHandler> indexSink();

    // The header metadata roots read by readHeader (Preface first).
    const std::vector<std::shared_ptr<MetadataRoot>> &headerRoots() const;

private:
    friend std::shared_ptr<ZarkitRandomReader> createZarkitRandomReader(std::shared_ptr<std::istream>, ZarkitValidationMode);
    explicit ZarkitRandomReader(std::shared_ptr<ReaderCore> core);
};

class ZarkitSequentialReader : public ZarkitReader {
public:
    ~ZarkitSequentialReader() override;

private:
    friend std::shared_ptr<ZarkitSequentialReader> createZarkitReader(std::shared_ptr<std::istream>, ZarkitValidationMode);
    explicit ZarkitSequentialReader(std::shared_ptr<ReaderCore> core);
};

// Both throw zarkit::Error for a null or failed stream.
std::shared_ptr<ZarkitRandomReader> createZarkitRandomReader(std::shared_ptr<std::istream> input,
                                                             ZarkitValidationMode mode);
std::shared_ptr<ZarkitSequentialReader> createZarkitReader(std::shared_ptr<std::istream> input,
                                                           ZarkitValidationMode mode);

// BER length of a KLV element at the stream's position: the length and the
// number of bytes its field takes. Throws zarkit::Error for a short stream or
// a form other than short or 0x81 to 0x88.
struct BerLength {
    uint64_t length = 0;
    uint8_t size = 0;
};
BerLength decodeBerLength(const uint8_t *bytes, size_t available);

} // namespace zarkit
