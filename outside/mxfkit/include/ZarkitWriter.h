// The writing side of the MXF kit. `ZarkitWriter` serialises KLV items,
// partition packs, the primer and header metadata sets, index table
// segments, fill and the random index pack into a stream. `ZarkitDriver`
// lays out an OP1a file of frame-wrapped essence: header partition with
// header metadata, the content packages one edit unit at a time (in one body
// partition, or in the header partition itself), a footer partition with
// the index table, and the random index pack; at `finish` it rewrites the
// header metadata with the final durations and closes every partition. The
// index table is sent between startIndex and endIndex, so a writer filter
// can put it into an area it reserved earlier. Failures throw
// `zarkit::Error`.
#pragma once

#include "ZarkitTypes.h"

#include <array>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace zarkit {

class MetadataRoot;
class MXFMetadataModelFactory;

// Source of the 16-byte instance UIDs of header metadata sets.
class MXFUIDGenerator {
public:
    virtual ~MXFUIDGenerator() = default;
    virtual Binary16 generate() = 0;
};

namespace labels {
extern const KLVKey op1a;
extern const KLVKey avcFrameWrapped;     // essence container: AVC byte stream, frame wrapped
extern const KLVKey bwfFrameWrapped;     // essence container: broadcast wave, frame wrapped
extern const KLVKey pictureElementAvc;   // element key, last byte = element number
extern const KLVKey ancFrameWrapped;     // essence container: ANC data (SMPTE 436), frame wrapped
extern const KLVKey ancElement;          // ANC data element key
extern const KLVKey systemMetadataPack;  // system item of a content package
extern const KLVKey soundElementBwf;     // element key, byte 13 = count, last byte = element number
extern const KLVKey randomIndexPack;
extern const KLVKey fill;
extern const KLVKey headerNrtMetadata;   // NRT text in the header metadata area
} // namespace labels

// A local set item: tag and value bytes as stored.
struct LocalItem {
    uint16_t tag = 0;
    std::vector<uint8_t> value;
};

// Big-endian value builders for local set items.
namespace item {
std::vector<uint8_t> u8(uint8_t v);
std::vector<uint8_t> u16(uint16_t v);
std::vector<uint8_t> u32(uint32_t v);
std::vector<uint8_t> u64(uint64_t v);
std::vector<uint8_t> rational(MXFRational r);
std::vector<uint8_t> timestamp(const MXFTimestamp &t);
std::vector<uint8_t> ul(const KLVKey &k);
std::vector<uint8_t> uid(const Binary16 &u);
std::vector<uint8_t> umid(const UMID &u);
std::vector<uint8_t> utf16(const std::u16string &text);
// A batch: count, element size, elements.
std::vector<uint8_t> batch(const std::vector<std::vector<uint8_t>> &elements, uint32_t elementSize);
} // namespace item

// Writer filters derive from this class: every operation is virtual, so a
// filter sees each one, may keep notes or rewrite bytes, and passes it on to
// the writer it wraps.
class ZarkitWriter {
public:
    explicit ZarkitWriter(std::shared_ptr<std::ostream> out);
    virtual ~ZarkitWriter() = default;

    // The stream's own position: a filter may move the stream between events
    // (to fill an index area reserved earlier), and writing goes on there.
    virtual uint64_t position() const;
    virtual std::ostream &stream() { return *m_out; }

    // The driver's first and last calls for a file: before the header
    // partition pack, and after everything is written and flushed.
    virtual void startFile() {}
    virtual void endFile() {}

    // The factory that codes header metadata sets (the kit's default factory
    // when none is set). Set on the head of a chain before the file starts.
    virtual void setMetadataFactory(std::shared_ptr<MXFMetadataModelFactory> factory) { m_factory = std::move(factory); }
    virtual std::shared_ptr<MXFMetadataModelFactory> getMetadataFactory() const { return m_factory; }
    // The header metadata model, the Preface first, before it is coded: at the
    // first write and at the rewrite at finish. Filters may edit it in place.
    virtual void metadataModel(std::vector<std::shared_ptr<MetadataRoot>> &model) { (void)model; }
    // Around the coded header metadata of the header partition. Bytes handed
    // to metadataBytes before endMetadata returns go into the room left in
    // the header metadata area, as one element of the header NRT key, which
    // the reader reports as NRT metadata. endMetadata fills the rest of the
    // HeaderByteCount that the last partition pack declared; bytes that
    // overrun it, or leave less than a fill item, are refused.
    virtual void startMetadata();
    virtual void endMetadata();
    virtual void metadataBytes(const uint8_t *data, size_t length);

    // Around an index table. The table takes exactly the IndexByteCount that
    // the last partition pack declared, counted from startIndex: segments,
    // then fill at endIndex. A segment that would cross that end is refused
    // before it is written. Nothing is padded when the pack declared none.
    virtual void startIndex();
    virtual void endIndex();

    // Writes key, a BER length of 4 bytes (9 above 16 MiB) and the value.
    virtual void writeKLV(const KLVKey &key, const uint8_t *value, uint64_t length);
    // Bytes serialised elsewhere (header metadata made in memory).
    virtual void writeBytes(const std::vector<uint8_t> &bytes) { put(bytes.data(), bytes.size()); }
    // The pack, then fill up to its KAG: what follows starts on the grid.
    virtual void writePartitionPack(const PartitionPack &pack);
    virtual void writeSet(const KLVKey &setKey, const std::vector<LocalItem> &items);
    // Every local tag the header metadata uses, with its item label.
    virtual void writePrimer();
    virtual void writeIndexTableSegment(const IndexTableSegment &segment);
    // One fill item of exactly `total` bytes (at least 20).
    virtual void writeFill(uint64_t total);
    // Fill up to the next multiple of the KAG after the partition start.
    virtual void fillToKAG(uint64_t partitionStart, uint32_t kag);
    virtual void writeRandomIndexPack(const std::vector<RandomIndexEntry> &entries);
    // Rewrites bytes at an earlier offset, then returns to the end.
    virtual void overwrite(uint64_t offset, const std::vector<uint8_t> &bytes);

    // Observers of what is written: (key, offset of the key, total length).
    virtual void setItemObserver(std::function<void(const KLVKey &, uint64_t, uint64_t)> observer)
    {
        m_observer = std::move(observer);
    }

protected:
    // For filters, which write through the writer they wrap.
    ZarkitWriter() = default;

private:
    void put(const uint8_t *data, size_t n);
    // Fill from here to `start + length`; `what` names the area in the error.
    void closeArea(uint64_t start, uint64_t length, const char *what);
    std::shared_ptr<std::ostream> m_out;
    // What the last partition pack declared, and where the areas began.
    uint64_t m_declaredHeaderBytes = 0, m_declaredIndexBytes = 0;
    uint64_t m_metadataStart = 0, m_indexStart = 0;
    bool m_inMetadata = false, m_inIndex = false;
    std::function<void(const KLVKey &, uint64_t, uint64_t)> m_observer;
    std::shared_ptr<MXFMetadataModelFactory> m_factory;
};

std::shared_ptr<ZarkitWriter> createZarkitWriter(std::shared_ptr<std::ostream> out);

// Value of a partition pack as stored (without key and length).
std::vector<uint8_t> encodePartitionPack(const PartitionPack &pack);
KLVKey partitionKey(PartitionKind kind, uint8_t status);

struct PictureTrackDescription {
    KLVKey essenceContainer;
    KLVKey pictureEssenceCoding;
    uint32_t storedWidth = 0, storedHeight = 0;   // per field for separate fields
    uint32_t displayWidth = 0, displayHeight = 0;
    uint8_t frameLayout = 0;                      // 0 full frame, 1 separate fields
    MXFRational aspectRatio{16, 9};
    std::vector<int32_t> videoLineMap{42, 0};
    uint32_t componentDepth = 10;
    uint32_t horizontalSubsampling = 2, verticalSubsampling = 1;
    KLVKey colorPrimaries, transferCharacteristic, codingEquations; // zero: not written
};

struct SoundTrackDescription {
    uint32_t channels = 1;
    uint32_t quantizationBits = 24;
    MXFRational samplingRate{48000, 1};
};

// Everything the driver writes that is not essence.
struct ZarkitDriverConfiguration {
    MXFRational editRate{25, 1};
    int64_t startTimecode = 0;        // frames
    uint16_t roundedTimecodeBase = 25;
    bool dropFrame = false;
    UMID materialPackage, filePackage;
    std::u16string materialName;
    std::u16string companyName = u"Kuvo", productName = u"KuFileIO", versionString = u"1.0";
    Binary16 productUID{};
    MXFTimestamp created;
    uint32_t kag = 512;
    bool hasPicture = true;
    PictureTrackDescription picture;
    std::vector<SoundTrackDescription> sound;
    std::shared_ptr<MXFUIDGenerator> uids;
    // The essence follows the header metadata in the header partition (its
    // BodySID set there) and there is no body partition. The index table
    // goes behind the footer partition pack either way; a writer filter may
    // move it into an area that it reserves.
    bool essenceInHeaderPartition = false;
    uint32_t indexSID = 2;
    // The clip's NRT XML document; when not empty it goes into a generic
    // stream partition of its own before the footer.
    std::string nrtXml;
    // Bytes reserved in the header metadata area behind the coded sets, for
    // what the writer chain adds there (metadataBytes); the rest is fill.
    uint64_t headerMetadataRoom = 0;
    // Every edit unit starts with a system item carrying the source's user
    // time stamp.
    bool systemItem = false;
    // Every edit unit ends with an ANC data element (the source's data bytes,
    // or an empty packet list), described by a data track of its own.
    bool ancData = false;
    // Extra items per set class (by the set key's byte 14), written after the
    // driver's own: the hook of writer filters that add properties.
    std::function<void(uint8_t setKind, std::vector<LocalItem> &items)> extendSet;
};

// The buffers of one edit unit: the picture, then one per sound track.
class ZarkitSource {
public:
    virtual ~ZarkitSource() = default;
    void setPicture(const uint8_t *data, size_t length) { picture = {data, length}; }
    void setSound(size_t track, const uint8_t *data, size_t length)
    {
        if (sound.size() <= track)
            sound.resize(track + 1);
        sound[track] = {data, length};
    }
    struct Span {
        const uint8_t *data = nullptr;
        size_t length = 0;
    };
    Span picture;
    std::vector<Span> sound;
    // The edit unit's ANC data element value (SMPTE 436 packet list).
    Span data;
    // The user date/time stamp of the system item (SMPTE 331M, 17 bytes).
    std::array<uint8_t, 17> userStamp{};
};

class ZarkitDriver {
public:
    ZarkitDriver(std::shared_ptr<ZarkitSource> source, std::shared_ptr<ZarkitDriverConfiguration> configuration);

    // Writes the header partition; before the first edit unit.
    void attachWriter(std::shared_ptr<ZarkitWriter> writer);
    void writeEditUnit();
    // Footer, index, random index pack, final header metadata and closed
    // partition packs. The stream must be seekable.
    void finish();

    // The file will be finished without known durations: -1 in the header
    // metadata and an incomplete header partition.
    void markOpenEnded() { m_openEnded = true; }
    bool openEnded() const { return m_openEnded; }

    int64_t editUnitCount() const { return int64_t(m_entries.size()); }
    // Offsets in the essence stream of body SID 1, one per edit unit.
    const std::vector<IndexEntry> &indexEntries() const { return m_entries; }
    uint64_t bodyEssenceStart() const { return m_bodyEssenceStart; }
    uint64_t footerOffset() const { return m_footerOffset; }

private:
    std::vector<uint8_t> headerMetadata(int64_t duration);
    void writeHeaderMetadata(int64_t duration);
    void closePack(const PartitionPack &pack);

    std::shared_ptr<ZarkitSource> m_source;
    std::shared_ptr<ZarkitDriverConfiguration> m_config;
    std::shared_ptr<ZarkitWriter> m_writer;
    std::vector<Binary16> m_uids;  // drawn once, so the rewrite keeps them
    PartitionPack m_header, m_body;
    uint64_t m_headerMetadataStart = 0, m_headerMetadataLength = 0;
    uint64_t m_bodyOffset = 0, m_bodyEssenceStart = 0, m_footerOffset = 0;
    std::vector<IndexEntry> m_entries;
    std::vector<uint32_t> m_soundDeltas;
    uint64_t m_streamOffset = 0;
    bool m_finished = false;
    bool m_openEnded = false;
};

std::shared_ptr<ZarkitDriver> createZarkitDriver(std::shared_ptr<ZarkitSource> source,
                                                 std::shared_ptr<ZarkitDriverConfiguration> configuration);

// Sets FooterPartition in every partition pack of a finished file from the
// partition offsets its random index pack lists; each offset is checked
// against the file length and must hold a partition pack key. Throws on any
// inconsistency before anything is written.
void patchFooterOffsets(std::iostream &file);

} // namespace zarkit
