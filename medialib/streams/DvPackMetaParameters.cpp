#include "DvPackMetaParameters.h"

#include <locale>

#include "mxf/DvPackMetaBuilder.h"
#include "streams/TsDemuxer.h"

namespace {

using namespace dvpack;

_KuString FloatText(float value)
{
    if (std::isnan(value))
        return std::signbit(value) ? u"-nan" : u"nan";
    if (std::isinf(value))
        return value < 0 ? u"-inf" : u"inf";
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", 9, double(value));
    return Widen(text);
}

bool IsLeap(uint32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Date and time as plain numbers, in range for the Gregorian calendar.
bool ValidDateTime(const DvPackMetaRecord& r)
{
    static const uint32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (r.year < 1400 || r.year > 9999 || r.month < 1 || r.month > 12 || r.day < 1)
        return false;
    const uint32_t days = kDays[r.month - 1] + (r.month == 2 && IsLeap(r.year) ? 1 : 0);
    return r.day <= days && r.hour <= 23 && r.minute <= 59 && r.second <= 59;
}

_KuString DateTimeText(const DvPackMetaRecord& r)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u%s%.2d%s", r.year, r.month, r.day, r.hour,
                  r.minute, r.second, r.timeZoneSign ? "-" : "+", int(r.timeZoneHours),
                  r.halfHour ? ":30" : ":00");
    return Widen(text);
}

// The shutter speed as the denominator of 1/s: lines per second over the
// shutter value, to two significant digits.
int32_t ShutterDenominator(uint32_t height, double rate, uint32_t shutter)
{
    const double lines = height == 480 ? 525 : height == 576 ? 625 : height == 720 ? 750 : 1125;
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text.precision(2);
    text << lines * rate / shutter;
    std::istringstream back(text.str());
    back.imbue(std::locale::classic());
    float value = 0;
    back >> value;
    return int32_t(value);
}

} // namespace

int32_t WriteDvPackMetaParameters(uint32_t height, double rate, const DvPackMetaRecord& r,
                                  std::shared_ptr<IParameterList>& holder)
{
    if (r.entryCount <= 2)
        return 1;
    if (!holder)
        holder = CreateParameterList();
    group_param meta(holder, u"h264_sei_modified_dv_pack_meta");
    Builder b(holder, meta);
    if (r.hasTimecode)
        b.Flag(u"modifieddvpackmeta_timecode_present_flag", true);

    b.Flag(u"modifieddvpackmeta_rec_date_time_present_flag", r.hasRecordingDate != 0);
    if (r.hasRecordingDate)
    {
        group_param g = b.Group(u"modifieddvpackmeta_rec_date_time");
        b.Int(u"dateTime_daylight_saving_flag", int32_t(r.daylightSaving), &g);
        b.Int(u"dateTime_time_zone_sign", int32_t(r.timeZoneSign), &g);
        b.Int(u"dateTime_time_zone_val", int32_t(r.timeZoneHours), &g);
        b.Int(u"dateTime_half_hour_flag", int32_t(r.halfHour), &g);
        if (ValidDateTime(r))
            b.Text(u"display_rec_datetime", DateTimeText(r), &g);
    }

    b.Flag(u"modifieddvpackmetaconsumer_camera_1_present_flag", r.hasCamera1 != 0);
    if (r.hasCamera1)
    {
        group_param g = b.Group(u"modifieddvpackmeta_consumer_camera_1");
        if (r.aeMode != 15)
            b.Int(u"camera_ae_mode", int32_t(r.aeMode), &g);
        if (r.agc != 15)
            b.Text(u"camera_agc", Widen(std::to_string((int32_t(r.agc) - 1) * 3)), &g);
        b.Int(u"camera_fcm", int32_t(r.focusMode), &g);
        if (r.focus != 127)
            b.Text(u"camera_focus",
                   FormatDoubleTrimmed(std::pow(10.0, r.focus & 3) * double((r.focus >> 2) & 31) / 100, 1, 4), &g);
        if (r.iris != 63)
            b.Int(u"camera_iris", int32_t(r.iris), &g);
        if (r.whiteBalanceMode != 7)
            b.Int(u"camera_wb_mode", int32_t(r.whiteBalanceMode), &g);
        if (r.whiteBalance != 31)
            b.Int(u"camera_white_balance", int32_t(r.whiteBalance), &g);
    }

    b.Flag(u"modifieddvpackmetaconsumer_camera_2_present_flag", r.hasCamera2 != 0);
    if (r.hasCamera2)
    {
        group_param g = b.Group(u"modifieddvpackmeta_consumer_camera_2");
        b.Int(u"camera2_VPD", int32_t(r.vpd), &g);
        b.Int(u"camera2_V_Panning_Speed", int32_t(r.verticalPanningSpeed), &g);
        b.Int(u"camera2_IS", int32_t(r.imageStabiliser), &g);
        b.Int(u"camera2_HPD", int32_t(r.hpd), &g);
        b.Int(u"camera2_H_PANNING_SPEED", int32_t(r.horizontalPanningSpeed), &g);
        if (r.focalLength != 255)
            b.Text(u"camera2_Focal_Length",
                   FormatDouble(std::pow(10.0, r.focalLength & 1) * double((r.focalLength >> 1) & 127), 1, true),
                   &g);
        b.Int(u"camera2_Zen", int32_t(r.electricZoom), &g);
        if (r.zoomUnits * 16 + r.zoomTenths != 127)
            b.Text(u"camera2_Zoom", Widen(std::to_string(r.zoomUnits) + "." + std::to_string(r.zoomTenths)), &g);
    }

    b.Flag(u"modifieddvpackmeta_Lens_present_flag", r.hasLens != 0);
    if (r.hasLens)
    {
        group_param g = b.Group(u"modifieddvpackmeta_Lens");
        if (r.lensIris == 254)
            b.Text(u"Lens_iris", u"Close", &g);
        else if (r.lensIris != 255)
            b.Int(u"Lens_iris", int32_t(r.lensIris), &g);
        if (r.lensZoom != 255)
            b.Int(u"Lens_Zoom", int32_t(r.lensZoom), &g);
        b.Text(u"Lens_Extender", FormatDouble(r.extender * 0.25, 4, true), &g);
        b.Int(u"Lens_Iris_cont", int32_t(r.irisControl), &g);
        b.Int(u"Lens_fcm", int32_t(r.lensFocusMode), &g);
        if (r.lensFocus != 127)
            b.Int(u"Lens_focus", int32_t(r.lensFocus), &g);
    }

    b.Flag(u"modifieddvpackmeta_Gain_present_flag", r.hasGain != 0);
    if (r.hasGain)
    {
        group_param g = b.Group(u"modifieddvpackmeta_Gain");
        b.Int(u"Gain_GM", int32_t(r.gainMode), &g);
        if (r.masterGain != 127)
            b.Int(u"Gain_MasterGain", int32_t(r.masterGain), &g);
        if (r.rGain != 255)
            b.Int(u"Gain_R_Gain", int32_t(r.rGain), &g);
        if (r.bGain != 255)
            b.Int(u"Gain_B_Gain", int32_t(r.bGain), &g);
        if (r.ndFilter != 15)
            b.Int(u"Gain_ND_Filter", int32_t(r.ndFilter), &g);
        b.Int(u"Gain_CC_Filter", int32_t(r.ccFilter), &g);
    }

    b.Flag(u"modifieddvpackmeta_Shutter_present_flag", r.hasShutter != 0);
    if (r.hasShutter && r.shutter != 0)
        b.Text(u"modifieddvpackmeta_ShutterSpeed",
               Widen("1/" + std::to_string(ShutterDenominator(height, rate, r.shutter))));

    b.Flag(u"modifieddvpackmeta_Exposure_Time_present_flag", r.hasExposureTime != 0);
    if (r.hasExposureTime)
        b.Int(u"modifieddvpackmeta_Exposure_Time", int32_t(r.exposureTime));
    b.Flag(u"modifieddvpackmeta_F_Number_present_flag", r.hasFNumber != 0);
    if (r.hasFNumber)
        b.Text(u"modifieddvpackmeta_F_Number", FormatDouble(r.fNumber, 1, true));
    // The rest as integers, the rational ones truncated.
    const struct
    {
        const char16_t* flag;
        const char16_t* name;
        uint32_t present;
        double value;
    } numbers[] = {
        {u"modifieddvpackmeta_Exposure_Program_present_flag", u"modifieddvpackmeta_Exposure_Program",
         r.hasExposureProgram, double(r.exposureProgram)},
        {u"modifieddvpackmeta_Brightness_present_flag", u"modifieddvpackmeta_Brightness", r.hasBrightness,
         r.brightness},
        {u"modifieddvpackmeta_Exposure_Bias_present_flag", u"modifieddvpackmeta_Exposure_Bias", r.hasExposureBias,
         r.exposureBias},
        {u"modifieddvpackmeta_Max_Aperture_present_flag", u"modifieddvpackmeta_Max_Aperture", r.hasMaxAperture,
         r.maxAperture},
        {u"modifieddvpackmeta_Flash_present_flag", u"modifieddvpackmeta_Flash", r.hasFlash, double(r.flash)},
        {u"modifieddvpackmeta_Custom_rendered_present_flag", u"modifieddvpackmeta_Custom_rendered",
         r.hasCustomRendered, double(r.customRendered)},
        {u"modifieddvpackmeta_White_Balance_present_flag", u"modifieddvpackmeta_White_Balance",
         r.hasWhiteBalanceExif, double(r.whiteBalanceExif)},
        {u"modifieddvpackmeta_FocalLength_In_35MM_present_flag", u"modifieddvpackmeta_FocalLength_In_35MM",
         r.hasFocalLength35, double(r.focalLength35)},
        {u"modifieddvpackmeta_Scene_Capture_Type_present_flag", u"modifieddvpackmeta_Scene_Capture_Type",
         r.hasSceneCaptureType, double(r.sceneCaptureType)},
    };
    for (const auto& e : numbers)
    {
        b.Flag(e.flag, e.present != 0);
        if (e.present)
            b.Int(e.name, int32_t(e.value));
    }

    b.Flag(u"modifieddvpackmeta_gps_version_present_flag", r.hasGpsVersion != 0);
    if (r.hasGpsVersion)
        b.Text(u"modifieddvpackmeta_gps_version",
               Widen(std::to_string(r.gpsVersion[0]) + "." + std::to_string(r.gpsVersion[1]) + "." +
                     std::to_string(r.gpsVersion[2]) + "." + std::to_string(r.gpsVersion[3])));
    b.Flag(u"gps_latitude_present_flag", r.hasLatitude != 0);
    if (r.hasLatitude)
        b.Text(u"gps_latitude", AngleText(r.latitude, r.latitudeRef == 'N' ? 'N' : 'S'));
    b.Flag(u"gps_longitude_present_flag", r.hasLongitude != 0);
    if (r.hasLongitude)
        b.Text(u"gps_longitude", AngleText(r.longitude, r.longitudeRef == 'E' ? 'E' : 'W'));
    b.Flag(u"gps_altitude_present_flag", r.hasAltitude != 0);
    if (r.hasAltitude)
    {
        group_param g = b.Group(u"gps_altitude");
        b.Int(u"gps_altitudeReference", int32_t(r.altitudeRef), &g);
        b.Text(u"gps_altitudeValue", Widen(StreamText(std::floor(double(r.altitude) * 100 + 0.5) / 100)), &g);
    }
    b.Flag(u"modifieddvpackmeta_gps_timestamp_present_flag", r.hasGpsTime != 0);
    if (r.hasGpsTime)
    {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.2f", double(r.gpsTime[2]));
        b.Text(u"modifieddvpackmeta_gps_timestamp",
               FloatText(r.gpsTime[0]) + u":" + FloatText(r.gpsTime[1]) + u":" + Widen(seconds));
    }
    b.Flag(u"modifieddvpackmeta_gps_status_present_flag", r.hasGpsStatus != 0);
    if (r.hasGpsStatus)
        b.Int(u"modifieddvpackmeta_gps_status", int32_t(r.gpsStatus));
    b.Flag(u"modifieddvpackmeta_gps_measure_mode_present_flag", r.hasMeasureMode != 0);
    if (r.hasMeasureMode)
        b.Int(u"modifieddvpackmeta_gps_measure_mode", int32_t(r.measureMode));
    b.Flag(u"modifieddvpackmeta_gps_dop_pack_present_flag", r.hasDop != 0);
    if (r.hasDop)
        b.Double(u"modifieddvpackmeta_gps_dop_pack", r.dop);
    const struct
    {
        const char16_t* flag;
        const char16_t* group;
        const char16_t* reference;
        const char16_t* value;
        uint32_t present;
        uint8_t ref;
        float number;
    } refs[] = {
        {u"modifieddvpackmeta_gps_speed_present_flag", u"modifieddvpackmeta_gps_speed",
         u"modifieddvpackmeta_gps_speedReference", u"modifieddvpackmeta_gps_speedValue", r.hasSpeed, r.speedRef,
         r.speed},
        {u"modifieddvpackmeta_gps_track_present_flag", u"modifieddvpackmeta_gps_track",
         u"modifieddvpackmeta_gps_trackReference", u"modifieddvpackmeta_gps_trackValue", r.hasTrack, r.trackRef,
         r.track},
        {u"modifieddvpackmeta_gps_img_direction_present_flag", u"modifieddvpackmeta_gps_img_direction",
         u"modifieddvpackmeta_gps_img_direction_Reference", u"modifieddvpackmeta_gps_img_direction_Value",
         r.hasImageDirection, r.imageDirectionRef, r.imageDirection},
    };
    for (const auto& e : refs)
    {
        b.Flag(e.flag, e.present != 0);
        if (e.present)
        {
            group_param g = b.Group(e.group);
            b.Int(e.reference, int32_t(e.ref), &g);
            b.Double(e.value, e.number, &g);
        }
    }
    b.Flag(u"modifieddvpackmeta_gps_map_datum_present_flag", r.hasMapDatum != 0);
    if (r.hasMapDatum)
    {
        std::string datum;
        for (char c : r.mapDatum)
        {
            if (c == 0)
                break;
            datum.push_back(c);
        }
        b.Text(u"modifieddvpackmeta_gps_map_datum", Widen(datum));
    }
    b.Flag(u"modifieddvpackmeta_make_model_present_flag", r.hasMakerModel != 0);
    if (r.hasMakerModel)
    {
        group_param g = b.Group(u"modifieddvpackmeta_make_model");
        const _KuString maker = MakerName(r.makerCode);
        b.Text(u"modifieddvpackmeta_make", maker, &g);
        b.Flag(u"vendor_external", maker == u"Panasonic" || maker == u"Canon" || maker == u"JVC", &g);
        b.Double(u"modifieddvpackmeta_model_code", double(r.modelCode), &g);
        const std::string name = SlotText(r.modelName[3]) + SlotText(r.modelName[4]) + SlotText(r.modelName[5]);
        if (r.hasModelName && r.makerCode == 0x0108 && !name.empty())
            b.Text(u"modifieddvpackmeta_model_name", Widen(name), &g);
    }
    return 0;
}

int32_t WriteDvPackMetaParameters(const TsDemuxer& demuxer, const DvPackMetaRecord& record,
                                  std::shared_ptr<IParameterList>& holder)
{
    const Mpeg2SequenceHeader& video = demuxer.VideoDescription();
    return WriteDvPackMetaParameters(video.height, video.frameRate, record, holder);
}
