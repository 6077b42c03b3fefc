// Acquisition metadata that files carry per frame or per clip: the base of
// every object (camera, lens, user sets, package identifiers), the camera,
// lens and user-defined sets of local items (items they do not decode are
// their dark properties), and the parser that decodes coded sets into them. Objects are shared through shared pointers; the
// first shared pointer fills the weak self-reference.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ZarkitHeaderMetadata.h"
#include "ZarkitTypes.h"

namespace zarkit {

class ErrorHandler;

// Local tags of the items that the camera, lens and user sets decode; coders
// of these sets write the same tags. The tags E0xx and E1xx other than the
// identifier's are left to the user sets' own items (their dark properties),
// so that no decoded item of a camera set shares a tag with one of them.
enum AcquisitionItemTag : uint16_t {
    kTagCaptureGammaEquation = 0x3210,
    kTagLensAttributes = 0x8007,
    kTagAutoExposureMode = 0x8100,
    kTagCaptureFrameRate = 0x8106,
    kTagAutoWhiteBalanceMode = 0x810D,
    kTagCameraAttributes = 0x8113,
    kTagISOSensitivity = 0x8114,
    kTagExposureIndexOfPhotoMeter = 0x8115,
    kTagASCCDL = 0x8117,
    kTagWhiteBalance = 0x8118,
    kTagGammaForCDL = 0x8119,
    kTagUDAMSetIdentifier = 0xE000,
};

class AcquisitionMetadataObject : public std::enable_shared_from_this<AcquisitionMetadataObject> {
public:
    virtual ~AcquisitionMetadataObject() = default;

protected:
    AcquisitionMetadataObject() = default;
    AcquisitionMetadataObject(const AcquisitionMetadataObject &) = default;
    AcquisitionMetadataObject &operator=(const AcquisitionMetadataObject &) = default;
};

// One optional value with its has/get/set.
#define ZARKIT_ACQ_ITEM(Type, Name)                                                                                    \
public:                                                                                                                \
    bool has##Name() const { return m_has##Name; }                                                                     \
    Type get##Name() const { return m_##Name; }                                                                        \
    void set##Name(const Type &value) { m_##Name = value, m_has##Name = true; }                                        \
                                                                                                                       \
private:                                                                                                               \
    bool m_has##Name = false;                                                                                          \
    Type m_##Name{};

class CameraUnitMetadata : public AcquisitionMetadataObject, public MetadataRoot {
public:
    const char *className() const override { return "CameraUnitMetadata"; }
    static std::shared_ptr<CameraUnitMetadata> create() { return std::shared_ptr<CameraUnitMetadata>(new CameraUnitMetadata); }
    ZARKIT_ACQ_ITEM(KLVKey, AutoExposureMode)
    ZARKIT_ACQ_ITEM(MXFRational, CaptureFrameRate)
    ZARKIT_ACQ_ITEM(uint8_t, AutoWhiteBalanceMode)
    ZARKIT_ACQ_ITEM(uint16_t, ISOSensitivity)
    ZARKIT_ACQ_ITEM(uint16_t, WhiteBalance)
    ZARKIT_ACQ_ITEM(uint16_t, ExposureIndexOfPhotoMeter)
    ZARKIT_ACQ_ITEM(uint8_t, GammaForCDL)
    // Half-precision values as stored.
    ZARKIT_ACQ_ITEM(std::vector<uint16_t>, ASCCDL)
    ZARKIT_ACQ_ITEM(std::string, CameraAttributes)
    ZARKIT_ACQ_ITEM(KLVKey, CaptureGammaEquation)

private:
    CameraUnitMetadata() = default;
};

class LensUnitMetadata : public AcquisitionMetadataObject, public MetadataRoot {
public:
    const char *className() const override { return "LensUnitMetadata"; }
    static std::shared_ptr<LensUnitMetadata> create() { return std::shared_ptr<LensUnitMetadata>(new LensUnitMetadata); }
    ZARKIT_ACQ_ITEM(std::string, LensAttributes)

private:
    LensUnitMetadata() = default;
};

class UserDefinedAcquisitionMetadata : public AcquisitionMetadataObject, public MetadataRoot {
public:
    const char *className() const override { return "UserDefinedAcquisitionMetadata"; }
    static std::shared_ptr<UserDefinedAcquisitionMetadata> create()
    {
        return std::shared_ptr<UserDefinedAcquisitionMetadata>(new UserDefinedAcquisitionMetadata);
    }
    ZARKIT_ACQ_ITEM(KLVKey, UDAMSetIdentifier)

private:
    UserDefinedAcquisitionMetadata() = default;
};

#undef ZARKIT_ACQ_ITEM

// An item handed to the parser: its tag tells what the bytes are.
struct AcquisitionMetadataItem {
    uint32_t tag = 0;
    std::vector<uint8_t> bytes;
};

// Decodes coded acquisition metadata sets. Items of tag kSetsItemTag hold
// KLV sets one after the other (BER lengths); their local items (16-bit tag,
// 16-bit length, value) fill the sets' values. Local items the kit does not
// know become dark properties under the key of their tag; an item of tag 0
// carries its own 16-byte key ahead of its value. A set of an unknown key is
// skipped with a warning; bytes that do not fit raise zarkit::Error.
class MXFAcquisitionMetadataModelParser {
public:
    static constexpr uint32_t kSetsItemTag = 0x88;

    // Not owned: the handler must outlive the parse calls.
    void setErrorHandler(const std::shared_ptr<ErrorHandler> &handler) { m_handler = handler; }
    std::vector<std::shared_ptr<AcquisitionMetadataObject>> parse(const std::vector<AcquisitionMetadataItem> &items);

private:
    std::shared_ptr<ErrorHandler> m_handler;
};

std::shared_ptr<MXFAcquisitionMetadataModelParser> createMXFAcquisitionMetadataModelParser();

// The key under which the dark property of a local tag is kept.
KLVKey DarkPropertyKey(uint16_t tag);

} // namespace zarkit
