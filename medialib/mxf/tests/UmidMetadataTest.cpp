#include "mxf/UmidMetadata.h"

#include <gtest/gtest.h>

namespace {

zarkit::UMID Umid(zarkit::UMID::LengthKind kind)
{
    zarkit::UMID umid;
    umid.kind = kind;
    for (size_t i = 0; i < umid.bytes.size(); ++i)
        umid.bytes[i] = static_cast<uint8_t>(0xF0 + i * 7);
    const uint8_t label[] = {0x06, 0x0A, 0x2B, 0x34};
    std::copy(std::begin(label), std::end(label), umid.bytes.begin());
    return umid;
}

TEST(UmidMetadata, TextsOfBasicAndExtendedUmids)
{
    const std::string basic = UmidToText(Umid(zarkit::UMID::Basic));
    ASSERT_EQ(64u, basic.size());
    EXPECT_EQ("060A2B34", basic.substr(0, 8));
    EXPECT_EQ("0C", basic.substr(8, 2)); // single digits keep their leading zero
    EXPECT_EQ(std::string::npos, basic.find_first_not_of("0123456789ABCDEF"));

    const std::string extended = UmidToText(Umid(zarkit::UMID::Extended));
    ASSERT_EQ(128u, extended.size());
    EXPECT_EQ(basic, extended.substr(0, 64));
    EXPECT_EQ("A9", extended.substr(126)); // the last of the 64 bytes
}

TEST(UmidMetadata, HeldAsAnAcquisitionMetadataObject)
{
    auto umid = MakeUmidMetadata();
    EXPECT_EQ("", umid->GetMaterialPackageUid());
    EXPECT_EQ("", umid->GetSourcePackageUid());
    umid->SetMaterialPackageUid("060A2B34");
    umid->SetSourcePackageUid("060A2B35");
    EXPECT_EQ("060A2B34", umid->GetMaterialPackageUid());
    EXPECT_EQ("060A2B35", umid->GetSourcePackageUid());

    std::shared_ptr<zarkit::AcquisitionMetadataObject> base = umid;
    EXPECT_EQ(base, umid->shared_from_this()); // the weak self-reference is linked
    EXPECT_EQ(umid, std::dynamic_pointer_cast<UmidMetadata>(base));
}

} // namespace
