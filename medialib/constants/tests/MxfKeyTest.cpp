#include <map>
#include <string>

#include <gtest/gtest.h>

#include "constants/MxfKeys.h"

namespace {

KLVKey key(const std::string& dotted)
{
    KLVKey k{};
    for (int i = 0; i < 16; ++i)
        k.bytes[i] = static_cast<uint8_t>(std::stoul(dotted.substr(static_cast<std::size_t>(i) * 3, 2), nullptr, 16));
    return k;
}

TEST(MxfKeys, EqualityAndOrderSkipTheVersionByte)
{
    const KLVKey opAtomVersion1 = key("06.0E.2B.34.04.01.01.01.0D.01.02.01.10.00.00.00");
    EXPECT_EQ(opAtomVersion1, OPAtomLabel);
    EXPECT_FALSE(opAtomVersion1.SameBytes(OPAtomLabel));
    EXPECT_FALSE(opAtomVersion1 < OPAtomLabel);
    EXPECT_FALSE(OPAtomLabel < opAtomVersion1);

    std::map<KLVKey, int> byKey;
    byKey[OPAtomLabel] = 1;
    EXPECT_EQ(byKey.count(opAtomVersion1), 1u); // sorts with it
    EXPECT_TRUE(OP1aSingleTrackLabel < OP1aMultiTrackLabel);

    EXPECT_EQ(PrivateKey_cede2403, PrivateKey_cede2403b);
    EXPECT_NE(&PrivateKey_cede2403, &PrivateKey_cede2403b);
    EXPECT_TRUE(PrivateKey_eda10001.SameBytes(key("ED.A1.00.01.7C.1B.11.E2.93.B3.08.00.27.31.24.6C")));
    EXPECT_TRUE(TransferCharacteristicAliasLabel.SameBytes(key("06.0E.2B.34.04.01.01.01.04.01.01.01.01.01.00.00")));
    EXPECT_TRUE(VC3CompressionLabel_1260.SameBytes(key("06.0E.2B.34.04.01.01.0A.04.01.02.02.71.1A.00.00")));
    EXPECT_TRUE(UncompressedPictureCodingLabel_01020201.SameBytes(key("06.0E.2B.34.04.01.01.0A.04.01.02.01.01.02.02.01")));
    EXPECT_TRUE(Element_05200901.SameBytes(key("06.0E.2B.34.01.01.01.02.05.20.09.01.00.00.00.00")));
    EXPECT_TRUE(DVContainerLabel_4001.SameBytes(key("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.40.01")));
}

TEST(MxfKeys, Patterns)
{
    const struct
    {
        const KeyPattern& pattern;
        const char* candidate;
        bool matches;
    } cases[] = {
        {UncompressedContainerPattern, "06.0E.2B.34.04.01.01.05.0D.01.03.01.02.05.02.62", true},
        {UncompressedContainerPattern, "06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.01.01", false},
        {UncompressedContainerPattern_02, "06.0E.2B.34.04.01.01.01.0D.01.03.01.02.05.02.01", true},
        {UncompressedContainerPattern_02, "06.0E.2B.34.04.01.01.01.0D.01.03.01.02.05.03.01", false},
        {ALawSoundFrameWrappedElementPattern, "06.0E.2B.34.01.02.01.01.0D.01.03.01.16.04.08.01", true},
        {ALawSoundFrameWrappedElementPattern, "06.0E.2B.34.01.02.01.01.0D.01.03.01.16.04.09.01", false},
        {VC3CompressionPattern, "06.0E.2B.34.04.01.01.0A.04.01.02.02.71.1A.00.00", true},
        {PrivatePattern_0E060120_02, "06.0E.2B.34.04.01.01.03.0E.06.01.20.02.41.02.00", true},
        {PrivatePattern_0E060120_02, "06.0E.2B.34.04.01.01.03.0E.06.01.20.03.01.01.00", false},
        {PrivatePictureCodingPattern_0E06_0204, "06.0E.2B.34.04.01.01.06.0E.06.04.01.02.03.01.01", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.pattern.Matches(key(c.candidate)), c.matches) << c.candidate;

    // A zero byte of the key is a wildcard: OP-Atom as a pattern accepts
    // any bytes 13 to 15.
    EXPECT_TRUE(KeyPattern(OPAtomLabel).Matches(key("06.0E.2B.34.04.01.01.02.0D.01.02.01.10.03.07.01")));

    int members = 0;
    for (const KLVKey* k : {&PrivatePictureCodingLabel_0E06_030101, &PrivatePictureCodingLabel_0E06_030102,
                            &PrivatePictureCodingLabel_0E06_030201, &PrivatePictureCodingLabel_0E06_030202,
                            &PrivatePictureCodingLabel_0E06_030301, &PrivatePictureCodingLabel_0E06_030302,
                            &PrivatePictureCodingLabel_0E06_030401, &PrivatePictureCodingLabel_0E06_030402}) {
        members += PrivatePictureCodingPattern_0E06_0203.Matches(*k);
        EXPECT_FALSE(PrivatePictureCodingPattern_0E06_0204.Matches(*k));
    }
    EXPECT_EQ(members, 8);
}

} // namespace
