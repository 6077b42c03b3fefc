// The package identifiers of an MXF file, kept as text among the file's
// acquisition metadata objects: the material package's UMID and the file
// (source) package's UMID.
#pragma once

#include <memory>
#include <string>

#include "ZarkitAcquisitionMetadata.h"
#include "ZarkitTypes.h"

class UmidMetadata : public zarkit::AcquisitionMetadataObject
{
public:
    ~UmidMetadata() override;

    void SetMaterialPackageUid(std::string text) { m_materialPackageUid = std::move(text); }
    void SetSourcePackageUid(std::string text) { m_sourcePackageUid = std::move(text); }
    const std::string& GetMaterialPackageUid() const { return m_materialPackageUid; }
    const std::string& GetSourcePackageUid() const { return m_sourcePackageUid; }

private:
    friend std::shared_ptr<UmidMetadata> MakeUmidMetadata();
    UmidMetadata() = default;

    std::string m_materialPackageUid;
    std::string m_sourcePackageUid;
};

// A new object with both texts empty, owned by the shared pointer.
std::shared_ptr<UmidMetadata> MakeUmidMetadata();

// The UMID's bytes as upper-case hexadecimal digits without separators:
// 64 characters for a basic UMID, 128 for an extended one.
std::string UmidToText(const zarkit::UMID& umid);
