#include "mxf/AcquisitionMetadataReaders.h"

#include <cstring>
#include <utility>

#include "core/util/Assert.h"

using zarkit::AcquisitionMetadataObject;
using zarkit::CameraUnitMetadata;
using zarkit::KLVKey;
using zarkit::UserDefinedAcquisitionMetadata;

namespace {

constexpr uint8_t kAcquisitionDid = 0x43;
constexpr uint8_t kAcquisitionSdid = 0x05;

// Labels and identifiers here are compared on every byte but the version
// byte (7), as KLVKey's equality does.
struct ExposureMode
{
    KLVKey label;
    uint32_t code;
};

const ExposureMode kExposureModeCodes[] = {
    {{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0B, 0x05, 0x10, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00}, 4},
    {{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0B, 0x05, 0x10, 0x01, 0x01, 0x01, 0x02, 0x00, 0x00}, 0},
    {{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0B, 0x05, 0x10, 0x01, 0x01, 0x01, 0x03, 0x00, 0x00}, 1},
    {{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0B, 0x05, 0x10, 0x01, 0x01, 0x01, 0x04, 0x00, 0x00}, 3},
    {{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0B, 0x05, 0x10, 0x01, 0x01, 0x01, 0x05, 0x00, 0x00}, 2},
};

struct RawCameraSet
{
    KLVKey identifier;
    uint32_t codec;
};

const RawCameraSet kRawCameraSetCodes[] = {
    {{0x96, 0x69, 0x08, 0x00, 0x46, 0x78, 0x03, 0x1C, 0x20, 0x50, 0x00, 0x00, 0xF0, 0xC0, 0x11, 0x81}, 0xC0},
    {{0x96, 0x69, 0x08, 0x00, 0x46, 0x78, 0x03, 0x1C, 0x20, 0x50, 0x00, 0x02, 0xF0, 0xC0, 0x11, 0x81}, 0xD0},
    {{0x96, 0x69, 0x08, 0x00, 0x46, 0x78, 0x03, 0x1C, 0x20, 0x50, 0x00, 0x01, 0xF0, 0xC0, 0x11, 0x81}, 0xD8},
    {{0x96, 0x69, 0x08, 0x00, 0x46, 0x78, 0x03, 0x1C, 0x20, 0x50, 0x00, 0x03, 0xF0, 0xC0, 0x11, 0x81}, 0xE0},
};

struct GammaPair
{
    KLVKey label;
    uint8_t first, second;
};

const GammaPair kFixedCaptureGammas[] = {
    {{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x04, 0x01, 0x01, 0x01, 0x01, 0x03, 0x00, 0x00}, 0x01, 0x04},
    {{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x04, 0x01, 0x01, 0x01, 0x01, 0x02, 0x00, 0x00}, 0x01, 0x05},
    {{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x06, 0x04, 0x01, 0x01, 0x01, 0x01, 0x06, 0x00, 0x00}, 0x05, 0x05},
    {{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0E, 0x04, 0x01, 0x01, 0x01, 0x01, 0x09, 0x00, 0x00}, 0x06, 0x06},
};

// Labels of the form 06.0E.2B.34.04.01.01.xx.0E.06.04.01.01.01.yy.zz carry
// their pair in the last two bytes.
const KLVKey kCaptureGammaPattern{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x00,
                                  0x0E, 0x06, 0x04, 0x01, 0x01, 0x01, 0x00, 0x00};

bool CaptureGammaPair(const KLVKey& label, std::pair<uint8_t, uint8_t>& pair)
{
    if (label.startsWith(kCaptureGammaPattern, 14)) {
        pair = {label[14], label[15]};
        return true;
    }
    for (const GammaPair& fixed : kFixedCaptureGammas)
        if (label == fixed.label) {
            pair = {fixed.first, fixed.second};
            return true;
        }
    return false;
}

template <typename Set>
std::shared_ptr<Set> SetOf(const boost::any& element)
{
    const auto* object = boost::any_cast<std::shared_ptr<AcquisitionMetadataObject>>(&element);
    return object ? std::dynamic_pointer_cast<Set>(*object) : nullptr;
}

} // namespace

float HalfToFloat(uint16_t half)
{
    const uint32_t sign = uint32_t(half & 0x8000) << 16;
    uint32_t exponent = (half >> 10) & 0x1F;
    uint32_t mantissa = half & 0x3FF;
    uint32_t bits;
    if (exponent == 0x1F) {
        bits = sign | 0x7F800000u | (mantissa << 13); // infinities and NaNs keep their payload
    } else if (exponent != 0) {
        bits = sign | ((exponent + 127 - 15) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        bits = sign;
    } else {
        // A subnormal half is a normal float: shift its leading one into place.
        exponent = 127 - 15 + 1;
        while (!(mantissa & 0x400)) {
            mantissa <<= 1;
            --exponent;
        }
        bits = sign | (exponent << 23) | ((mantissa & 0x3FF) << 13);
    }
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::vector<std::shared_ptr<AcquisitionMetadataObject>>
ParseAncAcquisitionMetadata(const std::vector<AncPacket>& packets,
                            const std::shared_ptr<zarkit::MXFAcquisitionMetadataModelParser>& parser)
{
    std::vector<uint8_t> joined;
    uint32_t counted = 0;
    for (const AncPacket& packet : packets) {
        const uint8_t coding = packet.payloadSampleCoding;
        util::Assert(coding >= 4 && coding <= 12, "valid payloadSampleCoding");
        if (coding >= 7 && coding <= 9)
            continue; // 10-bit samples never carry these sets
        const std::vector<uint8_t>& payload = packet.payload;
        if (payload.size() <= 4 || payload[0] != kAcquisitionDid || payload[1] != kAcquisitionSdid)
            continue;
        const uint32_t dataCount = payload[2];
        if (dataCount == 0)
            continue;
        ++counted;
        util::Assert(payload[3] == counted, "correct packet sequence number");
        util::Assert(payload.size() >= dataCount + 3, "correct dataCount");
        joined.insert(joined.end(), payload.begin() + 4, payload.begin() + dataCount + 3);
    }
    if (joined.empty())
        return {};
    zarkit::AcquisitionMetadataItem item;
    item.tag = zarkit::MXFAcquisitionMetadataModelParser::kSetsItemTag;
    item.bytes = std::move(joined);
    return parser->parse({item});
}

std::map<std::string, boost::any> BuildCameraAttributeMap(const std::vector<boost::any>& objects)
{
    std::map<std::string, boost::any> map;
    for (const boost::any& element : objects) {
        const std::shared_ptr<CameraUnitMetadata> set = SetOf<CameraUnitMetadata>(element);
        if (!set)
            continue;
        if (set->hasISOSensitivity())
            map["ISOSensitivity"] = uint16_t(set->getISOSensitivity());
        if (set->hasAutoExposureMode())
            for (const ExposureMode& mode : kExposureModeCodes)
                if (set->getAutoExposureMode() == mode.label) {
                    map["AutoExposureMode"] = uint32_t(mode.code);
                    break;
                }
        if (set->hasExposureIndexOfPhotoMeter())
            map["ExposureIndex"] = uint16_t(set->getExposureIndexOfPhotoMeter());
        if (set->hasWhiteBalance())
            map["WhiteBalance"] = uint16_t(set->getWhiteBalance());
        if (set->hasGammaForCDL())
            map["GammaForCDL"] = uint8_t(set->getGammaForCDL());
        if (set->hasASCCDL()) {
            std::vector<float> values;
            for (uint16_t half : set->getASCCDL())
                values.push_back(HalfToFloat(half));
            map["ASC_CDL"] = values;
        }
        if (set->hasCameraAttributes())
            map["CameraAttributes"] = std::string(set->getCameraAttributes());
        if (set->hasCaptureFrameRate()) {
            const zarkit::MXFRational rate = set->getCaptureFrameRate();
            if (rate.denominator != 0)
                map["CaptureFrameRate"] = std::pair<int32_t, int32_t>(rate.numerator, rate.denominator);
        }
        if (set->hasAutoWhiteBalanceMode())
            map["AutoWhiteBalanceMode"] = uint8_t(set->getAutoWhiteBalanceMode());
        std::pair<uint8_t, uint8_t> gamma;
        if (set->hasCaptureGammaEquation() && CaptureGammaPair(set->getCaptureGammaEquation(), gamma))
            map["CaptureGammaEquation"] = gamma;
    }
    return map;
}

uint32_t RawCodecFromAcquisitionSets(const std::vector<boost::any>& objects)
{
    for (const boost::any& element : objects) {
        const std::shared_ptr<UserDefinedAcquisitionMetadata> set = SetOf<UserDefinedAcquisitionMetadata>(element);
        if (!set)
            continue;
        for (const RawCameraSet& camera : kRawCameraSetCodes)
            if (set->getUDAMSetIdentifier() == camera.identifier)
                return camera.codec;
    }
    return 0;
}
