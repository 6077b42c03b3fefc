// What a program wants to know of a file at a glance, gathered from its
// header metadata: identification, essence format, picture coding,
// timecode, package identifiers.
#pragma once

#include "ZarkitTypes.h"

#include <memory>
#include <string>

namespace zarkit {

class Preface;

// Essence formats the master metadata tells apart.
enum ZarkitEssenceFormat : int {
    EssenceFormatUnknown = 0,
    EssenceFormatUncompressed = 257,
    EssenceFormatDV = 258,
    EssenceFormatD10 = 259,
    EssenceFormatMPEG2LongGOP = 513,
    EssenceFormatMPEG2Intra = 514,
    EssenceFormatMPEG4 = 515,
    EssenceFormatAVCIntra = 517,
    EssenceFormatAVCLongGOP = 518,
    EssenceFormatVC3 = 769,
    EssenceFormatPCM = 1025,
};

struct ProductIdentification {
    std::wstring companyName;
    std::wstring productName;
    std::wstring versionString;
    MXFVersionType productVersion;
    bool hasProductVersion = false;
    Binary16 productUID{};
};

class ZarkitMasterMetadata {
public:
    virtual ~ZarkitMasterMetadata() = default;

    virtual MXFTimestamp lastModifiedDate() const = 0;
    virtual uint16_t version() const = 0;
    virtual ProductIdentification productIdentification() const = 0;
    virtual ZarkitEssenceFormat essenceFormat() const = 0;
    // MPEG-4 in its studio profile.
    virtual bool isMPEG4StudioProfile() const = 0;
    virtual std::string nrtDescriptiveMetadata() const = 0;

    virtual uint32_t bitRate() const = 0;
    virtual bool isProgressive() const = 0;
    virtual uint32_t componentDepth() const = 0;
    virtual uint32_t horizontalSubsampling() const = 0;
    virtual uint32_t verticalSubsampling() const = 0;
    virtual KLVKey transferCharacteristic() const = 0;
    virtual uint8_t profileAndLevel() const = 0;
    virtual uint16_t profileConstraint() const = 0;

    // Start timecode in frames at the timecode rate, and its drop-frame flag.
    virtual int64_t startTimecode() const = 0;
    virtual bool dropFrame() const = 0;
    virtual uint16_t timecodeBase() const = 0;
    virtual MXFRational editRate() const = 0;
    virtual int64_t duration() const = 0;

    virtual UMID materialPackageUID() const = 0;
    virtual UMID sourcePackageUID() const = 0;
    virtual uint32_t indexSID() const = 0;
    virtual uint32_t bodySID() const = 0;
};

// The fillable stand-by for when the header lacks what the master metadata
// needs: every value has a setter.
class ZarkitDefaultMetadata : public ZarkitMasterMetadata {
public:
    MXFTimestamp lastModifiedDate() const override { return m_lastModified; }
    uint16_t version() const override { return m_version; }
    ProductIdentification productIdentification() const override { return m_product; }
    ZarkitEssenceFormat essenceFormat() const override { return m_format; }
    bool isMPEG4StudioProfile() const override { return m_mpeg4Studio; }
    std::string nrtDescriptiveMetadata() const override { return m_nrt; }
    uint32_t bitRate() const override { return m_bitRate; }
    bool isProgressive() const override { return m_progressive; }
    uint32_t componentDepth() const override { return m_depth; }
    uint32_t horizontalSubsampling() const override { return m_hSub; }
    uint32_t verticalSubsampling() const override { return m_vSub; }
    KLVKey transferCharacteristic() const override { return m_transfer; }
    uint8_t profileAndLevel() const override { return m_profileAndLevel; }
    uint16_t profileConstraint() const override { return m_profileConstraint; }
    int64_t startTimecode() const override { return m_startTimecode; }
    bool dropFrame() const override { return m_dropFrame; }
    uint16_t timecodeBase() const override { return m_timecodeBase; }
    MXFRational editRate() const override { return m_editRate; }
    int64_t duration() const override { return m_duration; }
    UMID materialPackageUID() const override { return m_materialUID; }
    UMID sourcePackageUID() const override { return m_sourceUID; }
    uint32_t indexSID() const override { return m_indexSID; }
    uint32_t bodySID() const override { return m_bodySID; }

    void setLastModifiedDate(const MXFTimestamp &v) { m_lastModified = v; }
    void setVersion(uint16_t v) { m_version = v; }
    void setProductIdentification(const ProductIdentification &v) { m_product = v; }
    void setEssenceFormat(ZarkitEssenceFormat v) { m_format = v; }
    void setMPEG4StudioProfile(bool v) { m_mpeg4Studio = v; }
    void setNrtDescriptiveMetadata(const std::string &v) { m_nrt = v; }
    void setBitRate(uint32_t v) { m_bitRate = v; }
    void setProgressive(bool v) { m_progressive = v; }
    void setComponentDepth(uint32_t v) { m_depth = v; }
    void setSubsampling(uint32_t h, uint32_t v) { m_hSub = h, m_vSub = v; }
    void setTransferCharacteristic(const KLVKey &v) { m_transfer = v; }
    void setProfileAndLevel(uint8_t v) { m_profileAndLevel = v; }
    void setProfileConstraint(uint16_t v) { m_profileConstraint = v; }
    void setStartTimecode(int64_t v) { m_startTimecode = v; }
    void setDropFrame(bool v) { m_dropFrame = v; }
    void setTimecodeBase(uint16_t v) { m_timecodeBase = v; }
    void setEditRate(const MXFRational &v) { m_editRate = v; }
    void setDuration(int64_t v) { m_duration = v; }
    void setMaterialPackageUID(const UMID &v) { m_materialUID = v; }
    void setSourcePackageUID(const UMID &v) { m_sourceUID = v; }
    void setIndexSID(uint32_t v) { m_indexSID = v; }
    void setBodySID(uint32_t v) { m_bodySID = v; }

private:
    MXFTimestamp m_lastModified;
    uint16_t m_version = 0;
    ProductIdentification m_product;
    ZarkitEssenceFormat m_format = EssenceFormatUnknown;
    bool m_mpeg4Studio = false;
    std::string m_nrt;
    uint32_t m_bitRate = 0;
    bool m_progressive = false;
    uint32_t m_depth = 0, m_hSub = 0, m_vSub = 0;
    KLVKey m_transfer;
    uint8_t m_profileAndLevel = 0;
    uint16_t m_profileConstraint = 0;
    int64_t m_startTimecode = 0;
    bool m_dropFrame = false;
    uint16_t m_timecodeBase = 0;
    MXFRational m_editRate;
    int64_t m_duration = 0;
    UMID m_materialUID, m_sourceUID;
    uint32_t m_indexSID = 0, m_bodySID = 0;
};

// Master metadata of a header. Throws zarkit::Error when the Preface lacks a
// content storage, a material package or a source package.
std::shared_ptr<ZarkitMasterMetadata> createZarkitMasterMetadata(const std::shared_ptr<Preface> &preface);

} // namespace zarkit
