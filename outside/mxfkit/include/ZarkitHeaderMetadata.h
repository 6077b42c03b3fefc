// Header metadata as objects. Every set of a header metadata instance becomes
// a `MetadataRoot` of the class its key names; strong references are resolved
// into owned children, so the objects form a tree below the Preface.
//
// Properties are read with has<Name>() and get<Name>(); get of a missing
// property or of a value of the wrong size throws zarkit::Error.
#pragma once

#include "ZarkitTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace zarkit {

class HeaderMetadataBuilder;

#define ZARKIT_PROPERTY(Type, Name) \
    bool has##Name() const;         \
    Type get##Name() const;

class MetadataRoot {
public:
    // One local item of the set: its local tag, the label the primer gives
    // for it, and the value as stored.
    struct Item {
        uint16_t tag = 0;
        KLVKey label;
        std::vector<uint8_t> value;
    };

    virtual ~MetadataRoot();

    const KLVKey &setKey() const { return m_setKey; }
    const Binary16 &instanceUID() const { return m_instanceUID; }
    // Short class name ("Preface", "SourcePackage", ...; "MetadataRoot" for
    // sets the kit has no class for).
    virtual const char *className() const { return "MetadataRoot"; }
    const std::vector<Item> &items() const { return m_items; }
    // Every set this one strongly refers to, property by property in stored
    // order.
    std::vector<std::shared_ptr<MetadataRoot>> getReferences() const;

    // Properties by label, the way unknown ("dark") properties are reached.
    bool hasDarkProperty(const KLVKey &label) const;
    std::vector<uint8_t> getDarkProperty(const KLVKey &label) const;
    void setDarkProperty(const KLVKey &label, const std::vector<uint8_t> &value);

    ZARKIT_PROPERTY(Binary16, GenerationUID)

protected:
    friend class HeaderMetadataBuilder;
    const Item *findTag(uint16_t tag) const;
    const Item *findLabel(const KLVKey &label) const;
    // The value of a property known by its static tag or, for properties with
    // dynamic tags, by its label. Throws when absent.
    const std::vector<uint8_t> &value(uint16_t tag, const KLVKey *label, const char *name) const;
    bool present(uint16_t tag, const KLVKey *label) const;
    // Resolved strong references of one property, in stored order.
    const std::vector<std::shared_ptr<MetadataRoot>> *children(uint16_t tag) const;
    std::shared_ptr<MetadataRoot> child(uint16_t tag, size_t index) const;
    size_t childCount(uint16_t tag) const;

    KLVKey m_setKey;
    Binary16 m_instanceUID{};
    std::vector<Item> m_items;
    struct Children {
        uint16_t tag;
        std::vector<std::shared_ptr<MetadataRoot>> objects;
    };
    std::vector<Children> m_children;
};

class Identification : public MetadataRoot {
public:
    const char *className() const override { return "Identification"; }
    ZARKIT_PROPERTY(Binary16, ThisGenerationUID)
    ZARKIT_PROPERTY(std::wstring, CompanyName)
    ZARKIT_PROPERTY(std::wstring, ProductName)
    ZARKIT_PROPERTY(MXFVersionType, ProductVersion)
    ZARKIT_PROPERTY(std::wstring, VersionString)
    ZARKIT_PROPERTY(Binary16, ProductUID)
    ZARKIT_PROPERTY(MXFTimestamp, ModificationDate)
    ZARKIT_PROPERTY(MXFVersionType, ToolkitVersion)
    ZARKIT_PROPERTY(std::wstring, Platform)
};

class Component : public MetadataRoot {
public:
    const char *className() const override { return "Component"; }
    ZARKIT_PROPERTY(KLVKey, DataDefinition)
    ZARKIT_PROPERTY(int64_t, Duration)
};

class Sequence : public Component {
public:
    const char *className() const override { return "Sequence"; }
    size_t countStructuralComponents() const;
    std::shared_ptr<Component> getStructuralComponentAt(size_t index) const;
};

class SourceClip : public Component {
public:
    const char *className() const override { return "SourceClip"; }
    ZARKIT_PROPERTY(int64_t, StartPosition)
    ZARKIT_PROPERTY(UMID, SourcePackageID)
    ZARKIT_PROPERTY(uint32_t, SourceTrackID)
};

class TimecodeComponent : public Component {
public:
    const char *className() const override { return "TimecodeComponent"; }
    ZARKIT_PROPERTY(uint16_t, RoundedTimecodeBase)
    ZARKIT_PROPERTY(int64_t, StartTimecode)
    ZARKIT_PROPERTY(bool, DropFrame)
};

class Track : public MetadataRoot {
public:
    const char *className() const override { return "Track"; }
    ZARKIT_PROPERTY(uint32_t, TrackID)
    ZARKIT_PROPERTY(uint32_t, TrackNumber)
    ZARKIT_PROPERTY(std::wstring, TrackName)
    // The track's segment (a Sequence, or a single component); empty when the
    // track has none.
    std::shared_ptr<Component> getSegment() const;
};

class TimelineTrack : public Track {
public:
    const char *className() const override { return "TimelineTrack"; }
    ZARKIT_PROPERTY(MXFRational, EditRate)
    ZARKIT_PROPERTY(int64_t, Origin)
};

class EventTrack : public Track {
public:
    const char *className() const override { return "EventTrack"; }
    ZARKIT_PROPERTY(MXFRational, EventEditRate)
};

class StaticTrack : public Track {
public:
    const char *className() const override { return "StaticTrack"; }
};

class GenericDescriptor : public MetadataRoot {
public:
    const char *className() const override { return "GenericDescriptor"; }
    size_t countLocators() const;
    std::shared_ptr<MetadataRoot> getLocatorAt(size_t index) const;
    size_t countSubDescriptors() const;
    std::shared_ptr<MetadataRoot> getSubDescriptorAt(size_t index) const;
};

class FileDescriptor : public GenericDescriptor {
public:
    const char *className() const override { return "FileDescriptor"; }
    ZARKIT_PROPERTY(uint32_t, LinkedTrackID)
    ZARKIT_PROPERTY(MXFRational, SampleRate)
    ZARKIT_PROPERTY(int64_t, ContainerDuration)
    ZARKIT_PROPERTY(KLVKey, EssenceContainer)
    ZARKIT_PROPERTY(KLVKey, Codec)
};

class PictureDescriptor : public FileDescriptor {
public:
    const char *className() const override { return "PictureDescriptor"; }
    ZARKIT_PROPERTY(uint8_t, SignalStandard)
    ZARKIT_PROPERTY(uint8_t, FrameLayout)
    ZARKIT_PROPERTY(uint32_t, StoredWidth)
    ZARKIT_PROPERTY(uint32_t, StoredHeight)
    ZARKIT_PROPERTY(int32_t, StoredF2Offset)
    ZARKIT_PROPERTY(uint32_t, SampledWidth)
    ZARKIT_PROPERTY(uint32_t, SampledHeight)
    ZARKIT_PROPERTY(int32_t, SampledXOffset)
    ZARKIT_PROPERTY(int32_t, SampledYOffset)
    ZARKIT_PROPERTY(uint32_t, DisplayHeight)
    ZARKIT_PROPERTY(uint32_t, DisplayWidth)
    ZARKIT_PROPERTY(int32_t, DisplayXOffset)
    ZARKIT_PROPERTY(int32_t, DisplayYOffset)
    ZARKIT_PROPERTY(int32_t, DisplayF2Offset)
    ZARKIT_PROPERTY(MXFRational, AspectRatio)
    ZARKIT_PROPERTY(uint8_t, ActiveFormatDescriptor)
    ZARKIT_PROPERTY(std::vector<int32_t>, VideoLineMap)
    ZARKIT_PROPERTY(KLVKey, TransferCharacteristic)
    ZARKIT_PROPERTY(KLVKey, ColorPrimaries)
    ZARKIT_PROPERTY(KLVKey, CodingEquations)
    ZARKIT_PROPERTY(uint32_t, ImageAlignmentOffset)
    ZARKIT_PROPERTY(uint32_t, ImageStartOffset)
    ZARKIT_PROPERTY(uint32_t, ImageEndOffset)
    ZARKIT_PROPERTY(uint8_t, FieldDominance)
    ZARKIT_PROPERTY(KLVKey, PictureEssenceCoding)
    // Replaces the colour primaries label, or adds the property.
    void setColourPrimaries(const KLVKey &label);
};

class CDCIPictureDescriptor : public PictureDescriptor {
public:
    const char *className() const override { return "CDCIPictureDescriptor"; }
    ZARKIT_PROPERTY(uint32_t, ComponentDepth)
    ZARKIT_PROPERTY(uint32_t, HorizontalSubsampling)
    ZARKIT_PROPERTY(uint32_t, VerticalSubsampling)
    ZARKIT_PROPERTY(uint8_t, ColorSiting)
    ZARKIT_PROPERTY(uint32_t, BlackRefLevel)
    ZARKIT_PROPERTY(uint32_t, WhiteRefLevel)
    ZARKIT_PROPERTY(uint32_t, ColorRange)
};

// MPEG video descriptor: the coding properties have dynamic tags and are
// found by label.
class MPEGVideoDescriptor : public CDCIPictureDescriptor {
public:
    const char *className() const override { return "MPEGVideoDescriptor"; }
    ZARKIT_PROPERTY(uint32_t, BitRate)
    ZARKIT_PROPERTY(uint8_t, ProfileAndLevel)
    ZARKIT_PROPERTY(uint16_t, MaxGOP)
    ZARKIT_PROPERTY(bool, ClosedGOP)
    ZARKIT_PROPERTY(bool, LowDelay)
};

class RGBAPictureDescriptor : public PictureDescriptor {
public:
    const char *className() const override { return "RGBAPictureDescriptor"; }
    ZARKIT_PROPERTY(uint32_t, ComponentMaxRef)
    ZARKIT_PROPERTY(uint32_t, ComponentMinRef)
};

class SoundDescriptor : public FileDescriptor {
public:
    const char *className() const override { return "SoundDescriptor"; }
    ZARKIT_PROPERTY(MXFRational, AudioSamplingRate)
    ZARKIT_PROPERTY(bool, Locked)
    ZARKIT_PROPERTY(int8_t, AudioRefLevel)
    ZARKIT_PROPERTY(uint32_t, ChannelCount)
    ZARKIT_PROPERTY(uint32_t, QuantizationBits)
    ZARKIT_PROPERTY(int8_t, DialNorm)
    ZARKIT_PROPERTY(KLVKey, SoundEssenceCoding)
};

class WaveAudioDescriptor : public SoundDescriptor {
public:
    const char *className() const override { return "WaveAudioDescriptor"; }
    ZARKIT_PROPERTY(uint16_t, BlockAlign)
    ZARKIT_PROPERTY(uint32_t, AvgBps)
};

class AES3AudioDescriptor : public WaveAudioDescriptor {
public:
    const char *className() const override { return "AES3AudioDescriptor"; }
};

class DataDescriptor : public FileDescriptor {
public:
    const char *className() const override { return "DataDescriptor"; }
    ZARKIT_PROPERTY(KLVKey, DataEssenceCoding)
};

class MultipleDescriptor : public FileDescriptor {
public:
    const char *className() const override { return "MultipleDescriptor"; }
    size_t countFileDescriptors() const;
    std::shared_ptr<GenericDescriptor> getFileDescriptorAt(size_t index) const;
};

class GenericPackage : public MetadataRoot {
public:
    const char *className() const override { return "GenericPackage"; }
    ZARKIT_PROPERTY(UMID, PackageUID)
    ZARKIT_PROPERTY(std::wstring, Name)
    ZARKIT_PROPERTY(MXFTimestamp, PackageCreationDate)
    ZARKIT_PROPERTY(MXFTimestamp, PackageModifiedDate)
    size_t countTracks() const;
    std::shared_ptr<Track> getTrackAt(size_t index) const;
};

class MaterialPackage : public GenericPackage {
public:
    const char *className() const override { return "MaterialPackage"; }
};

class SourcePackage : public GenericPackage {
public:
    const char *className() const override { return "SourcePackage"; }
    std::shared_ptr<GenericDescriptor> getDescriptor() const;
};

class EssenceContainerData : public MetadataRoot {
public:
    const char *className() const override { return "EssenceContainerData"; }
    ZARKIT_PROPERTY(UMID, LinkedPackageUID)
    ZARKIT_PROPERTY(uint32_t, IndexSID)
    ZARKIT_PROPERTY(uint32_t, BodySID)
};

class ContentStorage : public MetadataRoot {
public:
    const char *className() const override { return "ContentStorage"; }
    size_t countPackages() const;
    std::shared_ptr<GenericPackage> getPackageAt(size_t index) const;
    size_t countEssenceContainerData() const;
    std::shared_ptr<EssenceContainerData> getEssenceContainerDataAt(size_t index) const;
};

class Preface : public MetadataRoot {
public:
    const char *className() const override { return "Preface"; }
    ZARKIT_PROPERTY(MXFTimestamp, LastModifiedDate)
    ZARKIT_PROPERTY(uint16_t, Version)
    ZARKIT_PROPERTY(uint32_t, ObjectModelVersion)
    ZARKIT_PROPERTY(KLVKey, OperationalPattern)
    ZARKIT_PROPERTY(std::vector<KLVKey>, EssenceContainers)
    ZARKIT_PROPERTY(std::vector<KLVKey>, DMSchemes)
    std::shared_ptr<ContentStorage> getContentStorage() const;
    size_t countIdentifications() const;
    std::shared_ptr<Identification> getIdentificationAt(size_t index) const;
};

#undef ZARKIT_PROPERTY

} // namespace zarkit
