// Decoding of coded acquisition metadata sets into the kit's objects.
#include "ZarkitAcquisitionMetadata.h"

#include <cstdio>

#include "ZarkitHandlers.h"

namespace zarkit {

namespace {

// Sets are told apart by their key's first 12 bytes.
const KLVKey kLensUnitSet{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0C, 0x02, 0x01, 0x01};
const KLVKey kCameraUnitSet{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0C, 0x02, 0x01, 0x02};
const KLVKey kUserDefinedSet{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0C, 0x02, 0x01, 0x7F};

uint64_t BigEndian(const uint8_t *p, size_t n)
{
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

// One local item's value, with the checks of its fixed size.
class Value {
public:
    Value(uint16_t tag, const uint8_t *p, size_t n) : m_tag(tag), m_p(p), m_n(n) {}
    uint64_t Unsigned(size_t bytes) const { return BigEndian(Sized(bytes), bytes); }
    KLVKey Label() const { return KLVKey(Sized(16)); }
    MXFRational Rational() const
    {
        const uint8_t *p = Sized(8);
        return MXFRational{int32_t(uint32_t(BigEndian(p, 4))), int32_t(uint32_t(BigEndian(p + 4, 4)))};
    }
    std::string Text() const { return std::string(reinterpret_cast<const char *>(m_p), m_n); }
    std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(m_p, m_p + m_n); }
    // An array: 32-bit count, 32-bit element size, the elements.
    std::vector<uint16_t> HalfArray() const
    {
        if (m_n < 8 || BigEndian(m_p + 4, 4) != 2 || BigEndian(m_p, 4) != (m_n - 8) / 2 || (m_n - 8) % 2)
            Fail();
        std::vector<uint16_t> out;
        for (size_t at = 8; at < m_n; at += 2)
            out.push_back(uint16_t(BigEndian(m_p + at, 2)));
        return out;
    }

private:
    const uint8_t *Sized(size_t bytes) const
    {
        if (m_n != bytes)
            Fail();
        return m_p;
    }
    [[noreturn]] void Fail() const
    {
        char tag[8];
        std::snprintf(tag, sizeof tag, "%04x", m_tag);
        throw Error(std::string("acquisition metadata item ") + tag + " has the wrong size");
    }
    uint16_t m_tag;
    const uint8_t *m_p;
    size_t m_n;
};

// False for a tag the set does not decode.
bool SetCameraItem(CameraUnitMetadata &set, uint16_t tag, const Value &v)
{
    switch (tag) {
    case kTagAutoExposureMode: set.setAutoExposureMode(v.Label()); return true;
    case kTagCaptureFrameRate: set.setCaptureFrameRate(v.Rational()); return true;
    case kTagAutoWhiteBalanceMode: set.setAutoWhiteBalanceMode(uint8_t(v.Unsigned(1))); return true;
    case kTagCameraAttributes: set.setCameraAttributes(v.Text()); return true;
    case kTagISOSensitivity: set.setISOSensitivity(uint16_t(v.Unsigned(2))); return true;
    case kTagExposureIndexOfPhotoMeter: set.setExposureIndexOfPhotoMeter(uint16_t(v.Unsigned(2))); return true;
    case kTagASCCDL: set.setASCCDL(v.HalfArray()); return true;
    case kTagWhiteBalance: set.setWhiteBalance(uint16_t(v.Unsigned(2))); return true;
    case kTagGammaForCDL: set.setGammaForCDL(uint8_t(v.Unsigned(1))); return true;
    case kTagCaptureGammaEquation: set.setCaptureGammaEquation(v.Label()); return true;
    default: return false;
    }
}

bool SetLensItem(LensUnitMetadata &set, uint16_t tag, const Value &v)
{
    if (tag != kTagLensAttributes)
        return false;
    set.setLensAttributes(v.Text());
    return true;
}

bool SetUserItem(UserDefinedAcquisitionMetadata &set, uint16_t tag, const Value &v)
{
    if (tag != kTagUDAMSetIdentifier)
        return false;
    set.setUDAMSetIdentifier(v.Label());
    return true;
}

// Walks a set's local items; `known` takes the ones the set decodes, the
// others become dark properties.
template <typename Set, typename Known>
void ReadItems(Set &set, const uint8_t *p, size_t n, Known known)
{
    size_t at = 0;
    while (at < n) {
        if (n - at < 4)
            throw Error("acquisition metadata set ends inside an item header");
        const uint16_t tag = uint16_t(BigEndian(p + at, 2));
        const size_t length = size_t(BigEndian(p + at + 2, 2));
        at += 4;
        if (length > n - at)
            throw Error("acquisition metadata item runs past its set");
        const Value value(tag, p + at, length);
        if (tag == 0) {
            if (length < 16)
                throw Error("acquisition metadata dark item without its key");
            set.setDarkProperty(KLVKey(p + at), std::vector<uint8_t>(p + at + 16, p + at + length));
        } else if (!known(set, tag, value)) {
            set.setDarkProperty(DarkPropertyKey(tag), value.Bytes());
        }
        at += length;
    }
}

} // namespace

KLVKey DarkPropertyKey(uint16_t tag)
{
    return KLVKey{0x9C, 0xEF, 0x38, 0xE7, 0xD8, 0x04, 0x25, 0xC1, 0xC3, 0xD1, uint8_t(tag >> 8), uint8_t(tag),
                  0x9C, 0xAD, 0x11, 0xE0};
}

std::vector<std::shared_ptr<AcquisitionMetadataObject>>
MXFAcquisitionMetadataModelParser::parse(const std::vector<AcquisitionMetadataItem> &items)
{
    std::vector<std::shared_ptr<AcquisitionMetadataObject>> objects;
    for (const AcquisitionMetadataItem &item : items) {
        if (item.tag != kSetsItemTag)
            continue;
        const uint8_t *p = item.bytes.data();
        const size_t n = item.bytes.size();
        size_t at = 0;
        while (at < n) {
            if (n - at < 17)
                throw Error("acquisition metadata set ends inside its key or length");
            const KLVKey key(p + at);
            at += 16;
            uint64_t length = p[at++];
            if (length & 0x80) {
                const size_t bytes = size_t(length & 0x7F);
                if (bytes == 0 || bytes > 8 || bytes > n - at)
                    throw Error("acquisition metadata set has a broken length");
                length = BigEndian(p + at, bytes);
                at += bytes;
            }
            if (length > n - at)
                throw Error("acquisition metadata set runs past its item");
            const uint8_t *value = p + at;
            const size_t size = size_t(length);
            at += size;
            if (key.startsWith(kCameraUnitSet, 12)) {
                auto set = CameraUnitMetadata::create();
                ReadItems(*set, value, size, SetCameraItem);
                objects.push_back(set);
            } else if (key.startsWith(kLensUnitSet, 12)) {
                auto set = LensUnitMetadata::create();
                ReadItems(*set, value, size, SetLensItem);
                objects.push_back(set);
            } else if (key.startsWith(kUserDefinedSet, 12)) {
                auto set = UserDefinedAcquisitionMetadata::create();
                ReadItems(*set, value, size, SetUserItem);
                objects.push_back(set);
            } else if (m_handler) {
                m_handler->warning(key.bytes, "acquisition metadata set of an unknown key skipped");
            }
        }
    }
    return objects;
}

std::shared_ptr<MXFAcquisitionMetadataModelParser> createMXFAcquisitionMetadataModelParser()
{
    return std::make_shared<MXFAcquisitionMetadataModelParser>();
}

} // namespace zarkit
