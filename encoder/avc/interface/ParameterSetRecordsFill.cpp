// The settings derivation's part for the parameter-set records: the records
// take the picture format, profile, level, bit depths, rates and signal
// description of the settings, then the preset of the output format.
#include "AvcParameterSetRecords.h"
#include "PresetDefaults.h"

namespace tvcore {

namespace {

bool In(uint32_t v, std::initializer_list<uint32_t> set)
{
    for (uint32_t x : set)
        if (x == v)
            return true;
    return false;
}

} // namespace

void deriveEncoderSettings(const AvcCoreSettings& s, AvcSpsRecord& sps, AvcPpsRecord& pps)
{
    AvcSpsSettings st;
    st.interlaceBits = s.Interlaced() ? 1 : 0;
    const int rowUnit = st.interlaceBits ? 32 : 16;
    st.width = (s.width + 15) & ~15;
    st.height = (s.height + rowUnit - 1) / rowUnit * rowUnit;
    st.rateNumerator = uint32_t(s.timeScale);
    st.rateDenominator = uint32_t(s.frameDuration);
    st.maxRateWidth = s.width;
    st.maxRateHeight = s.height;
    sps.SetDefaults(st);
    sps.profile_idc = uint8_t(s.Get(TVENC_EXP_PROFILE_IDC));
    sps.level_idc = uint8_t(s.Get(TVENC_EXP_LEVEL_IDC));
    // The settings carry the first three constraint flags (7681: Main-profile formats).
    for (int i = 0; i < 3; ++i)
        sps.constraint_set_flags[i] = uint8_t(s.Get(uint32_t(7680 + i)) & 1);
    sps.chroma_format_idc = uint8_t(s.chromaFormat);
    sps.bit_depth_luma_minus8 = uint8_t(s.Get(TVENC_EXP_LUMA_BIT_DEPTH) - 8);
    sps.bit_depth_chroma_minus8 = uint8_t(s.Get(TVENC_EXP_CHROMA_BIT_DEPTH) - 8);
    sps.SetVuiDefaults(st);
    const int32_t nalRate = s.Get(TVENC_EXP_HRD_BITRATE_NAL), vclRate = s.Get(TVENC_EXP_HRD_BITRATE_VCL);
    const int32_t nalCpb = s.Get(TVENC_EXP_CPB_SIZE_NAL), vclCpb = s.Get(TVENC_EXP_CPB_SIZE_VCL);
    sps.nal_hrd_parameters_present_flag = nalRate > 0 && nalCpb > 0;
    sps.vcl_hrd_parameters_present_flag = vclRate > 0 && vclCpb > 0;
    sps.SetAspectRatio(s.aspectPresent, s.aspectIdc, s.sarWidth, s.sarHeight);
    sps.SetVideoSignalType(s.signalPresent, s.signalType[0], s.signalType[1], s.signalType[2], s.signalType[3],
                           s.signalType[4], s.signalType[5]);
    sps.DeriveHrd(st, nalRate, nalCpb, vclRate, vclCpb, 0, 24, 0);
    sps.pic_struct_present_flag = uint8_t(st.interlaceBits);
    const uint32_t type = s.formatType;
    if (type >= 768 && type <= 772)
        sps.ApplyPresetFrameNum(st, type == 772 ? 3 : int(type - 768));
    else if (type >= 816 && type <= 818)
        sps.ApplyPresetFrameNum(st, int(type - 816));
    else if (type == 261)
        sps.ApplyPresetInterlaced(st);
    else if (In(type, {516, 518, 519, 520, 521}))
        sps.presetCode = 1;
    else if ((type >= 1024 && type <= 1031) || type == 1034 || type == 1035)
        sps.ApplyPresetVideoSignal();
    else if (In(type, {1032, 1033, 1036, 1037}))
        sps.ClearFrameNumBits();
    else if (In(type, {786, 787, 1088}))
        sps.ApplyPresetPocLsb();
    pps.SetDefaults();
    pps.entropy_coding_mode_flag = uint8_t(s.Get(TVENC_EXP_CABAC) != 0);
    pps.transform_8x8_mode_flag = sps.profile_idc >= 100;
    pps.deblocking_filter_control_present_flag = 1;
}

} // namespace tvcore
