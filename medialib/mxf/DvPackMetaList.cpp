#include "mxf/DvPackMetaList.h"

#include "mxf/DvPackMetaBuilder.h"

namespace {

using namespace dvpack;

// The recording date of the packs' BCD digits with its zone.
_KuString RecordingDateText(const DvPackMetaRecord& r)
{
    std::tm t{};
    t.tm_year = int(BcdToInt(r.year)) - 1900;
    t.tm_mon = int(BcdToInt(r.month)) - 1;
    t.tm_mday = int(BcdToInt(r.day));
    t.tm_hour = int(BcdToInt(r.hour));
    t.tm_min = int(BcdToInt(r.minute));
    t.tm_sec = int(BcdToInt(r.second));
    char zone[16];
    std::snprintf(zone, sizeof zone, "%s%02u%s", r.timeZoneSign ? "-" : "+", r.timeZoneHours,
                  r.halfHour ? ":30" : ":00");
    return FormatIsoDateTime(t) + Widen(zone);
}

void Fill(const DvPackMetaRecord& r, const std::shared_ptr<IParameterList>& list, group_param& meta)
{
    Builder b(list, meta);
    if (r.hasTimecode)
        b.Flag(u"modifieddvpackmeta_timecode_present_flag", true);

    b.Flag(u"modifieddvpackmeta_rec_date_time_present_flag", r.hasRecordingDate != 0);
    if (r.hasRecordingDate) {
        group_param g = b.Group(u"modifieddvpackmeta_rec_date_time");
        b.Int(u"dateTime_daylight_saving_flag", int32_t(r.daylightSaving), &g);
        b.Int(u"dateTime_time_zone_sign", int32_t(r.timeZoneSign), &g);
        b.Int(u"dateTime_time_zone_val", int32_t(r.timeZoneHours), &g);
        b.Int(u"dateTime_half_hour_flag", int32_t(r.halfHour), &g);
        if (BcdToInt(r.hour) <= 23 && BcdToInt(r.minute) <= 59 && BcdToInt(r.second) <= 59)
            b.Text(u"display_rec_datetime", RecordingDateText(r), &g);
        for (const char16_t* name : {u"dateTime_year", u"dateTime_month", u"dateTime_day", u"timecode_Hour",
                                     u"timecode_Minute", u"timecode_Second"})
            b.Text(name, _KuString(), &g);
    }

    b.Flag(u"modifieddvpackmetaconsumer_camera_1_present_flag", r.hasCamera1 != 0);
    if (r.hasCamera1) {
        group_param g = b.Group(u"modifieddvpackmeta_consumer_camera_1");
        b.Int(u"camera_ae_mode", int32_t(r.aeMode), &g);
        if (r.agc != 15)
            b.Text(u"camera_agc", Widen(std::to_string((int32_t(r.agc) - 1) * 3)), &g);
        b.Int(u"camera_fcm", int32_t(r.focusMode), &g);
        if (r.focus != 127)
            b.Text(u"camera_focus", FormatDoubleTrimmed(double((r.focus >> 2) & 0x1F) * std::pow(10.0, r.focus & 3) / 100, 1, 4), &g);
        if (r.iris != 63)
            b.Int(u"camera_iris", int32_t(r.iris), &g);
        b.Int(u"camera_wb_mode", int32_t(r.whiteBalanceMode), &g);
        if (r.whiteBalance != 31)
            b.Int(u"camera_white_balance", int32_t(r.whiteBalance), &g);
    }

    b.Flag(u"modifieddvpackmetaconsumer_camera_2_present_flag", r.hasCamera2 != 0);
    if (r.hasCamera2) {
        group_param g = b.Group(u"modifieddvpackmeta_consumer_camera_2");
        b.Int(u"camera2_VPD", int32_t(r.vpd), &g);
        b.Int(u"camera2_V_Panning_Speed", int32_t(r.verticalPanningSpeed), &g);
        b.Int(u"camera2_IS", int32_t(r.imageStabiliser), &g);
        b.Int(u"camera2_HPD", int32_t(r.hpd), &g);
        b.Int(u"camera2_H_PANNING_SPEED", int32_t(r.horizontalPanningSpeed), &g);
        if (r.focalLength != 255)
            b.Text(u"camera2_Focal_Length",
                   FormatDouble(double((r.focalLength >> 1) & 0x7F) * std::pow(10.0, r.focalLength & 1), 1, true), &g);
        b.Int(u"camera2_Zen", int32_t(r.electricZoom), &g);
        if (r.zoomUnits * 16 + r.zoomTenths != 127)
            b.Text(u"camera2_Zoom", Widen(std::to_string(r.zoomUnits) + "." + std::to_string(r.zoomTenths)), &g);
    }

    b.Flag(u"modifieddvpackmeta_Lens_present_flag", r.hasLens != 0);
    if (r.hasLens) {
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
    if (r.hasGain) {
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
    // A shutter value of 0 has no speed.
    if (r.hasShutter && r.shutter != 0)
        b.Text(u"modifieddvpackmeta_ShutterSpeed",
               Widen("1/" + std::to_string(uint32_t(std::floor(33640.0 / r.shutter + 0.5)))));

    b.Flag(u"modifieddvpackmeta_Exposure_Time_present_flag", r.hasExposureTime != 0);
    if (r.hasExposureTime)
        b.Int(u"modifieddvpackmeta_Exposure_Time", int32_t(r.exposureTime));
    b.Flag(u"modifieddvpackmeta_F_Number_present_flag", r.hasFNumber != 0);
    if (r.hasFNumber)
        b.Text(u"modifieddvpackmeta_F_Number", FormatDouble(r.fNumber, 1, true));
    b.Flag(u"modifieddvpackmeta_Exposure_Program_present_flag", r.hasExposureProgram != 0);
    if (r.hasExposureProgram)
        b.Int(u"modifieddvpackmeta_Exposure_Program", int32_t(r.exposureProgram));
    b.Flag(u"modifieddvpackmeta_Brightness_present_flag", r.hasBrightness != 0);
    if (r.hasBrightness)
        b.Int(u"modifieddvpackmeta_Brightness", int32_t(r.brightness));
    b.Flag(u"modifieddvpackmeta_Exposure_Bias_present_flag", r.hasExposureBias != 0);
    if (r.hasExposureBias)
        b.Int(u"modifieddvpackmeta_Exposure_Bias", int32_t(r.exposureBias));
    b.Flag(u"modifieddvpackmeta_Max_Aperture_present_flag", r.hasMaxAperture != 0);
    if (r.hasMaxAperture)
        b.Int(u"modifieddvpackmeta_Max_Aperture", int32_t(r.maxAperture));
    const struct
    {
        const char16_t* flag;
        const char16_t* name;
        uint32_t present, value;
    } plain[] = {
        {u"modifieddvpackmeta_Flash_present_flag", u"modifieddvpackmeta_Flash", r.hasFlash, r.flash},
        {u"modifieddvpackmeta_Custom_rendered_present_flag", u"modifieddvpackmeta_Custom_rendered",
         r.hasCustomRendered, r.customRendered},
        {u"modifieddvpackmeta_White_Balance_present_flag", u"modifieddvpackmeta_White_Balance",
         r.hasWhiteBalanceExif, r.whiteBalanceExif},
        {u"modifieddvpackmeta_FocalLength_In_35MM_present_flag", u"modifieddvpackmeta_FocalLength_In_35MM",
         r.hasFocalLength35, r.focalLength35},
        {u"modifieddvpackmeta_Scene_Capture_Type_present_flag", u"modifieddvpackmeta_Scene_Capture_Type",
         r.hasSceneCaptureType, r.sceneCaptureType},
    };
    for (const auto& p : plain) {
        b.Flag(p.flag, p.present != 0);
        if (p.present)
            b.Int(p.name, int32_t(p.value));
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
    if (r.hasAltitude) {
        group_param g = b.Group(u"gps_altitude");
        b.Int(u"gps_altitudeReference", int32_t(r.altitudeRef), &g);
        b.Text(u"gps_altitudeValue", Widen(StreamText(std::floor(double(r.altitude) * 100 + 0.5) / 100)), &g);
    }
    b.Flag(u"modifieddvpackmeta_gps_timestamp_present_flag", r.hasGpsTime != 0);
    if (r.hasGpsTime) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.2f", double(r.gpsTime[2]));
        b.Text(u"modifieddvpackmeta_gps_timestamp",
               Widen(StreamText(r.gpsTime[0]) + ":" + StreamText(r.gpsTime[1]) + ":" + seconds));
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
    for (const auto& e : refs) {
        b.Flag(e.flag, e.present != 0);
        if (e.present) {
            group_param g = b.Group(e.group);
            b.Int(e.reference, int32_t(e.ref), &g);
            b.Double(e.value, e.number, &g);
        }
    }
    b.Flag(u"modifieddvpackmeta_gps_map_datum_present_flag", r.hasMapDatum != 0);
    if (r.hasMapDatum) {
        std::string datum;
        for (char c : r.mapDatum) {
            if (c == 0)
                break;
            datum.push_back(c);
        }
        b.Text(u"modifieddvpackmeta_gps_map_datum", Widen(datum));
    }
    b.Flag(u"modifieddvpackmeta_make_model_present_flag", r.hasMakerModel != 0);
    if (r.hasMakerModel) {
        group_param g = b.Group(u"modifieddvpackmeta_make_model");
        b.Text(u"modifieddvpackmeta_make", MakerName(r.makerCode), &g);
        b.Double(u"modifieddvpackmeta_model_code", double(r.modelCode), &g);
        const std::string name = SlotText(r.modelName[3]) + SlotText(r.modelName[4]) + SlotText(r.modelName[5]);
        if (r.hasModelName && r.makerCode == 0x0108 && !name.empty())
            b.Text(u"modifieddvpackmeta_model_name", Widen(name), &g);
    }
}

} // namespace

bool BuildDvPackMetaList(std::vector<std::shared_ptr<DvPackMetaRecord>> records,
                         const std::shared_ptr<IParameterList>& list)
{
    if (records.empty() || !records.front() || !list)
        return true;
    const std::shared_ptr<DvPackMetaRecord> first = records.front();
    records.clear();
    group_param root(list, u"h264_sei_modified_dv_pack_meta_list");
    group_param meta(list, u"h264_sei_modified_dv_pack_meta");
    root.add(meta);
    Fill(*first, list, meta);
    return true;
}
