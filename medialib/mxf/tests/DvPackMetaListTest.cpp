// A camera-pack record as typed, named entries of a parameter list.
#include <gtest/gtest.h>

#include <cstring>

#include "mxf/DvPackMetaList.h"
#include "params/IParameterList.h"

namespace {

std::shared_ptr<DvPackMetaRecord> Record()
{
    auto r = std::make_shared<DvPackMetaRecord>();
    std::memset(r.get(), 0, sizeof *r);
    return r;
}

_KuString Text(const std::shared_ptr<IParameterList>& list, const char16_t* name)
{
    _KuString value = u"<missing>";
    if (ParameterHandle h = list->FindParameter(name))
        list->GetStringValue(h, value);
    return value;
}

int32_t Int(const std::shared_ptr<IParameterList>& list, const char16_t* name)
{
    int32_t value = -999;
    if (ParameterHandle h = list->FindParameter(name))
        list->GetIntValue(h, value);
    return value;
}

} // namespace

TEST(DvPackMetaList, EntriesAndTheirTexts)
{
    auto r = Record();
    r->hasRecordingDate = 1, r->timeZoneHours = 9, r->year = 0x2013, r->month = 0x05, r->day = 0x21;
    r->hour = 0x14, r->minute = 0x30, r->second = 0x59;
    r->hasCamera1 = 1, r->agc = 3, r->focus = 0x45, r->iris = 63, r->whiteBalance = 31;
    r->hasCamera2 = 1, r->focalLength = 0x51, r->zoomUnits = 2, r->zoomTenths = 5;
    r->hasLens = 1, r->lensIris = 254, r->extender = 6, r->lensZoom = 255, r->lensFocus = 127;
    r->hasShutter = 1, r->shutter = 561;
    r->hasFNumber = 1, r->fNumber = 2.8f;
    r->hasLatitude = 1, r->latitudeRef = 'N', r->latitude[0] = 35, r->latitude[1] = 39, r->latitude[2] = 29.157f;
    r->hasMakerModel = 1, r->makerCode = 0x0108, r->modelCode = 7, r->hasModelName = 1;
    r->modelName[3] = 0x41424344, r->modelName[4] = 0x45460000;
    auto list = CreateParameterList();
    ASSERT_TRUE(BuildDvPackMetaList({r}, list));

    EXPECT_FALSE(list->FindParameter(u"modifieddvpackmeta_timecode_present_flag"));
    EXPECT_EQ(0, Int(list, u"modifieddvpackmeta_Gain_present_flag"));
    EXPECT_EQ(1, Int(list, u"modifieddvpackmeta_rec_date_time_present_flag"));
    EXPECT_EQ(u"2013-05-21T14:30:59+09:00", Text(list, u"display_rec_datetime"));
    EXPECT_EQ(u"", Text(list, u"dateTime_year"));
    EXPECT_EQ(u"6", Text(list, u"camera_agc"));
    EXPECT_EQ(u"1.7", Text(list, u"camera_focus"));
    EXPECT_FALSE(list->FindParameter(u"camera_iris"));
    EXPECT_FALSE(list->FindParameter(u"camera_white_balance"));
    EXPECT_EQ(u"400", Text(list, u"camera2_Focal_Length"));
    EXPECT_EQ(u"2.5", Text(list, u"camera2_Zoom"));
    EXPECT_EQ(u"Close", Text(list, u"Lens_iris"));
    EXPECT_EQ(u"1.5", Text(list, u"Lens_Extender"));
    EXPECT_FALSE(list->FindParameter(u"Lens_Zoom"));
    EXPECT_FALSE(list->FindParameter(u"Lens_focus"));
    EXPECT_EQ(u"1/60", Text(list, u"modifieddvpackmeta_ShutterSpeed"));
    EXPECT_EQ(u"2.8", Text(list, u"modifieddvpackmeta_F_Number"));
    EXPECT_EQ(u"35\u00B039' 29.16\" N", Text(list, u"gps_latitude"));
    EXPECT_EQ(u"Kuvo", Text(list, u"modifieddvpackmeta_make"));
    EXPECT_EQ(u"ABCDEF", Text(list, u"modifieddvpackmeta_model_name"));

    // A second call on the same list rewrites the entries.
    r->agc = 15, r->extender = 4, r->zoomUnits = 7, r->zoomTenths = 15, r->makerCode = 0x0103, r->hour = 0x24;
    auto again = CreateParameterList();
    ASSERT_TRUE(BuildDvPackMetaList({r}, again));
    EXPECT_FALSE(again->FindParameter(u"camera_agc"));
    EXPECT_FALSE(again->FindParameter(u"camera2_Zoom"));
    EXPECT_FALSE(again->FindParameter(u"display_rec_datetime"));
    EXPECT_EQ(u"1", Text(again, u"Lens_Extender"));
    EXPECT_EQ(u"Panasonic", Text(again, u"modifieddvpackmeta_make"));
    EXPECT_FALSE(again->FindParameter(u"modifieddvpackmeta_model_name"));
    ASSERT_TRUE(BuildDvPackMetaList({r}, list));
    EXPECT_EQ(u"1", Text(list, u"Lens_Extender"));

    auto empty = CreateParameterList();
    EXPECT_TRUE(BuildDvPackMetaList({}, empty));
    EXPECT_FALSE(empty->FindParameter(u"h264_sei_modified_dv_pack_meta_list"));
}
