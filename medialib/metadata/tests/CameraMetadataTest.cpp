#include "CameraMetadata.h"

#include <gtest/gtest.h>

namespace {

using BytePair = std::pair<uint8_t, uint8_t>;

// Runs a lookup and answers what it wrote to the standard error stream.
template <typename F>
std::string ErrorOf(F lookup)
{
    testing::internal::CaptureStderr();
    lookup();
    return testing::internal::GetCapturedStderr();
}

TEST(CameraMetadata, EmptyObjectReadsZeroAndReportsEachMissingKey)
{
    CameraMetadata metadata(std::map<std::string, boost::any>{});
    EXPECT_FALSE(metadata.HasASCCDL() || metadata.HasAutoExposureMode() || metadata.HasAutoWhiteBalanceMode() ||
                 metadata.HasCameraAttributes() || metadata.HasCaptureGammaEquation() || metadata.HasExposureIndex() ||
                 metadata.HasGammaForCDL() || metadata.HasISOSensitivity() || metadata.HasWhiteBalance());

    EXPECT_EQ("WhiteBalance out_of_range = invalid map<K, T> key\n", ErrorOf([&] { EXPECT_EQ(0, metadata.GetWhiteBalance()); }));
    EXPECT_EQ("CaptureGammaEquation out_of_range = invalid map<K, T> key\n",
              ErrorOf([&] { EXPECT_EQ(BytePair(0, 0), metadata.GetCaptureGammaEquation()); }));
    EXPECT_EQ("ASC_CDL out_of_range = invalid map<K, T> key\n", ErrorOf([&] { EXPECT_TRUE(metadata.GetASCCDL().empty()); }));
    EXPECT_EQ("CameraAttributes out_of_range = invalid map<K, T> key\n", ErrorOf([&] { EXPECT_EQ("", metadata.GetCameraAttributes()); }));
    const std::string others = ErrorOf([&] {
        EXPECT_EQ(0u, metadata.GetAutoExposureMode());
        EXPECT_EQ(0, metadata.GetAutoWhiteBalanceMode());
        EXPECT_EQ(0, metadata.GetExposureIndex());
        EXPECT_EQ(0, metadata.GetGammaForCDL());
        EXPECT_EQ(0, metadata.GetISOSensitivity());
    });
    EXPECT_EQ("AutoExposureMode out_of_range = invalid map<K, T> key\n"
              "AutoWhiteBalanceMode out_of_range = invalid map<K, T> key\n"
              "ExposureIndex out_of_range = invalid map<K, T> key\n"
              "GammaForCDL out_of_range = invalid map<K, T> key\n"
              "ISOSensitivity out_of_range = invalid map<K, T> key\n",
              others);
}

TEST(CameraMetadata, ValuesRoundTripUnderTheirKeysAndTypes)
{
    CameraMetadata metadata;
    metadata.SetASCCDL({1.0f, 0.5f, 0.25f});
    metadata.SetAutoExposureMode(0x0F000000);
    metadata.SetAutoWhiteBalanceMode(2);
    metadata.SetCameraAttributes(std::string("a\0b", 3));
    metadata.SetCaptureGammaEquation({3, 7});
    metadata.SetExposureIndex(800);
    metadata.SetGammaForCDL(1);
    metadata.SetISOSensitivity(1600);
    metadata.SetWhiteBalance(5600);
    metadata.SetWhiteBalance(3200); // replaced, not added

    EXPECT_EQ(10u, metadata.values.size()); // nine keys and "dummy"
    const std::string errors = ErrorOf([&] {
        EXPECT_EQ((std::vector<float>{1.0f, 0.5f, 0.25f}), metadata.GetASCCDL());
        EXPECT_EQ(0x0F000000u, metadata.GetAutoExposureMode());
        EXPECT_EQ(2, metadata.GetAutoWhiteBalanceMode());
        EXPECT_EQ(std::string("a\0b", 3), metadata.GetCameraAttributes());
        EXPECT_EQ(BytePair(3, 7), metadata.GetCaptureGammaEquation());
        EXPECT_EQ(800, metadata.GetExposureIndex());
        EXPECT_EQ(1, metadata.GetGammaForCDL());
        EXPECT_EQ(1600, metadata.GetISOSensitivity());
        EXPECT_EQ(3200, metadata.GetWhiteBalance());
    });
    EXPECT_EQ("", errors);
    EXPECT_TRUE(metadata.HasWhiteBalance() && metadata.HasASCCDL() && metadata.HasCaptureGammaEquation());
    EXPECT_EQ(BytePair(3, 7), boost::any_cast<BytePair>(metadata.values.at("CaptureGammaEquation")));
}

TEST(CameraMetadata, MistypedValuesAndKeysOfAnotherCaseReadAsZero)
{
    // Values as a parser stores them, with other types than the readers expect.
    CameraMetadata metadata({{"WhiteBalance", boost::any(uint8_t(56))},
                             {"ISOSensitivity", boost::any()},
                             {"CaptureFrameRate", boost::any(std::string("25p"))}});
    const std::string errors = ErrorOf([&] { EXPECT_EQ(0, metadata.GetWhiteBalance()); });
    EXPECT_EQ(0u, errors.find("WhiteBalance ex = "));
    EXPECT_EQ(1, std::count(errors.begin(), errors.end(), '\n'));
    EXPECT_EQ('\n', errors.back());
    EXPECT_EQ(0u, ErrorOf([&] { EXPECT_EQ(0, metadata.GetISOSensitivity()); }).find("ISOSensitivity ex = "));

    EXPECT_FALSE(metadata.Has("whitebalance"));
    EXPECT_EQ(0u, ErrorOf([&] { EXPECT_EQ(0, metadata.GetUInt16("WHITEBALANCE")); }).find("WHITEBALANCE out_of_range"));
    // Keys without an accessor pass through untouched.
    EXPECT_EQ("25p", metadata.GetString("CaptureFrameRate"));
}

} // namespace
