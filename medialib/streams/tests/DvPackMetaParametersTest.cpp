// The camera packs of an AVC picture as the transport-stream reader's
// parameters: the date check, the shutter speed from the picture's lines,
// the maker's vendor flag, and records too small to write.
#include <gtest/gtest.h>

#include <cstring>

#include "mxf/DvPackMetaSei.h"
#include "params/IParameterList.h"
#include "streams/DvPackMetaParameters.h"

namespace {

DvPackMetaRecord Record()
{
    DvPackMetaRecord r;
    std::memset(&r, 0, sizeof r);
    r.entryCount = 3;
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

bool Has(const std::shared_ptr<IParameterList>& list, const char16_t* name)
{
    return list->FindParameter(name) != ParameterHandle();
}

} // namespace

TEST(DvPackMetaParameters, RecordsOfTwoPacksOrFewerWriteNothing)
{
    DvPackMetaRecord r = Record();
    r.hasTimecode = 1;
    std::shared_ptr<IParameterList> holder;
    for (uint32_t count : {0u, 2u})
    {
        r.entryCount = count;
        EXPECT_EQ(1, WriteDvPackMetaParameters(1080, 25.0, r, holder));
        EXPECT_FALSE(holder);
    }
    r.entryCount = 3;
    EXPECT_EQ(0, WriteDvPackMetaParameters(1080, 25.0, r, holder));
    ASSERT_TRUE(holder);
    EXPECT_TRUE(Has(holder, u"h264_sei_modified_dv_pack_meta"));
    EXPECT_TRUE(Has(holder, u"modifieddvpackmeta_timecode_present_flag"));
    EXPECT_FALSE(Has(holder, u"modifieddvpackmeta_rec_date_time"));
}

TEST(DvPackMetaParameters, DateShutterAndMaker)
{
    const struct
    {
        const char* name;
        uint32_t month, day, hour;
        uint32_t halfHour, sign;
        const char16_t* shown; // nullptr: no display text
    } dates[] = {
        {"valid", 6, 20, 10, 0, 0, u"2014-06-20T10:15:30+09:00"},
        {"half hour west", 6, 20, 10, 1, 1, u"2014-06-20T10:15:30-09:30"},
        {"month 13", 13, 20, 10, 0, 0, nullptr},
        {"31 June", 6, 31, 10, 0, 0, nullptr},
        {"hour 24", 6, 20, 24, 0, 0, nullptr},
    };
    for (const auto& d : dates)
    {
        DvPackMetaRecord r = Record();
        r.hasRecordingDate = 1, r.year = 2014, r.month = d.month, r.day = d.day, r.hour = d.hour;
        r.minute = 15, r.second = 30, r.timeZoneHours = 9, r.halfHour = d.halfHour, r.timeZoneSign = d.sign;
        std::shared_ptr<IParameterList> list;
        ASSERT_EQ(0, WriteDvPackMetaParameters(1080, 25.0, r, list)) << d.name;
        EXPECT_EQ(9, Int(list, u"dateTime_time_zone_val")) << d.name;
        EXPECT_EQ(d.shown ? _KuString(d.shown) : _KuString(u"<missing>"), Text(list, u"display_rec_datetime"))
            << d.name;
    }

    const struct
    {
        uint32_t height;
        double rate;
        uint32_t shutter;
        const char16_t* speed;
    } shutters[] = {
        {1080, 29.97, 1125, u"1/30"},  // 29.97 to two digits is 30
        {480, 29.97, 525, u"1/30"},
        {576, 25.0, 1250, u"1/12"},   // 12.5 to two digits
        {720, 50.0, 300, u"1/120"},   // 125 to two digits is 1.2e+02
        {1080, 25.0, 0, u"<missing>"}, // no speed for a value of 0
    };
    for (const auto& s : shutters)
    {
        DvPackMetaRecord r = Record();
        r.hasShutter = 1, r.shutter = s.shutter;
        std::shared_ptr<IParameterList> list;
        ASSERT_EQ(0, WriteDvPackMetaParameters(s.height, s.rate, r, list));
        EXPECT_EQ(_KuString(s.speed), Text(list, u"modifieddvpackmeta_ShutterSpeed")) << s.height << " " << s.shutter;
    }

    const struct
    {
        uint32_t code;
        const char16_t* maker;
        bool external;
    } makers[] = {{0x1104, u"JVC", true}, {0x103, u"Panasonic", true}, {0x108, u"Kuvo", false},
                  {0x999, u"Unknown", false}};
    for (const auto& m : makers)
    {
        DvPackMetaRecord r = Record();
        r.hasMakerModel = 1, r.makerCode = m.code, r.hasModelName = 1;
        r.modelName[3] = 0x41424344, r.modelName[4] = 0x45460000;
        std::shared_ptr<IParameterList> list;
        ASSERT_EQ(0, WriteDvPackMetaParameters(1080, 25.0, r, list));
        EXPECT_EQ(_KuString(m.maker), Text(list, u"modifieddvpackmeta_make"));
        EXPECT_EQ(m.external ? 1 : 0, Int(list, u"vendor_external")) << m.code;
        // The model name only for the system's own cameras.
        EXPECT_EQ(m.code == 0x108 ? _KuString(u"ABCDEF") : _KuString(u"<missing>"),
                  Text(list, u"modifieddvpackmeta_model_name"));
    }
}

TEST(DvPackMetaParameters, CameraAndGpsTexts)
{
    DvPackMetaRecord r = Record();
    r.hasCamera1 = 1, r.aeMode = 15, r.agc = 3, r.focus = 0x45, r.iris = 63, r.whiteBalanceMode = 7;
    r.whiteBalance = 31;
    r.hasGpsVersion = 1, r.gpsVersion[0] = 2, r.gpsVersion[1] = 2;
    r.hasGpsTime = 1, r.gpsTime[0] = 10, r.gpsTime[1] = 25.5f, r.gpsTime[2] = 7.126f;
    r.hasBrightness = 1; // a brightness of 0xFFFF/x keeps the value 0
    std::shared_ptr<IParameterList> list;
    ASSERT_EQ(0, WriteDvPackMetaParameters(1080, 25.0, r, list));
    EXPECT_FALSE(Has(list, u"camera_ae_mode"));
    EXPECT_EQ(u"6", Text(list, u"camera_agc"));
    EXPECT_EQ(u"1.7", Text(list, u"camera_focus")); // 10 x 17 / 100
    EXPECT_FALSE(Has(list, u"camera_iris"));
    EXPECT_FALSE(Has(list, u"camera_wb_mode"));
    EXPECT_FALSE(Has(list, u"camera_white_balance"));
    EXPECT_EQ(u"2.2.0.0", Text(list, u"modifieddvpackmeta_gps_version"));
    EXPECT_EQ(u"10:25.5:7.13", Text(list, u"modifieddvpackmeta_gps_timestamp"));
    EXPECT_EQ(0, Int(list, u"modifieddvpackmeta_Brightness"));
}
