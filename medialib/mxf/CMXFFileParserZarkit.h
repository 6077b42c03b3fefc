// The handler object through which an MXF file is read with the kit: one
// object that is every handler the kit's readers call, holding what the
// reading learns (descriptors, durations, partitions, the index state) and
// turning it into the media file's channels, formats and maps.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "ZarkitAcquisitionMetadata.h"
#include "ZarkitHandlers.h"
#include "ZarkitHeaderMetadata.h"
#include "ZarkitMasterMetadata.h"
#include "ZarkitReader.h"
#include "mxf/CZtLumriMXFFileZarkit.h"

class CIpeByteStream;
class CMediaFile;
class CLumriVideoFormat;
class CLumriFrameMap;
class CLumriVariableFrameSizeMap;
class CLumriVariableSamplePacketSizeMap;
class CLumriAudioFormat;
class CXMFMetaChannel;

// Result codes of the MXF parser, beside the media file's own.
enum : int32_t {
    kMxfKitError = 6,
    kMxfReadError = 8,
    kMxfIndexError = 9,
};

// Essence container kinds of the picture track.
enum MxfEssenceKind : int32_t {
    kEssenceUnknown = -1,
    kEssenceD10 = 0,
    kEssenceDV = 1,
    kEssenceMpegFrame = 2,
    kEssenceMpegGop = 3,
    kEssencePrivate4 = 4,
    kEssenceAvc = 5,
    kEssenceAac15 = 15,
    kEssencePrivate16 = 16,
    kEssenceVC3 = 17,
    kEssenceUncompressed = 18,
    kEssencePrivate19 = 19,
    kEssenceProRes = 20,
};

// The OP-Atom operational pattern (version and zero bytes ignored).
bool IsOpAtom(const zarkit::KLVKey& label);
// The essence container kind of a label, -1 when none.
int32_t EssenceKindOfLabel(const zarkit::KLVKey& label);
// Moves past the key and BER length of the KLV triplet at *data; false when
// the length field is malformed or the value is longer than the bytes.
bool UnwrapKlvFrame(const CLumriVideoFormat* format, const uint8_t** data, int32_t* size);
// Frame map hooks of MPEG essence indexed one GOP per index unit: where a
// frame's unit lies, and the unit's bytes split into its frames.
bool GetGopUnit(CLumriFrameMap* map, uint64_t context, uint64_t frameNumber, uint64_t* unitStart, int32_t* unitSize);
bool SplitGopFrames(CLumriFrameMap* map, uint64_t context, uint64_t frameNumber, const uint8_t* data, uint32_t size);
// 1 .. 5 for the known camera makers named in the text, else 0.
int CameraMakerFromName(const std::string& name);

// The first element of a collection that is of kind T, empty when none.
template <typename T, typename Object, typename Count, typename At>
std::shared_ptr<T> FindFirstOfKind(const std::shared_ptr<Object>& object, Count count, At at)
{
    if (!object)
        return nullptr;
    for (size_t i = 0; i < ((*object).*count)(); ++i)
        if (auto found = std::dynamic_pointer_cast<T>(((*object).*at)(i)))
            return found;
    return nullptr;
}

class CMXFFileParserZarkit : public zarkit::MXFStructureHandler,
                             public zarkit::ZarkitMetadataHandler,
                             public zarkit::MXFIndexHandler,
                             public zarkit::MXFGCStructureHandler,
                             public zarkit::MXFGCEssenceHandler,
                             public zarkit::MXFSDTICPSystemHandler,
                             public std::enable_shared_from_this<CMXFFileParserZarkit>
{
public:
    struct PartitionEntry
    {
        zarkit::PartitionPack pack;
        uint64_t essenceOffset = 0;
    };
    struct PendingFrameEntry
    {
        uint64_t offset = 0;
        uint32_t size = 0;
        uint8_t type = 0;
        uint32_t number = 0;
        bool valid = false;
    };
    // Where an essence element of the first edit unit lies, relative to
    // its key: the key and length bytes, the element's end, and the key's
    // distance from the edit unit start.
    struct EssenceElement
    {
        uint32_t headerLength = 0;
        uint64_t end = 0;
        uint64_t keyOffset = 0;
    };

    CMXFFileParserZarkit();
    ~CMXFFileParserZarkit() override;

    void Reset(CMediaFile* file);

    // The three drivers; 0, 1 for a stream that is not good, 6 after a kit
    // or format error.
    int32_t ParseRandom(CMediaFile* file);
    int32_t ParseSequential(CMediaFile* file);
    int32_t ParseIncremental(CMediaFile* file);
    // Follows what a growing file gained; 0, or 6 after a kit error.
    int32_t ContinueParse(CMediaFile* file);
    void FlushPendingFrame();
    void AppendAcquisitionMetadata(const std::vector<std::shared_ptr<zarkit::AcquisitionMetadataObject>>& items);
    // The camera values of the objects join channel 0's camera metadata
    // (values already there stay); a RAW picture of the generic RAW codec
    // takes the camera model the user sets name. Throws lookup codes.
    void ApplyCameraMetadata(const std::vector<std::shared_ptr<zarkit::AcquisitionMetadataObject>>& items);
    void ReleaseReader() { randomReader.reset(); }
    // The stream that the index builders read essence keys from; the
    // drivers set it themselves, a builder called alone needs it given.
    void SetInput(std::shared_ptr<std::istream> stream) { input = std::move(stream); }

    int32_t InsertVideoFormat(const std::shared_ptr<zarkit::FileDescriptor>& descriptor, uint32_t channelId);
    int32_t InsertAudioFormat(const std::shared_ptr<zarkit::SoundDescriptor>& descriptor, uint32_t channelId);
    void InitAudioCadence();
    void ApplyMasterMetadata(const std::shared_ptr<zarkit::Preface>& preface, CLumriVideoFormat* format);
    void ReadNRTMetadata();
    void ReadCodecData();
    // The capture rate and 2:3 pull-down that a DV clip's NRT text names.
    void ApplyPullDown(CXMFMetaChannel* video, CLumriVideoFormat* format, CLumriFrameMap*& map);

    // What a parse learnt, for the media file and for tests.
    int32_t GetEssenceKind() const { return essenceKind; }
    bool IsOpenFile() const { return openFile; }
    bool IsCountFromIndex() const { return countFromIndex; }
    int64_t GetEditUnitCount() const { return editUnitCount; }
    int64_t GetDuration() const { return duration; }
    int64_t GetOrigin() const { return origin; }
    uint32_t GetIndexSID() const { return indexSID; }
    int32_t GetIndexSegmentCount() const { return indexSegmentCount; }
    const std::vector<PartitionEntry>& GetPartitions() const { return partitions; }
    const std::array<uint32_t, 5>& GetAudioCadence() const { return audioCadence; }
    const zarkit::KLVKey& GetOperationalPattern() const { return operationalPattern; }
    const std::shared_ptr<zarkit::ZarkitMasterMetadata>& GetMasterMetadata() const { return masterMetadata; }

    // Kit notifications.
    void startStructure() override;
    void partitionPack(const zarkit::KLVKey& key, const zarkit::PartitionPack& pack, uint64_t essenceOffset) override;
    void partitionKey(const zarkit::KLVKey& key) override;
    void headerMetadata(const std::vector<std::shared_ptr<zarkit::MetadataRoot>>& roots) override;
    void nrtMetadata(const uint8_t* data, size_t length) override;
    void startIndex() override;
    void indexTableSegment(const zarkit::IndexTableSegment& segment) override;
    bool acceptElement(const zarkit::KLVKey& key) override;
    void dataElement(const zarkit::KLVKey& key, const uint8_t* data, size_t length) override;
    void pictureMetadata(const std::vector<zarkit::MXFMetadataItem>& items) override;

    // Index builders; they throw int result codes.
    void BuildConstantIndex(const zarkit::IndexTableSegment& segment, CLumriVariableFrameSizeMap* frames,
                            const std::vector<CLumriVariableSamplePacketSizeMap*>& samples);
    void BuildOpAtomIndex(const zarkit::IndexTableSegment& segment, CLumriVariableFrameSizeMap* frames,
                          const std::vector<CLumriVariableSamplePacketSizeMap*>& samples);
    void BuildVariableIndex(const zarkit::IndexTableSegment& segment, CLumriVariableFrameSizeMap* frames,
                            const std::vector<CLumriVariableSamplePacketSizeMap*>& samples);
    void BuildGopIndex(const zarkit::IndexTableSegment& segment, CLumriVariableFrameSizeMap* frames,
                       const std::vector<CLumriVariableSamplePacketSizeMap*>& samples);

    // Frame type of an index entry's flags.
    static uint8_t FrameTypeOfFlags(uint8_t flags);

private:
    template <typename Base>
    std::shared_ptr<Base> As()
    {
        return std::shared_ptr<Base>(shared_from_this(), static_cast<Base*>(this));
    }
    // Registers this object's bases with a reader, in the kit's order.
    void RegisterAll(zarkit::ZarkitReader& reader);
    int32_t OpenInput(CMediaFile* file, bool reportBadStream);
    // Frames in channel 0's map; 0 without one.
    uint32_t FrameCount() const;
    void ReportException(const char* prefix);
    [[noreturn]] void Fail(const std::string& text);

    void BuildVariableIndexNoSlices(const zarkit::IndexTableSegment& segment, CLumriVariableFrameSizeMap* frames,
                                    const std::vector<CLumriVariableSamplePacketSizeMap*>& samples);
    void BuildVariableIndexPictureLast(const zarkit::IndexTableSegment& segment, CLumriVariableFrameSizeMap* frames,
                                       uint32_t firstNumber);
    void AddReordered(CLumriVariableFrameSizeMap* frames, uint64_t offset, uint32_t size, uint8_t type,
                      uint32_t number);
    const PartitionEntry* PartitionForBodySID(uint32_t bodySID) const;
    uint64_t EssenceStart(const PartitionEntry* entry) const;
    // File offset of a byte of a body's essence container.
    uint64_t StreamToFile(uint32_t bodySID, uint64_t streamOffset);
    uint64_t StreamSize();
    [[noreturn]] void ReportAndThrow(const char* text, int code);
    void FindEssenceElements(uint64_t position, uint64_t length, std::vector<EssenceElement>& pictures,
                             std::vector<EssenceElement>& sounds);
    int32_t FindPictureDelta(const zarkit::IndexTableSegment& segment);
    uint32_t ReadBerLengthSize(uint64_t position);
    uint64_t ReadKlvLength(uint64_t position);
    // Key, length field and value of the picture element at a key: what a
    // frame entry covers, without the fill that may follow it. The span
    // that the index leaves for it bounds the answer (0: no bound).
    uint32_t PictureElementSize(uint64_t key, uint64_t span);
    uint32_t MeasureAudioSamples(int64_t unit, int64_t position, uint32_t channel);
    uint32_t MeasureAes3Samples(int64_t unit, int64_t position, uint32_t unitSize, uint32_t headerLength,
                                uint32_t channel);
    uint32_t CompressedAudioSamples(uint32_t channel, int64_t unit);
    bool ReadAt(uint64_t position, uint8_t* buffer, size_t count, size_t* got = nullptr);
    zarkit::MXFRational PictureEditRate() const;
    uint32_t SoundBytesPerSample(uint32_t channel) const;

    CMediaFile* mediaFile = nullptr;
    std::shared_ptr<std::istream> input;
    int32_t pictureDelta = -1;
    std::shared_ptr<zarkit::ZarkitRandomReader> randomReader;
    std::shared_ptr<zarkit::ZarkitMasterMetadata> masterMetadata;
    // Made on the first frame that carries acquisition metadata.
    std::shared_ptr<zarkit::MXFAcquisitionMetadataModelParser> acquisitionParser;
    std::shared_ptr<zarkit::FileDescriptor> pictureDescriptor;
    std::vector<std::shared_ptr<zarkit::SoundDescriptor>> soundDescriptors;
    int32_t essenceKind = kEssenceUnknown;
    zarkit::KLVKey operationalPattern;
    int64_t editUnitCount = 0;
    int64_t origin = 0;
    int64_t duration = 0;
    bool countFromIndex = false;
    int64_t indexedEnd = -1;
    std::vector<PartitionEntry> partitions;
    int32_t indexSegmentCount = 0;
    int64_t audioSampleTotal = 0;
    std::array<uint32_t, 5> audioCadence{};
    PendingFrameEntry pendingFrame;
    bool openFile = false;
    uint32_t indexSID = 0;
    bool rgbPicture = false;
    // Body offset and file offset of each essence stretch of one body.
    std::vector<std::pair<uint64_t, uint64_t>> bodyMap;
    uint32_t bodyMapSID = 0;
    size_t bodyMapPartitions = SIZE_MAX;
    // Bytes of the file around the picture keys last read, so that small
    // frames close together cost one read for many of them.
    std::vector<uint8_t> headerWindow;
    uint64_t headerWindowOffset = 0;
};

// Forwards index notifications to an index handler it does not own.
struct IndexGrabber : public zarkit::MXFIndexHandler
{
    explicit IndexGrabber(zarkit::MXFIndexHandler* to) : target(to) {}
    void startIndex() override { target->startIndex(); }
    void endIndex() override { target->endIndex(); }
    void indexTableSegment(const zarkit::IndexTableSegment& segment) override { target->indexTableSegment(segment); }
    zarkit::MXFIndexHandler* target;
};

// Ends a sequential read where the essence begins.
class StartEssenceThrower : public zarkit::MXFGCStructureHandler
{
public:
    struct exception
    {
    };
    void startEssence() override { throw exception(); }
};
