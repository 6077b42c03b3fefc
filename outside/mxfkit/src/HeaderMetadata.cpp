#include "HeaderMetadata.h"

#include "ByteReader.h"
#include "Records.h"
#include "ZarkitReader.h"

#include <algorithm>
#include <map>

namespace zarkit {

namespace {

// Properties with dynamic local tags, found by label.
const KLVKey kSubDescriptors{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x09, 0x06, 0x01, 0x01, 0x04, 0x06, 0x10, 0x00, 0x00};
const KLVKey kBitRate{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x04, 0x01, 0x06, 0x02, 0x01, 0x0B, 0x00, 0x00};
const KLVKey kProfileAndLevel{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x04, 0x01, 0x06, 0x02, 0x01, 0x0A, 0x00, 0x00};
const KLVKey kMaxGOP{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x04, 0x01, 0x06, 0x02, 0x01, 0x08, 0x00, 0x00};
const KLVKey kClosedGOP{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x04, 0x01, 0x06, 0x02, 0x01, 0x06, 0x00, 0x00};
const KLVKey kLowDelay{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x04, 0x01, 0x06, 0x02, 0x01, 0x05, 0x00, 0x00};

// Pseudo tag under which the dynamically tagged sub-descriptors are kept.
constexpr uint16_t kSubDescriptorsTag = 0xFFFE;

struct StrongRef {
    uint16_t tag;
    bool array;
};
const StrongRef kStrongRefs[] = {
    {0x3B03, false}, // Preface: ContentStorage
    {0x3B06, true},  // Preface: Identifications
    {0x1901, true},  // ContentStorage: Packages
    {0x1902, true},  // ContentStorage: EssenceContainerData
    {0x4403, true},  // Package: Tracks
    {0x4406, true},  // Package: UserComments
    {0x4701, false}, // SourcePackage: Descriptor
    {0x4803, false}, // Track: Sequence
    {0x1001, true},  // Sequence: StructuralComponents
    {0x3F01, true},  // MultipleDescriptor: FileDescriptors
    {0x2F01, true},  // Descriptor: Locators
    {0x6102, false}, // DM segment: framework
};

template <typename T>
T readInt(const std::vector<uint8_t> &v, const char *name)
{
    if (v.size() != sizeof(T))
        throw Error(std::string("property ") + name + ": " + std::to_string(v.size()) + " bytes, " +
                    std::to_string(sizeof(T)) + " expected");
    uint64_t x = 0;
    for (uint8_t b : v)
        x = x << 8 | b;
    return static_cast<T>(x);
}

bool readBool(const std::vector<uint8_t> &v, const char *name) { return readInt<uint8_t>(v, name) != 0; }

MXFRational readRational(const std::vector<uint8_t> &v, const char *name)
{
    if (v.size() != 8)
        throw Error(std::string("property ") + name + ": " + std::to_string(v.size()) + " bytes, 8 expected");
    ByteReader r(v.data(), v.size(), name);
    return r.rational();
}

KLVKey readKey(const std::vector<uint8_t> &v, const char *name)
{
    if (v.size() != 16)
        throw Error(std::string("property ") + name + ": " + std::to_string(v.size()) + " bytes, 16 expected");
    return KLVKey(v.data());
}

Binary16 readBinary16(const std::vector<uint8_t> &v, const char *name)
{
    const KLVKey k = readKey(v, name);
    return k.bytes;
}

UMID readUMID(const std::vector<uint8_t> &v, const char *name)
{
    UMID u;
    if (v.size() == 32)
        u.kind = UMID::Basic;
    else if (v.size() == 64)
        u.kind = UMID::Extended;
    else
        throw Error(std::string("property ") + name + ": UMID of " + std::to_string(v.size()) + " bytes");
    std::copy(v.begin(), v.end(), u.bytes.begin());
    return u;
}

MXFTimestamp readTimestamp(const std::vector<uint8_t> &v, const char *name)
{
    if (v.size() != 8)
        throw Error(std::string("property ") + name + ": time stamp of " + std::to_string(v.size()) + " bytes");
    MXFTimestamp t;
    t.year = uint16_t(v[0] << 8 | v[1]);
    t.month = v[2], t.day = v[3], t.hours = v[4], t.minutes = v[5], t.seconds = v[6];
    t.quarterMilliseconds = v[7];
    return t;
}

MXFVersionType readVersion(const std::vector<uint8_t> &v, const char *name)
{
    if (v.size() != 10)
        throw Error(std::string("property ") + name + ": version of " + std::to_string(v.size()) + " bytes");
    ByteReader r(v.data(), v.size(), name);
    MXFVersionType t;
    t.major = r.u16(), t.minor = r.u16(), t.patch = r.u16(), t.build = r.u16(), t.release = r.u16();
    return t;
}

// UTF-16 big-endian, up to the first NUL; unpaired surrogates become U+FFFD.
std::wstring readString(const std::vector<uint8_t> &v, const char *name)
{
    if (v.size() % 2)
        throw Error(std::string("property ") + name + ": UTF-16 text of odd length " + std::to_string(v.size()));
    std::wstring s;
    s.reserve(v.size() / 2);
    for (size_t i = 0; i + 1 < v.size(); i += 2) {
        uint32_t c = uint32_t(v[i] << 8 | v[i + 1]);
        if (c == 0)
            break;
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < v.size()) {
            const uint32_t lo = uint32_t(v[i + 2] << 8 | v[i + 3]);
            if (lo >= 0xDC00 && lo < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                i += 2;
            } else {
                c = 0xFFFD;
            }
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        s.push_back(static_cast<wchar_t>(c));
    }
    return s;
}

std::vector<KLVKey> readKeyBatch(const std::vector<uint8_t> &v, const char *name)
{
    ByteReader r(v.data(), v.size(), name);
    uint32_t len = 0;
    const uint32_t n = r.batch(16, &len);
    std::vector<KLVKey> out;
    out.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        const size_t at = r.position();
        out.push_back(r.key());
        r.skip(len - (r.position() - at));
    }
    return out;
}

std::vector<int32_t> readInt32Batch(const std::vector<uint8_t> &v, const char *name)
{
    ByteReader r(v.data(), v.size(), name);
    uint32_t len = 0;
    const uint32_t n = r.batch(4, &len);
    std::vector<int32_t> out;
    out.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        const size_t at = r.position();
        out.push_back(r.i32());
        r.skip(len - (r.position() - at));
    }
    return out;
}

#define R_U8 readInt<uint8_t>
#define R_I8 readInt<int8_t>
#define R_U16 readInt<uint16_t>
#define R_U32 readInt<uint32_t>
#define R_I32 readInt<int32_t>
#define R_I64 readInt<int64_t>

} // namespace

// --- MetadataRoot ---------------------------------------------------------

MetadataRoot::~MetadataRoot() = default;

const MetadataRoot::Item *MetadataRoot::findTag(uint16_t tag) const
{
    for (const auto &i : m_items)
        if (i.tag == tag)
            return &i;
    return nullptr;
}

const MetadataRoot::Item *MetadataRoot::findLabel(const KLVKey &label) const
{
    for (const auto &i : m_items)
        if (i.label == label)
            return &i;
    return nullptr;
}

bool MetadataRoot::present(uint16_t tag, const KLVKey *label) const
{
    return label ? findLabel(*label) != nullptr : findTag(tag) != nullptr;
}

const std::vector<uint8_t> &MetadataRoot::value(uint16_t tag, const KLVKey *label, const char *name) const
{
    const Item *i = label ? findLabel(*label) : findTag(tag);
    if (!i)
        throw Error(std::string(className()) + " has no " + name);
    return i->value;
}

bool MetadataRoot::hasDarkProperty(const KLVKey &label) const { return findLabel(label) != nullptr; }

std::vector<uint8_t> MetadataRoot::getDarkProperty(const KLVKey &label) const
{
    const Item *i = findLabel(label);
    if (!i)
        throw Error(std::string(className()) + " has no property " + label.toString());
    return i->value;
}

void MetadataRoot::setDarkProperty(const KLVKey &label, const std::vector<uint8_t> &value)
{
    for (auto &i : m_items)
        if (i.label == label) {
            i.value = value;
            return;
        }
    Item it;
    it.label = label;
    it.value = value;
    m_items.push_back(std::move(it));
}

std::vector<std::shared_ptr<MetadataRoot>> MetadataRoot::getReferences() const
{
    std::vector<std::shared_ptr<MetadataRoot>> all;
    for (const auto &c : m_children)
        all.insert(all.end(), c.objects.begin(), c.objects.end());
    return all;
}

const std::vector<std::shared_ptr<MetadataRoot>> *MetadataRoot::children(uint16_t tag) const
{
    for (const auto &c : m_children)
        if (c.tag == tag)
            return &c.objects;
    return nullptr;
}

size_t MetadataRoot::childCount(uint16_t tag) const
{
    const auto *c = children(tag);
    return c ? c->size() : 0;
}

std::shared_ptr<MetadataRoot> MetadataRoot::child(uint16_t tag, size_t index) const
{
    const auto *c = children(tag);
    if (!c || index >= c->size())
        return nullptr;
    return (*c)[index];
}

#define DEF_PROP(Class, Type, Name, tag, label, reader)                         \
    bool Class::has##Name() const { return present(tag, label); }               \
    Type Class::get##Name() const { return reader(value(tag, label, #Name), #Name); }

DEF_PROP(MetadataRoot, Binary16, GenerationUID, 0x0102, nullptr, readBinary16)

DEF_PROP(Identification, Binary16, ThisGenerationUID, 0x3C09, nullptr, readBinary16)
DEF_PROP(Identification, std::wstring, CompanyName, 0x3C01, nullptr, readString)
DEF_PROP(Identification, std::wstring, ProductName, 0x3C02, nullptr, readString)
DEF_PROP(Identification, MXFVersionType, ProductVersion, 0x3C03, nullptr, readVersion)
DEF_PROP(Identification, std::wstring, VersionString, 0x3C04, nullptr, readString)
DEF_PROP(Identification, Binary16, ProductUID, 0x3C05, nullptr, readBinary16)
DEF_PROP(Identification, MXFTimestamp, ModificationDate, 0x3C06, nullptr, readTimestamp)
DEF_PROP(Identification, MXFVersionType, ToolkitVersion, 0x3C07, nullptr, readVersion)
DEF_PROP(Identification, std::wstring, Platform, 0x3C08, nullptr, readString)

DEF_PROP(Component, KLVKey, DataDefinition, 0x0201, nullptr, readKey)
DEF_PROP(Component, int64_t, Duration, 0x0202, nullptr, R_I64)

size_t Sequence::countStructuralComponents() const { return childCount(0x1001); }
std::shared_ptr<Component> Sequence::getStructuralComponentAt(size_t i) const
{
    return std::dynamic_pointer_cast<Component>(child(0x1001, i));
}

DEF_PROP(SourceClip, int64_t, StartPosition, 0x1201, nullptr, R_I64)
DEF_PROP(SourceClip, UMID, SourcePackageID, 0x1101, nullptr, readUMID)
DEF_PROP(SourceClip, uint32_t, SourceTrackID, 0x1102, nullptr, R_U32)

DEF_PROP(TimecodeComponent, uint16_t, RoundedTimecodeBase, 0x1502, nullptr, R_U16)
DEF_PROP(TimecodeComponent, int64_t, StartTimecode, 0x1501, nullptr, R_I64)
DEF_PROP(TimecodeComponent, bool, DropFrame, 0x1503, nullptr, readBool)

DEF_PROP(Track, uint32_t, TrackID, 0x4801, nullptr, R_U32)
DEF_PROP(Track, uint32_t, TrackNumber, 0x4804, nullptr, R_U32)
DEF_PROP(Track, std::wstring, TrackName, 0x4802, nullptr, readString)
std::shared_ptr<Component> Track::getSegment() const
{
    return std::dynamic_pointer_cast<Component>(child(0x4803, 0));
}

DEF_PROP(TimelineTrack, MXFRational, EditRate, 0x4B01, nullptr, readRational)
DEF_PROP(TimelineTrack, int64_t, Origin, 0x4B02, nullptr, R_I64)
DEF_PROP(EventTrack, MXFRational, EventEditRate, 0x4901, nullptr, readRational)

size_t GenericDescriptor::countLocators() const { return childCount(0x2F01); }
std::shared_ptr<MetadataRoot> GenericDescriptor::getLocatorAt(size_t i) const { return child(0x2F01, i); }
size_t GenericDescriptor::countSubDescriptors() const { return childCount(kSubDescriptorsTag); }
std::shared_ptr<MetadataRoot> GenericDescriptor::getSubDescriptorAt(size_t i) const
{
    return child(kSubDescriptorsTag, i);
}

DEF_PROP(FileDescriptor, uint32_t, LinkedTrackID, 0x3006, nullptr, R_U32)
DEF_PROP(FileDescriptor, MXFRational, SampleRate, 0x3001, nullptr, readRational)
DEF_PROP(FileDescriptor, int64_t, ContainerDuration, 0x3002, nullptr, R_I64)
DEF_PROP(FileDescriptor, KLVKey, EssenceContainer, 0x3004, nullptr, readKey)
DEF_PROP(FileDescriptor, KLVKey, Codec, 0x3005, nullptr, readKey)

DEF_PROP(PictureDescriptor, uint8_t, SignalStandard, 0x3215, nullptr, R_U8)
DEF_PROP(PictureDescriptor, uint8_t, FrameLayout, 0x320C, nullptr, R_U8)
DEF_PROP(PictureDescriptor, uint32_t, StoredWidth, 0x3203, nullptr, R_U32)
DEF_PROP(PictureDescriptor, uint32_t, StoredHeight, 0x3202, nullptr, R_U32)
DEF_PROP(PictureDescriptor, int32_t, StoredF2Offset, 0x3216, nullptr, R_I32)
DEF_PROP(PictureDescriptor, uint32_t, SampledWidth, 0x3205, nullptr, R_U32)
DEF_PROP(PictureDescriptor, uint32_t, SampledHeight, 0x3204, nullptr, R_U32)
DEF_PROP(PictureDescriptor, int32_t, SampledXOffset, 0x3206, nullptr, R_I32)
DEF_PROP(PictureDescriptor, int32_t, SampledYOffset, 0x3207, nullptr, R_I32)
DEF_PROP(PictureDescriptor, uint32_t, DisplayHeight, 0x3208, nullptr, R_U32)
DEF_PROP(PictureDescriptor, uint32_t, DisplayWidth, 0x3209, nullptr, R_U32)
DEF_PROP(PictureDescriptor, int32_t, DisplayXOffset, 0x320A, nullptr, R_I32)
DEF_PROP(PictureDescriptor, int32_t, DisplayYOffset, 0x320B, nullptr, R_I32)
DEF_PROP(PictureDescriptor, int32_t, DisplayF2Offset, 0x3217, nullptr, R_I32)
DEF_PROP(PictureDescriptor, MXFRational, AspectRatio, 0x320E, nullptr, readRational)
DEF_PROP(PictureDescriptor, uint8_t, ActiveFormatDescriptor, 0x3218, nullptr, R_U8)
DEF_PROP(PictureDescriptor, std::vector<int32_t>, VideoLineMap, 0x320D, nullptr, readInt32Batch)
DEF_PROP(PictureDescriptor, KLVKey, TransferCharacteristic, 0x3210, nullptr, readKey)
DEF_PROP(PictureDescriptor, KLVKey, ColorPrimaries, 0x3219, nullptr, readKey)
DEF_PROP(PictureDescriptor, KLVKey, CodingEquations, 0x321A, nullptr, readKey)
void PictureDescriptor::setColourPrimaries(const KLVKey &label)
{
    static const KLVKey kColourPrimariesItem{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x09,
                                             0x04, 0x01, 0x02, 0x01, 0x01, 0x06, 0x01, 0x00};
    const std::vector<uint8_t> value(label.data(), label.data() + 16);
    for (auto &i : m_items)
        if (i.tag == 0x3219) {
            i.value = value;
            return;
        }
    m_items.push_back({0x3219, kColourPrimariesItem, value});
}
DEF_PROP(PictureDescriptor, uint32_t, ImageAlignmentOffset, 0x3211, nullptr, R_U32)
DEF_PROP(PictureDescriptor, uint32_t, ImageStartOffset, 0x3213, nullptr, R_U32)
DEF_PROP(PictureDescriptor, uint32_t, ImageEndOffset, 0x3214, nullptr, R_U32)
DEF_PROP(PictureDescriptor, uint8_t, FieldDominance, 0x3212, nullptr, R_U8)
DEF_PROP(PictureDescriptor, KLVKey, PictureEssenceCoding, 0x3201, nullptr, readKey)

DEF_PROP(CDCIPictureDescriptor, uint32_t, ComponentDepth, 0x3301, nullptr, R_U32)
DEF_PROP(CDCIPictureDescriptor, uint32_t, HorizontalSubsampling, 0x3302, nullptr, R_U32)
DEF_PROP(CDCIPictureDescriptor, uint32_t, VerticalSubsampling, 0x3308, nullptr, R_U32)
DEF_PROP(CDCIPictureDescriptor, uint8_t, ColorSiting, 0x3303, nullptr, R_U8)
DEF_PROP(CDCIPictureDescriptor, uint32_t, BlackRefLevel, 0x3304, nullptr, R_U32)
DEF_PROP(CDCIPictureDescriptor, uint32_t, WhiteRefLevel, 0x3305, nullptr, R_U32)
DEF_PROP(CDCIPictureDescriptor, uint32_t, ColorRange, 0x3306, nullptr, R_U32)

DEF_PROP(MPEGVideoDescriptor, uint32_t, BitRate, 0, &kBitRate, R_U32)
DEF_PROP(MPEGVideoDescriptor, uint8_t, ProfileAndLevel, 0, &kProfileAndLevel, R_U8)
DEF_PROP(MPEGVideoDescriptor, uint16_t, MaxGOP, 0, &kMaxGOP, R_U16)
DEF_PROP(MPEGVideoDescriptor, bool, ClosedGOP, 0, &kClosedGOP, readBool)
DEF_PROP(MPEGVideoDescriptor, bool, LowDelay, 0, &kLowDelay, readBool)

DEF_PROP(RGBAPictureDescriptor, uint32_t, ComponentMaxRef, 0x3406, nullptr, R_U32)
DEF_PROP(RGBAPictureDescriptor, uint32_t, ComponentMinRef, 0x3407, nullptr, R_U32)

DEF_PROP(SoundDescriptor, MXFRational, AudioSamplingRate, 0x3D03, nullptr, readRational)
DEF_PROP(SoundDescriptor, bool, Locked, 0x3D02, nullptr, readBool)
DEF_PROP(SoundDescriptor, int8_t, AudioRefLevel, 0x3D04, nullptr, R_I8)
DEF_PROP(SoundDescriptor, uint32_t, ChannelCount, 0x3D07, nullptr, R_U32)
DEF_PROP(SoundDescriptor, uint32_t, QuantizationBits, 0x3D01, nullptr, R_U32)
DEF_PROP(SoundDescriptor, int8_t, DialNorm, 0x3D0C, nullptr, R_I8)
DEF_PROP(SoundDescriptor, KLVKey, SoundEssenceCoding, 0x3D06, nullptr, readKey)

DEF_PROP(WaveAudioDescriptor, uint16_t, BlockAlign, 0x3D0A, nullptr, R_U16)
DEF_PROP(WaveAudioDescriptor, uint32_t, AvgBps, 0x3D09, nullptr, R_U32)

DEF_PROP(DataDescriptor, KLVKey, DataEssenceCoding, 0x3E01, nullptr, readKey)

size_t MultipleDescriptor::countFileDescriptors() const { return childCount(0x3F01); }
std::shared_ptr<GenericDescriptor> MultipleDescriptor::getFileDescriptorAt(size_t i) const
{
    return std::dynamic_pointer_cast<GenericDescriptor>(child(0x3F01, i));
}

DEF_PROP(GenericPackage, UMID, PackageUID, 0x4401, nullptr, readUMID)
DEF_PROP(GenericPackage, std::wstring, Name, 0x4402, nullptr, readString)
DEF_PROP(GenericPackage, MXFTimestamp, PackageCreationDate, 0x4405, nullptr, readTimestamp)
DEF_PROP(GenericPackage, MXFTimestamp, PackageModifiedDate, 0x4404, nullptr, readTimestamp)
size_t GenericPackage::countTracks() const { return childCount(0x4403); }
std::shared_ptr<Track> GenericPackage::getTrackAt(size_t i) const
{
    return std::dynamic_pointer_cast<Track>(child(0x4403, i));
}

std::shared_ptr<GenericDescriptor> SourcePackage::getDescriptor() const
{
    return std::dynamic_pointer_cast<GenericDescriptor>(child(0x4701, 0));
}

DEF_PROP(EssenceContainerData, UMID, LinkedPackageUID, 0x2701, nullptr, readUMID)
DEF_PROP(EssenceContainerData, uint32_t, IndexSID, 0x3F06, nullptr, R_U32)
DEF_PROP(EssenceContainerData, uint32_t, BodySID, 0x3F07, nullptr, R_U32)

size_t ContentStorage::countPackages() const { return childCount(0x1901); }
std::shared_ptr<GenericPackage> ContentStorage::getPackageAt(size_t i) const
{
    return std::dynamic_pointer_cast<GenericPackage>(child(0x1901, i));
}
size_t ContentStorage::countEssenceContainerData() const { return childCount(0x1902); }
std::shared_ptr<EssenceContainerData> ContentStorage::getEssenceContainerDataAt(size_t i) const
{
    return std::dynamic_pointer_cast<EssenceContainerData>(child(0x1902, i));
}

DEF_PROP(Preface, MXFTimestamp, LastModifiedDate, 0x3B02, nullptr, readTimestamp)
DEF_PROP(Preface, uint16_t, Version, 0x3B05, nullptr, R_U16)
DEF_PROP(Preface, uint32_t, ObjectModelVersion, 0x3B07, nullptr, R_U32)
DEF_PROP(Preface, KLVKey, OperationalPattern, 0x3B09, nullptr, readKey)
DEF_PROP(Preface, std::vector<KLVKey>, EssenceContainers, 0x3B0A, nullptr, readKeyBatch)
DEF_PROP(Preface, std::vector<KLVKey>, DMSchemes, 0x3B0B, nullptr, readKeyBatch)
std::shared_ptr<ContentStorage> Preface::getContentStorage() const
{
    return std::dynamic_pointer_cast<ContentStorage>(child(0x3B03, 0));
}
size_t Preface::countIdentifications() const { return childCount(0x3B06); }
std::shared_ptr<Identification> Preface::getIdentificationAt(size_t i) const
{
    return std::dynamic_pointer_cast<Identification>(child(0x3B06, i));
}

// --- building -------------------------------------------------------------

namespace {

std::shared_ptr<MetadataRoot> makeSet(const KLVKey &key)
{
    if (!key.startsWith(keys::headerSetPrefix, 13) || key[15] != 0x00)
        return std::make_shared<MetadataRoot>();
    switch (key[14]) {
    case 0x2F: return std::make_shared<Preface>();
    case 0x30: return std::make_shared<Identification>();
    case 0x18: return std::make_shared<ContentStorage>();
    case 0x23: return std::make_shared<EssenceContainerData>();
    case 0x34: return std::make_shared<GenericPackage>();
    case 0x36: return std::make_shared<MaterialPackage>();
    case 0x37: return std::make_shared<SourcePackage>();
    case 0x38: return std::make_shared<Track>();
    case 0x39: return std::make_shared<EventTrack>();
    case 0x3A: return std::make_shared<StaticTrack>();
    case 0x3B: return std::make_shared<TimelineTrack>();
    case 0x02: return std::make_shared<Component>();
    case 0x0F: return std::make_shared<Sequence>();
    case 0x11: return std::make_shared<SourceClip>();
    case 0x14: return std::make_shared<TimecodeComponent>();
    case 0x24: return std::make_shared<GenericDescriptor>();
    case 0x25: return std::make_shared<FileDescriptor>();
    case 0x27: return std::make_shared<PictureDescriptor>();
    case 0x28: return std::make_shared<CDCIPictureDescriptor>();
    case 0x29: return std::make_shared<RGBAPictureDescriptor>();
    case 0x42: return std::make_shared<SoundDescriptor>();
    case 0x43: return std::make_shared<DataDescriptor>();
    case 0x44: return std::make_shared<MultipleDescriptor>();
    case 0x47: return std::make_shared<AES3AudioDescriptor>();
    case 0x48: return std::make_shared<WaveAudioDescriptor>();
    case 0x51: return std::make_shared<MPEGVideoDescriptor>();
    default: return std::make_shared<MetadataRoot>();
    }
}

std::string at(uint64_t offset) { return " at " + std::to_string(offset); }

} // namespace

std::vector<std::shared_ptr<MetadataRoot>> HeaderMetadataBuilder::build(
    const uint8_t *region, size_t size, uint64_t regionOffset,
    const std::function<void(const std::shared_ptr<MetadataRoot> &)> &onSet,
    const std::function<void(const KLVKey &, const uint8_t *, size_t)> &onOther)
{
    PrimerMap primer;
    bool havePrimer = false;
    std::vector<std::shared_ptr<MetadataRoot>> sets;
    std::map<Binary16, size_t> byUID;

    size_t pos = 0;
    while (pos < size) {
        if (size - pos < 17)
            throw Error("header metadata" + at(regionOffset + pos) + ": " + std::to_string(size - pos) +
                        " bytes left, too few for an element");
        const KLVKey key(region + pos);
        const BerLength ber = decodeBerLength(region + pos + 16, size - pos - 16);
        const size_t head = 16 + ber.size;
        if (ber.length > size - pos - head)
            throw Error("header metadata element " + key.toString() + at(regionOffset + pos) + ": value of " +
                        std::to_string(ber.length) + " bytes runs past the header metadata (" +
                        std::to_string(size - pos - head) + " bytes left)");
        const uint8_t *value = region + pos + head;
        const size_t length = static_cast<size_t>(ber.length);
        const uint64_t elementOffset = regionOffset + pos;
        pos += head + length;

        if (isFillKey(key))
            continue;
        if (key == keys::primerPack) {
            primer = parsePrimerPack(value, length);
            havePrimer = true;
            continue;
        }
        if (!isLocalSetKey(key)) {
            if (onOther)
                onOther(key, value, length);
            continue; // neither a set nor fill: not ours to read
        }
        if (!havePrimer)
            throw Error("header metadata" + at(elementOffset) + ": set before the primer pack");

        auto set = makeSet(key);
        set->m_setKey = key;
        bool haveUID = false;
        try {
            forEachLocalItem(value, length, "header metadata set", [&](uint16_t tag, const uint8_t *d, size_t n) {
                MetadataRoot::Item it;
                it.tag = tag;
                auto p = primer.find(tag);
                if (p != primer.end())
                    it.label = p->second;
                it.value.assign(d, d + n);
                if (tag == 0x3C0A && n == 16) {
                    std::copy(d, d + 16, set->m_instanceUID.begin());
                    haveUID = true;
                }
                set->m_items.push_back(std::move(it));
            });
        } catch (const Error &e) {
            throw Error(std::string(e.what()) + " (set " + key.toString() + at(elementOffset) + ")");
        }
        if (!haveUID)
            continue; // a set nobody can refer to; nothing reads it
        if (!byUID.emplace(set->m_instanceUID, sets.size()).second)
            throw Error("header metadata set" + at(elementOffset) + ": instance UID used twice");
        sets.push_back(set);
        if (onSet)
            onSet(set);
    }
    if (!havePrimer)
        throw Error("header metadata" + at(regionOffset) + ": no primer pack");

    // Strong references make a tree: every set has at most one owner.
    std::vector<bool> owned(sets.size(), false);
    auto breakAll = [&] {
        for (auto &s : sets)
            s->m_children.clear();
    };
    for (auto &set : sets) {
        for (const auto &item : set->m_items) {
            bool array = false;
            uint16_t tag = item.tag;
            bool strong = false;
            for (const auto &r : kStrongRefs)
                if (r.tag == item.tag) {
                    strong = true;
                    array = r.array;
                }
            if (!strong && item.label == kSubDescriptors) {
                strong = true;
                array = true;
                tag = kSubDescriptorsTag;
            }
            if (!strong)
                continue;
            std::vector<Binary16> uids;
            try {
                ByteReader r(item.value.data(), item.value.size(), "strong reference");
                if (array) {
                    uint32_t len = 0;
                    const uint32_t n = r.batch(16, &len);
                    for (uint32_t i = 0; i < n; ++i) {
                        Binary16 u;
                        r.bytes(u.data(), 16);
                        r.skip(len - 16);
                        uids.push_back(u);
                    }
                } else {
                    Binary16 u;
                    r.bytes(u.data(), 16);
                    uids.push_back(u);
                }
            } catch (const Error &e) {
                breakAll();
                throw Error(std::string(e.what()) + " (" + set->className() + ")");
            }
            MetadataRoot::Children c{tag, {}};
            for (const auto &u : uids) {
                auto it = byUID.find(u);
                if (it == byUID.end())
                    continue; // a reference to a set that is not there: left out
                if (owned[it->second] || sets[it->second] == set) {
                    breakAll();
                    throw Error(std::string("header metadata: ") + sets[it->second]->className() +
                                " is strongly referenced twice");
                }
                owned[it->second] = true;
                c.objects.push_back(sets[it->second]);
            }
            set->m_children.push_back(std::move(c));
        }
    }

    std::vector<std::shared_ptr<MetadataRoot>> roots;
    for (size_t i = 0; i < sets.size(); ++i)
        if (!owned[i] && std::dynamic_pointer_cast<Preface>(sets[i]))
            roots.push_back(sets[i]);
    for (size_t i = 0; i < sets.size(); ++i)
        if (!owned[i] && !std::dynamic_pointer_cast<Preface>(sets[i]))
            roots.push_back(sets[i]);

    // A set that is owned but unreachable from a root sits on a cycle.
    size_t reached = 0;
    std::vector<MetadataRoot *> stack;
    for (auto &r : roots)
        stack.push_back(r.get());
    while (!stack.empty()) {
        MetadataRoot *s = stack.back();
        stack.pop_back();
        ++reached;
        for (auto &c : s->m_children)
            for (auto &o : c.objects)
                stack.push_back(o.get());
        if (reached > sets.size())
            break;
    }
    if (reached != sets.size()) {
        breakAll();
        throw Error("header metadata: strong references form a cycle");
    }
    return roots;
}

} // namespace zarkit
